// Placeholder until the worker count lands.
#include "concurrency.hpp"

namespace zevatest {
std::size_t get_concurrency() { return 1; }
}  // namespace zevatest
