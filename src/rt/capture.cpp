// Placeholder until the runtime layer lands.
#include "capture.hpp"

namespace zevatest::rt {
std::mutex& stdout_lock() {
    static std::mutex m;
    return m;
}
std::mutex& stderr_lock() {
    static std::mutex m;
    return m;
}
}  // namespace zevatest::rt
