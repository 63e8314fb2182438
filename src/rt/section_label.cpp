// The calling thread's section path.
#include "rt/section_label.hpp"

#include <utility>

namespace zevatest::rt {

namespace {
thread_local SectionLabel t_label;
}

SectionLabel current_section_label() { return t_label; }

SectionLabel set_section_label(SectionLabel label) {
    return std::exchange(t_label, std::move(label));
}

}  // namespace zevatest::rt
