// Placeholder until result classification lands.
#include "test_result.hpp"

namespace zevatest {
std::string debug_str(std::string_view s) { return "\"" + std::string(s) + "\""; }
}  // namespace zevatest
