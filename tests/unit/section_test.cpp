// Sections: which path each pass of a body takes, what ends a section's
// paths, and how the passes' failures fold into one.
#include "authoring/section.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace zevatest;

namespace {

// A body appends the name of each section it enters to the pass's trace.
using Body = std::function<void(std::string& trace)>;

// Result of running one body through all its passes.
struct PassRun {
    std::string passes;  // each pass's trace, "|" between passes, "!" after a failed one
    // The folded failure of all passes, taken from SectionPasses after the last one.
    std::optional<PanicPayload> failure;
};

// Runs `body` the way the harness runs a test body: pass after pass while
// sections are left, a thrown exception ending only its pass.
PassRun run_passes(const Body& body) {
    // true lets sections run here; the benchmark case below passes false, and a section then
    // panics.
    detail::SectionPasses passes(true, nullptr);
    PassRun run;
    // The do-while runs the body at least once, even with no sections, and asks more() only after
    // a pass.
    do {
        passes.begin_pass();
        std::string trace;
        std::optional<PanicPayload> failed;
        try {
            body(trace);
        } catch (const Panic& e) {
            failed = PanicPayload(e.message());
        } catch (const std::exception& e) {
            failed = PanicPayload(std::string(e.what()));
        }
        if (failed) trace += "!";
        // A moved-from std::optional stays engaged, so has_value() reads the same whichever
        // argument is evaluated first.
        passes.end_pass(std::move(failed), failed.has_value());
        // Traces are joined by '|', so a pass that enters nothing shows as an empty piece, as in
        // "a!|".
        if (!run.passes.empty()) run.passes += "|";
        run.passes += trace;
    } while (passes.more());
    run.failure = passes.take_failure();
    return run;
}

// Enters a section and appends its name to the trace `t`.
#define S(NAME) ZEVA_SECTION(NAME) if ((t += (t.empty() ? "" : "/") + std::string(NAME)), true)

// One table row: description, body, and the expected joined trace.
struct SectionCase {
    const char* what;
    Body body;
    const char* passes;
};

TEST(Sections, EachPassTakesOneLeafPathInOrder) {
    const SectionCase cases[] = {
        {"no sections: one pass", [](std::string& t) { t += "-"; }, "-"},
        {"siblings", [](std::string& t) { S("a") {} S("b") {} S("c") {} }, "a|b|c"},
        {"nested", [](std::string& t) { S("a") { S("a1") {} S("a2") {} } S("b") {} }, "a/a1|a/a2|b"},
        {"deeper on one side",
         [](std::string& t) {
             S("a") {}
             S("b") { S("b1") { S("x") {} S("y") {} } }
         },
         "a|b/b1/x|b/b1/y"},
        {"a failure in a leaf ends only its pass",
         [](std::string& t) {
             S("a") {
                 S("a1") { throw std::runtime_error("a1"); }
                 S("a2") {}
             }
             S("b") {}
         },
         "a/a1!|a/a2|b"},
        {"a failure in a section's own code: a pass without its children ends it",
         [](std::string& t) {
             S("a") {
                 S("a1") {}
                 // Each pass that enters a runs a1 and then throws, so a2 is never discovered; the
                 // next pass enters a with no child, fails again, and that ends a.
                 throw std::runtime_error("a");
                 S("a2") {}  // never reached in any pass
             }
             S("b") {}
         },
         "a/a1!|a!|b"},
        {"a failure caught inside the parent leaves its siblings to run",
         [](std::string& t) {
             S("a") {
                 // The exception never leaves the body, so the pass does not fail and a2 runs in
                 // the next pass.
                 try {
                     S("a1") { throw std::runtime_error("caught"); }
                 } catch (const std::runtime_error&) {
                 }
                 S("a2") {}
             }
         },
         "a/a1|a/a2"},
        {"a failure in the code after the sections",
         [](std::string& t) {
             S("a") {}
             S("b") {}
             // The throw is hit in every pass, including a final one that enters no section once a
             // and b are done; that pass shows as a lone "!".
             throw std::runtime_error("after");
         },
         "a!|b!|!"},
        {"a failure before any section", [](std::string&) { throw std::runtime_error("set-up"); }, "!"},
        {"sections in a loop",
         [](std::string& t) {
             for (int i = 0; i < 3; ++i) {
                 // Names built at run time differ per iteration, so each iteration is its own
                 // sibling.
                 S("i" + std::to_string(i)) {}
             }
         },
         "i0|i1|i2"},
        {"a failure in the last child leaves one pass to meet what follows it",
         [](std::string& t) {
             S("a") {
                 // a1 fails, and a has no further child, so one more pass enters a alone before
                 // b's pass.
                 S("a1") { throw std::runtime_error("a1"); }
             }
             S("b") {}
         },
         "a/a1!|a|b"},
        {"a failure in the first pass's only leaf",
         [](std::string& t) {
             // After the failure one more pass enters nothing, which leaves the empty trace after
             // the '|'.
             S("a") { throw std::runtime_error("a"); }
         },
         "a!|"},
        {"a failure in the code between two children",
         [](std::string& t) {
             S("a") {
                 S("a1") {}
                 // The throw fires only in the pass that ran a1, so the pass that reaches a2 goes
                 // through.
                 if (t == "a/a1") throw std::runtime_error("after a1");
                 S("a2") {}
             }
         },
         "a/a1!|a/a2"},
    };
    for (const SectionCase& c : cases) {
        // SCOPED_TRACE labels any mismatch with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_passes(c.body).passes, c.passes);
    }
}

// Each failure's message is followed by its section path, with quoted names joined by " / ", and
// the failures are joined by newlines in pass order.
TEST(Sections, FailuresNameTheirPathAndFoldInPassOrder) {
    const PassRun run = run_passes([](std::string& t) {
        S("parse") {
            S("plain") {}
            S("with --flag") { throw std::runtime_error("bad flag"); }
        }
        S("print") { throw std::runtime_error("bad output"); }
    });
    EXPECT_EQ(run.passes, "parse/plain|parse/with --flag!|print!");
    ASSERT_TRUE(run.failure.has_value());
    EXPECT_EQ(std::get<std::string>(*run.failure),
              "bad flag\nin section: \"parse\" / \"with --flag\"\nbad output\nin section: \"print\"");
}

// With no sections, a failure's message is kept as is with no section line, and a clean body folds
// to no failure.
TEST(Sections, WithoutSectionsAFailureIsUntouched) {
    const PassRun run = run_passes([](std::string&) { throw std::runtime_error("plain"); });
    ASSERT_TRUE(run.failure.has_value());
    EXPECT_EQ(std::get<std::string>(*run.failure), "plain");
    EXPECT_FALSE(run_passes([](std::string&) {}).failure.has_value());
}

TEST(Sections, SiblingsWithOneNameOnTwoLinesAreTwoSectionsToldApartByLine) {
    unsigned second = 0;
    const PassRun run = run_passes([&](std::string& t) {
        S("a") {
            // The same name under another parent needs no line.
            S("same") { throw std::runtime_error("under a"); }
        }
        S("same") { S("x") {} S("y") { throw std::runtime_error("first y"); } }
        // Records the line of the second "same" sibling, which the macro on the next line expands
        // at.
        second = __LINE__ + 1;
        S("same") { S("x") {} S("y") { throw std::runtime_error("second y"); } }
    });
    // The two "same" siblings are separate sections, each with its own x and y passes.
    EXPECT_EQ(run.passes, "a/same!|a|same/x|same/y!|same/x|same/y!");
    ASSERT_TRUE(run.failure.has_value());
    // The first keeps its bare name in every pass, the later one its line.
    const std::string line = std::to_string(second);
    EXPECT_EQ(std::get<std::string>(*run.failure),
              "under a\nin section: \"a\" / \"same\"\n"
              "first y\nin section: \"same\" / \"y\"\n"
              "second y\nin section: \"same\" (line " + line + ") / \"y\"");
}

// A section met twice in one pass under one parent is an error whose message names its file and
// line.
TEST(Sections, OneSectionMetTwiceInAPassIsRefusedNamingItsLine) {
    unsigned line = 0;
    const PassRun run = run_passes([&](std::string& t) {
        for (int i = 0; i < 2; ++i) {
            line = __LINE__ + 1;
            S("again") {}
        }
    });
    ASSERT_TRUE(run.failure.has_value());
    const std::string& text = std::get<std::string>(*run.failure);
    const std::string at = "section_test.cpp:" + std::to_string(line);
    EXPECT_NE(text.find("two sections under one parent are named \"again\""), std::string::npos) << text;
    // The text gives file:line followed by " and ", pointing at both meetings.
    EXPECT_NE(text.find(at + " and "), std::string::npos) << text;
    EXPECT_NE(text.find("(in a loop, give each its own name)"), std::string::npos) << text;
    // Reported once: the passes end there.
    EXPECT_EQ(run.passes, "again!");
}

// Outside run_passes no pass has begun, and a SectionPasses built with false also refuses a
// section with a Panic.
TEST(Sections, OutsideATestBodyASectionPanics) {
    EXPECT_THROW({ ZEVA_SECTION("nowhere") {} }, Panic);
    detail::SectionPasses bench(false, nullptr);
    bench.begin_pass();
    EXPECT_THROW({ ZEVA_SECTION("in a benchmark") {} }, Panic);
}

}  // namespace

#undef S
