// Sections: the tree a body's passes discover, and the path each pass takes.
#include "authoring/section.hpp"

#include "rt/panic.hpp"
#include "rt/section_label.hpp"

#include <zevatest/panic.hpp>
#include <zevatest/section.hpp>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace zevatest::detail {

namespace {

// The instance tracking the body that runs on this thread; section_enter and section_leave reach
// it only through this pointer, and an inner instance keeps the outer one in previous_ so its
// destructor can put it back.
thread_local SectionPasses* t_passes = nullptr;

// A null file is written as "<unknown>", so messages never dereference it.
std::string where(Location loc) {
    std::string s = loc.file != nullptr ? loc.file : "<unknown>";
    s += ':';
    s += std::to_string(loc.line);
    return s;
}

}  // namespace

// Node 0 stands for the body and exists before any pass. A disabled instance never becomes
// current, so section_enter still sees the previous instance or null.
SectionPasses::SectionPasses(bool enabled, rt::CaptureRef capture)
    : enabled_(enabled), capture_(std::move(capture)), previous_(t_passes) {
    nodes_.emplace_back();
    if (enabled_) t_passes = this;
}

// Undoes the constructor's effects only when it installed itself, so a disabled instance leaves
// the thread's pointer and label alone.
SectionPasses::~SectionPasses() {
    if (enabled_) {
        t_passes = previous_;
        (void)rt::set_section_label(nullptr);
    }
}

// The body is pushed as the first open node, with the uncaught-exception count at that moment.
// output_start_ marks where this pass's captured output begins, so end_pass can head just that
// part.
void SectionPasses::begin_pass() {
    ++pass_;
    progress_ = false;
    unwound_child_ = false;
    path_.clear();
    open_.clear();
    open_.push_back({0, std::uncaught_exceptions()});
    if (enabled_) (void)rt::set_section_label(nullptr);
    if (capture_) {
        LockGuard g(capture_->lock);
        output_start_ = capture_->bytes.size();
    }
}

// The label is read first because it names the deepest section this pass entered, and end_pass
// uses it for both the output header and the failure text.
void SectionPasses::end_pass(std::optional<PanicPayload> failure, bool thrown) {
    std::string label;
    if (const rt::SectionLabel l = rt::current_section_label(); enabled_ && l) label = *l;
    if (capture_ && !nodes_[0].children.empty()) {
        // Heads what the pass wrote with its number and path.
        LockGuard g(capture_->lock);
        std::string& bytes = capture_->bytes;
        if (!capture_->closed && bytes.size() > output_start_) {
            // For example, pass 2 inside "a" then "b" gives "[pass 2: <a> / <b>]", where each name
            // is written as debug_str writes it. A newline goes first when earlier output did not
            // end with one.
            std::string head = "[pass " + std::to_string(pass_) + (label.empty() ? "" : ": ") + label + "]\n";
            if (output_start_ > 0 && bytes[output_start_ - 1] != '\n') head.insert(0, 1, '\n');
            bytes.insert(output_start_, head);
        }
    }
    // The first failing pass keeps its payload. A later string failure is added to the first only
    // when the first is also a string; any other later payload is dropped.
    if (failure) {
        if (std::string* text = std::get_if<std::string>(&*failure); text && !label.empty())
            *text += "\nin section: " + label;
        if (!failure_) {
            failure_ = std::move(failure);
        } else if (std::string* first = std::get_if<std::string>(&*failure_)) {
            if (const std::string* text = std::get_if<std::string>(&*failure)) *first += "\n" + *text;
        }
    }
    left(0, thrown);
    // The body runs again only if it is not done, this pass finished some section, and no
    // duplicate was found. A pass that finished nothing would take the same path again.
    more_ = !nodes_[0].done && progress_ && !duplicate_;
}

bool SectionPasses::more() const { return more_; }

bool SectionPasses::children_done(std::size_t node) const {
    for (std::size_t c : nodes_[node].children)
        if (!nodes_[c].done) return false;
    return true;
}

namespace {

bool same_file(Location a, Location b) {
    return std::string_view(a.file != nullptr ? a.file : "") == std::string_view(b.file != nullptr ? b.file : "");
}

bool same_line(Location a, Location b) { return a.line == b.line && same_file(a, b); }

}  // namespace

// The cursor is reset each pass and points just past the last child matched. With children [A, B,
// C], after A matches, B is checked at index 1 before any scan from 0.
std::size_t SectionPasses::child_at(std::size_t parent, std::string_view name, Location loc) {
    Node& p = nodes_[parent];
    if (p.cursor_pass != pass_) {
        p.cursor_pass = pass_;
        p.cursor = 0;
    }
    const auto is_it = [&](std::size_t c) { return nodes_[c].name == name && same_line(nodes_[c].at, loc); };
    std::size_t i = p.cursor;
    if (i >= p.children.size() || !is_it(p.children[i])) {
        i = 0;
        while (i < p.children.size() && !is_it(p.children[i])) ++i;
    }
    p.cursor = i + 1;
    if (i < p.children.size()) return p.children[i];
    std::string suffix;
    for (std::size_t c : p.children) {
        if (nodes_[c].name != name) continue;
        // The first of a name keeps it bare; the path a report shows then
        // stays the same pass after pass.
        suffix = same_file(nodes_[c].at, loc) ? " (line " + std::to_string(loc.line) + ")" : " (" + where(loc) + ")";
        break;
    }
    const std::size_t child = nodes_.size();
    p.children.push_back(child);  // before emplace_back, which may move `p`
    nodes_.emplace_back();
    nodes_.back().name = name;
    nodes_.back().at = loc;
    nodes_.back().suffix = std::move(suffix);
    return child;
}

bool SectionPasses::enter(const char* name, std::size_t size, Location loc) {
    const std::string_view wanted(name, size);
    const std::size_t parent = open_.back().node;
    const std::size_t child = child_at(parent, wanted, loc);
    // met_in_pass is stamped before the skip test below, so a section met twice in one pass is
    // caught even when it is not entered.
    if (nodes_[child].met_in_pass == pass_) {
        // Only the same line again: a loop, or a helper called twice.
        duplicate_ = true;
        panic_at("two sections under one parent are named " + debug_str(wanted) + ", at " +
                     where(nodes_[child].at) + " and " + where(loc) + " (in a loop, give each its own name)",
                 loc);
    }
    Node& n = nodes_[child];
    n.met_in_pass = pass_;
    // A parent enters at most one child per pass: any later sibling is skipped, and so is a done
    // child. This is how each pass follows a single path.
    if (n.done || nodes_[parent].entered_child_in == pass_) return false;
    nodes_[parent].entered_child_in = pass_;
    // Saves the uncaught count so leave can tell a normal exit from unwinding.
    open_.push_back({child, std::uncaught_exceptions()});
    path_.push_back(child);
    unwound_child_ = false;
    set_label();
    return true;
}

// More uncaught exceptions than at entry means the section is being left during unwinding.
void SectionPasses::leave() noexcept {
    const Open o = open_.back();
    open_.pop_back();
    left(o.node, std::uncaught_exceptions() > o.uncaught);
}

// A throw that comes up from a child leaves the parent's children unknown. For example,
// left(child, true) sets unwound_child_, so the parent's own left(parent, true) sees own_failure
// false. A throw in the parent's own code, in a pass that entered no child, counts as a normal
// end.
void SectionPasses::left(std::size_t node, bool thrown) {
    Node& n = nodes_[node];
    const bool own_failure = thrown && !unwound_child_;
    if (!thrown || (own_failure && n.entered_child_in != pass_)) n.children_known = true;
    n.done = n.children_known && children_done(node);
    unwound_child_ = thrown;
    if (n.done) progress_ = true;
}

void SectionPasses::set_label() {
    auto label = std::make_shared<std::string>();
    for (std::size_t i = 0; i < path_.size(); ++i) {
        if (i > 0) *label += " / ";
        *label += debug_str(nodes_[path_[i]].name) + nodes_[path_[i]].suffix;
    }
    (void)rt::set_section_label(std::move(label));
}

// Panics unless an enabled instance is current on this thread.
bool section_enter(const char* name, std::size_t size, Location loc) {
    if (t_passes == nullptr)
        panic_at("ZEVA_SECTION runs only on the thread running a test body (not in a benchmark, nor in a "
                 "thread the test started)",
                 loc);
    return t_passes->enter(name, size, loc);
}

// Tolerates having no instance, because it is noexcept and may run during unwinding.
void section_leave() noexcept {
    if (t_passes != nullptr) t_passes->leave();
}

}  // namespace zevatest::detail
