// Sections: the tree a body's passes discover, and the path each pass takes.
#include "authoring/section.hpp"

#include "rt/panic.hpp"
#include "rt/section_label.hpp"

#include <zevatest/panic.hpp>
#include <zevatest/section.hpp>

#include <exception>
#include <utility>

namespace zevatest::detail {

namespace {

thread_local SectionPasses* t_passes = nullptr;

std::string where(Location loc) {
    std::string s = loc.file != nullptr ? loc.file : "<unknown>";
    s += ':';
    s += std::to_string(loc.line);
    return s;
}

}  // namespace

SectionPasses::SectionPasses(bool enabled, rt::CaptureRef capture)
    : enabled_(enabled), capture_(std::move(capture)), previous_(t_passes) {
    nodes_.emplace_back();
    if (enabled_) t_passes = this;
}

SectionPasses::~SectionPasses() {
    if (enabled_) {
        t_passes = previous_;
        (void)rt::set_section_label(nullptr);
    }
}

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

void SectionPasses::end_pass(std::optional<PanicPayload> failure, bool thrown) {
    std::string label;
    if (const rt::SectionLabel l = rt::current_section_label(); enabled_ && l) label = *l;
    if (capture_ && !nodes_[0].children.empty()) {
        // Heads what the pass wrote with its number and path.
        LockGuard g(capture_->lock);
        std::string& bytes = capture_->bytes;
        if (!capture_->closed && bytes.size() > output_start_) {
            std::string head = "[pass " + std::to_string(pass_) + (label.empty() ? "" : ": ") + label + "]\n";
            if (output_start_ > 0 && bytes[output_start_ - 1] != '\n') head.insert(0, 1, '\n');
            bytes.insert(output_start_, head);
        }
    }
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
    more_ = !nodes_[0].done && progress_ && !duplicate_;
}

bool SectionPasses::more() const { return more_; }

bool SectionPasses::children_done(std::size_t node) const {
    for (std::size_t c : nodes_[node].children)
        if (!nodes_[c].done) return false;
    return true;
}

std::size_t SectionPasses::child_named(std::size_t parent, std::string_view name) {
    Node& p = nodes_[parent];
    if (p.cursor_pass != pass_) {
        p.cursor_pass = pass_;
        p.cursor = 0;
    }
    std::size_t i = p.cursor;
    if (i >= p.children.size() || nodes_[p.children[i]].name != name) {
        i = 0;
        while (i < p.children.size() && nodes_[p.children[i]].name != name) ++i;
    }
    p.cursor = i + 1;
    if (i < p.children.size()) return p.children[i];
    const std::size_t child = nodes_.size();
    p.children.push_back(child);  // before emplace_back, which may move `p`
    nodes_.emplace_back();
    nodes_.back().name = name;
    return child;
}

bool SectionPasses::enter(const char* name, std::size_t size, Location loc) {
    const std::string_view wanted(name, size);
    const std::size_t parent = open_.back().node;
    const std::size_t child = child_named(parent, wanted);
    if (nodes_[child].met_in_pass == pass_) {
        const Location first = nodes_[child].met_at;
        std::string m = "two sections under one parent are named " + debug_str(wanted) + ", at " + where(first) +
                        " and " + where(loc);
        if (where(first) == where(loc)) m += " (in a loop, give each its own name)";
        duplicate_ = true;
        panic_at(m, loc);
    }
    Node& n = nodes_[child];
    n.met_in_pass = pass_;
    n.met_at = loc;
    if (n.done || nodes_[parent].entered_child_in == pass_) return false;
    nodes_[parent].entered_child_in = pass_;
    open_.push_back({child, std::uncaught_exceptions()});
    path_.push_back(child);
    unwound_child_ = false;
    set_label();
    return true;
}

void SectionPasses::leave() noexcept {
    const Open o = open_.back();
    open_.pop_back();
    left(o.node, std::uncaught_exceptions() > o.uncaught);
}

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
        *label += debug_str(nodes_[path_[i]].name);
    }
    (void)rt::set_section_label(std::move(label));
}

bool section_enter(const char* name, std::size_t size, Location loc) {
    if (t_passes == nullptr)
        panic_at("ZEVA_SECTION runs only on the thread running a test body (not in a benchmark, nor in a "
                 "thread the test started)",
                 loc);
    return t_passes->enter(name, size, loc);
}

void section_leave() noexcept {
    if (t_passes != nullptr) t_passes->leave();
}

}  // namespace zevatest::detail
