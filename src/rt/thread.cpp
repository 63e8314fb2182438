// Placeholder until the runtime layer lands.
#include "thread.hpp"

namespace zevatest::rt {
void register_capture_spawn_hook() {}
}  // namespace zevatest::rt
