// The calling thread's section path.
#include "rt/section_label.hpp"

#include <utility>

namespace zevatest::rt {

namespace {
thread_local SectionLabel t_label;
// The same path, trivially initialised: a signal handler reads it without
// running the thread-local's lazy set-up.
constinit thread_local const std::string* t_label_raw = nullptr;
}  // namespace

SectionLabel current_section_label() { return t_label; }

SectionLabel set_section_label(SectionLabel label) {
    t_label_raw = label.get();
    return std::exchange(t_label, std::move(label));
}

const std::string* section_label_in_handler() noexcept { return t_label_raw; }

}  // namespace zevatest::rt
