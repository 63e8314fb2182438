// The calling thread's section path.
#include "rt/section_label.hpp"

#include "rt/thread_ref.hpp"

#include <utility>

namespace zevatest::rt {

namespace {
using ThreadLabel = ThreadRef<const std::string, struct SectionLabelTag>;
}

// Labels are stored per thread under their own tag. The shared pointer returned keeps the caller's
// copy alive even after the thread sets another label.
SectionLabel current_section_label() { return ThreadLabel::get(); }

SectionLabel set_section_label(SectionLabel label) { return ThreadLabel::set(std::move(label)); }

const std::string* section_label_in_handler() noexcept { return ThreadLabel::in_handler(); }

}  // namespace zevatest::rt
