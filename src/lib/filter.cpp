// Placeholder until filtering lands.
#include "filter.hpp"

namespace zevatest {
TestDescAndFn make_owned_test(const TestDescAndFn& e) { return e; }
}  // namespace zevatest
