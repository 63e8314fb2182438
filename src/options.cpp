// Placeholder until option parsing lands.
#include "options.hpp"

namespace zevatest {
bool TestOpts::use_color() const { return color == ColorConfig::Always; }
}  // namespace zevatest
