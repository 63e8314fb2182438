// The passes of one test body with sections: which section each pass
// enters, the section path its failures name, and the failures of all the
// passes folded into one.
#pragma once

#include "base/noncopyable.hpp"
#include "model/test_result.hpp"
#include "rt/capture.hpp"

#include <zevatest/body.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevatest::detail {

// Sections form a tree discovered as the body runs. A pass enters, under
// each section it is in (the body at the top), the first section met that
// still has a path left to run, and skips the others. A section knows all
// its children once a pass has left it at its end, or by a failure in its
// own code in a pass that entered none of them (what follows the failure is
// then never reached; after a child it may depend on the child). A section
// is done when it knows its children and they are all done. The body runs
// again while it is not done and the last pass finished a section. A
// section is known by its name and the line it is written on: siblings with
// one name on different lines are two sections, the later ones labelled
// with their line; one section met twice in a pass (a loop or a helper
// called twice) ends the passes.
class SectionPasses : NonCopyable {
public:
    // Tracks the sections of the calling thread's body until destroyed;
    // with `enabled` false (a benchmark), meeting a section is an error.
    // Output a pass writes into `capture` (null when not capturing) is
    // headed by the pass's number and path when the body has sections.
    SectionPasses(bool enabled, rt::CaptureRef capture);
    ~SectionPasses();

    void begin_pass();
    // Ends the pass with how the body ended (no payload: success; `thrown`
    // when by an exception); a failure of a pass that entered a section
    // names its path.
    void end_pass(std::optional<PanicPayload> failure, bool thrown);
    // Whether the body must run again.
    bool more() const;
    // The failure of the first failing pass; the texts of later ones follow
    // it, a line each.
    std::optional<PanicPayload> take_failure() { return std::move(failure_); }

    bool enter(const char* name, std::size_t size, Location loc);
    void leave() noexcept;

private:
    struct Node {
        std::string name;
        Location at{};       // where it is written (its file and line tell it apart)
        std::string suffix;  // after the name in the path: where a same-named earlier sibling is not
        std::vector<std::size_t> children;
        bool done = false;
        bool children_known = false;
        unsigned met_in_pass = 0;       // the pass that last met it
        unsigned entered_child_in = 0;  // the pass that last entered a child
        // Where the next child met is looked for first: siblings come in
        // the same order pass after pass.
        unsigned cursor_pass = 0;
        std::size_t cursor = 0;
    };
    struct Open {
        std::size_t node;
        int uncaught;  // std::uncaught_exceptions() when it was entered
    };

    bool children_done(std::size_t node) const;
    // The child of `parent` named `name` written at `loc`'s line, added
    // when new.
    std::size_t child_at(std::size_t parent, std::string_view name, Location loc);
    // Settles whether `node` is done as it is left.
    void left(std::size_t node, bool thrown);
    void set_label();

    bool enabled_;
    rt::CaptureRef capture_;
    std::size_t output_start_ = 0;
    std::vector<Node> nodes_;  // nodes_[0] is the body
    std::vector<Open> open_;
    std::vector<std::size_t> path_;  // sections this pass entered, outermost first
    unsigned pass_ = 0;
    bool progress_ = false;
    bool unwound_child_ = false;  // the last section left was left by a throw
    bool more_ = false;
    bool duplicate_ = false;
    std::optional<PanicPayload> failure_;
    SectionPasses* previous_;
};

}  // namespace zevatest::detail
