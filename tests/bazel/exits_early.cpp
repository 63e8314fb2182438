// A test that ends the whole process with status 0 before the harness can
// report: Bazel must learn from the premature-exit file that the run is cut short.
#include <zevatest/zevatest.hpp>

#include <cstdlib>

ZEVA_TEST("early::exits") { std::exit(0); }
ZEVA_TEST("early::never_reported") {}
