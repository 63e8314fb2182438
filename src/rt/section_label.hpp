// The section path a thread's failure reports name. The thread running a
// test sets it as the body enters sections; threads the test starts begin
// with their starter's, like the capture buffer.
#pragma once

#include <memory>
#include <string>

namespace zevatest::rt {

// The path as reports show it: "parse" / "with --flag". Null outside a
// section.
using SectionLabel = std::shared_ptr<const std::string>;

SectionLabel current_section_label();
// Sets the calling thread's label; returns the previous one.
SectionLabel set_section_label(SectionLabel label);
// The calling thread's path, or null: for a crash handler
// (async-signal-safe; it stays valid while the label is set).
const std::string* section_label_in_handler() noexcept;

}  // namespace zevatest::rt
