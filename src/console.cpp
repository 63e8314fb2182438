// Placeholder until the console drivers land.
#include "console.hpp"

namespace zevatest {
bool run_tests_console(const TestOpts&, TestList) { return true; }
void list_tests_console(const TestOpts&, TestList) {}
}  // namespace zevatest
