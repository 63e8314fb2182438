// Placeholder until the colour terminal lands.
#include "term.hpp"

namespace zevatest {
std::unique_ptr<Terminal> stdout_terminal() { return nullptr; }
}  // namespace zevatest
