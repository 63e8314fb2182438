// Placeholder until the runtime layer lands.
#include "panic.hpp"

#include <zevatest/zevatest.hpp>

namespace zevatest::detail {
void panic_at(std::string message, Location) { throw Panic(std::move(message)); }
}  // namespace zevatest::detail
