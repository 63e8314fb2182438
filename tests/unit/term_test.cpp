// The colour terminal over an in-memory sink.
#include "term/term.hpp"

#include "terminfo_test_support.hpp"

#include <gtest/gtest.h>

using namespace zevatest;
using terminfo_test::EnvGuard;

namespace {

// Collects bytes; optionally accepts at most `limit` bytes per call, or
// fails every write with an error.
struct LimitedWriter final : Writer {
    // Points at a string owned by the test, which has to outlive the writer and the terminal that
    // takes ownership of it.
    std::string* sink;
    // SIZE_MAX lets each call take the whole buffer; 0 makes every write return 0, which the
    // terminal reports as IoError::Kind::WriteZero.
    std::size_t limit = SIZE_MAX;
    std::optional<IoError> error;
    int flushes = 0;
    explicit LimitedWriter(std::string* s) : sink(s) {}
    std::size_t write(const char* data, std::size_t len) override {
        // Throws before appending, so a failing write adds nothing to the sink.
        if (error) throw *error;
        // With limit 1, the five bytes of "\x1b[34m" arrive one per call, so the terminal has to
        // loop until the whole sequence is written.
        const std::size_t n = len < limit ? len : limit;
        sink->append(data, n);
        return n;
    }
    void flush() override { ++flushes; }
};

// Builds a minimal entry named "test"; a nullopt colors leaves the number out entirely rather than
// storing 0.
TermInfo entry(std::map<std::string, std::string, std::less<>> strings, std::optional<std::uint32_t> colors) {
    TermInfo t;
    t.names = {"test"};
    t.strings = std::move(strings);
    if (colors) t.numbers["colors"] = *colors;
    return t;
}

// Push parameter 1 and print it in decimal, so fg(2) on an 8-colour entry writes "\x1b[32m".
const std::string kSetaf = "\x1b[3%p1%dm";
const std::string kSetab = "\x1b[4%p1%dm";

// `out` is declared before `term`, and members are initialised in that order, so the writer is
// handed the address of an already constructed string.
struct Fixture {
    std::string out;
    TerminfoTerminal term;
    Fixture(TermInfo info) : term(std::make_unique<LimitedWriter>(&out), std::move(info)) {}
};

}  // namespace

// Colour needs setaf, setab and a colors number together; setf and setb do not stand in for them.
TEST(TerminfoTerminal, ColourCount) {
    struct Case {
        const char* what;
        TermInfo info;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"setaf, setab, colors 8", entry({{"setaf", kSetaf}, {"setab", kSetab}}, 8), 8},
        {"colors 256", entry({{"setaf", kSetaf}, {"setab", kSetab}}, 256), 256},
        {"no colors number", entry({{"setaf", kSetaf}, {"setab", kSetab}}, std::nullopt), 0},
        {"setaf without setab", entry({{"setaf", kSetaf}}, 8), 0},
        {"setab without setaf", entry({{"setab", kSetab}}, 8), 0},
        {"setf and setb only", entry({{"setf", kSetaf}, {"setb", kSetab}}, 8), 0},
        {"built-in console", msys_terminfo(), 8},
    };
    for (const auto& c : cases) {
        Fixture f(c.info);
        EXPECT_EQ(f.term.color_count(), c.count) << c.what;
    }
}

TEST(TerminfoTerminal, ForegroundOnEightAndManyColours) {
    Fixture eight(entry({{"setaf", kSetaf}, {"setab", kSetab}}, 8));
    EXPECT_TRUE(eight.term.fg(2));
    EXPECT_EQ(eight.out, "\x1b[32m");
    eight.out.clear();
    EXPECT_TRUE(eight.term.fg(10));  // bright green shown as green
    EXPECT_EQ(eight.out, "\x1b[32m");
    eight.out.clear();
    // With 8 colours, 16 and above (up to 0xFFFFFFFF) fail and write nothing, while 10 is written
    // as 2.
    for (std::uint32_t c : {16u, 200u, 0xFFFFFFFFu}) EXPECT_FALSE(eight.term.fg(c)) << c;
    EXPECT_EQ(eight.out, "");

    // With 256 colours, 10 passes through unchanged instead of being folded to 2.
    Fixture many(entry({{"setaf", "\x1b[38;5;%p1%dm"}, {"setab", kSetab}}, 256));
    EXPECT_TRUE(many.term.fg(10));
    EXPECT_EQ(many.out, "\x1b[38;5;10m");
    many.out.clear();
    EXPECT_TRUE(many.term.fg(255));
    // fg(256) fails without writing, so `out` still holds only the bytes for 255.
    EXPECT_FALSE(many.term.fg(256));
    EXPECT_EQ(many.out, "\x1b[38;5;255m");

    // 16 colours: 8-15 are shown as they are.
    Fixture sixteen(entry({{"setaf", "%?%p1%{8}%<%t\x1b[3%p1%dm%e\x1b[9%p1%{8}%-%dm%;"}, {"setab", kSetab}}, 16));
    // 9 is not below 8, so the template takes its else branch and prints 9 - 8 = 1 after "\x1b[9",
    // giving "\x1b[91m".
    EXPECT_TRUE(sixteen.term.fg(9));
    EXPECT_EQ(sixteen.out, "\x1b[91m");

    // No colours at all: nothing, not even the dimmed colour.
    Fixture none(entry({{"setaf", kSetaf}}, 8));
    // setab is missing, so the colour count is 0 and every fg fails, 9 included.
    for (std::uint32_t c : {0u, 1u, 9u}) EXPECT_FALSE(none.term.fg(c));
    EXPECT_EQ(none.out, "");
}

TEST(TerminfoTerminal, ForegroundUsesOnlySetaf) {
    // setab and setf are present but ignored; only setaf is expanded for the foreground.
    Fixture f(entry({{"setaf", "A%p1%d"}, {"setab", "B%p1%d"}, {"setf", "F%p1%d"}}, 8));
    EXPECT_TRUE(f.term.fg(3));
    EXPECT_EQ(f.out, "A3");
}

TEST(TerminfoTerminal, ResetUsesTheFirstOfSgr0SgrOp) {
    struct Case {
        std::map<std::string, std::string, std::less<>> strings;
        bool written;
        std::string out;
    };
    // An entry with none of sgr0, sgr or op makes reset return false and write nothing.
    const Case cases[] = {
        {{{"sgr0", "\x1b[m"}, {"sgr", "S%p1%d"}, {"op", "\x1b[39m"}}, true, "\x1b[m"},
        {{{"sgr", "S%p1%d%p9%d"}, {"op", "\x1b[39m"}}, true, "S00"},  // expanded with no parameters
        {{{"op", "\x1b[39;49m"}}, true, "\x1b[39;49m"},
        {{{"sgr0", ""}, {"op", "\x1b[39m"}}, true, ""},  // an empty sgr0 still counts
        {{{"setaf", kSetaf}}, false, ""},
    };
    for (const auto& c : cases) {
        Fixture f(entry(c.strings, 8));
        EXPECT_EQ(f.term.reset(), c.written);
        EXPECT_EQ(f.out, c.out);
    }
}

// The built-in entry writes "\x1b[31m" for fg(1) and "\x1b[0m" for reset.
TEST(TerminfoTerminal, BuiltInConsoleEntry) {
    Fixture f(msys_terminfo());
    EXPECT_TRUE(f.term.fg(1));
    EXPECT_TRUE(f.term.reset());
    EXPECT_EQ(f.out, "\x1b[31m\x1b[0m");
}

// Colour is decoration: a sequence the entry cannot expand turns colour off
// for the rest of the run with one warning line, and nothing is written (a
// broken reset is found before any colour is set, so the terminal is never
// left coloured). Write errors stay I/O errors.
TEST(TerminfoTerminal, ExpansionErrorsTurnColourOffAndWriteErrorsAreIoErrors) {
    struct Case {
        const char* what;
        std::map<std::string, std::string, std::less<>> strings;
        std::string warning;
    };
    const Case cases[] = {
        {"setaf pops an empty stack",
         {{"setaf", "%+"}, {"setab", kSetab}, {"sgr0", "\x1b[m"}},
         "warning: the terminal's `setaf` sequence cannot be expanded (stack is empty); colour is off for the rest "
         "of the run\n"},
        {"sgr0 formats a non-number as a string",
         {{"setaf", kSetaf}, {"setab", kSetab}, {"sgr0", "%p1%s"}},
         "warning: the terminal's `sgr0` sequence cannot be expanded (non-number on stack with %s); colour is off "
         "for the rest of the run\n"},
    };
    for (const auto& c : cases) {
        Fixture bad(entry(c.strings, 8));
        // Stderr is captured so the test can check that exactly one warning line appears over all
        // six calls.
        testing::internal::CaptureStderr();
        bool any = false;
        // Repeating the calls shows that later calls stay silent and write nothing once colour is
        // off.
        for (std::uint32_t color : {1u, 2u, 1u}) {
            any |= bad.term.fg(color);
            any |= bad.term.reset();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.what;
        EXPECT_FALSE(any) << c.what;
        EXPECT_EQ(bad.out, "") << c.what;
        // The count stays 8: turning colour off changes what fg and reset do, not what color_count
        // reports.
        EXPECT_EQ(bad.term.color_count(), 8u) << c.what;
    }

    std::string out;
    auto writer = std::make_unique<LimitedWriter>(&out);
    LimitedWriter* w = writer.get();
    TerminfoTerminal t(std::move(writer), msys_terminfo());
    w->limit = 1;  // short writes are completed
    EXPECT_TRUE(t.fg(4));
    EXPECT_EQ(out, "\x1b[34m");
    // A writer that accepts zero bytes turns into an IoError of kind WriteZero.
    w->limit = 0;
    try {
        t.reset();
        ADD_FAILURE() << "reset did not fail";
    } catch (const IoError& e) {
        EXPECT_EQ(e.kind(), IoError::Kind::WriteZero);
    }
    w->limit = SIZE_MAX;
    // An error thrown by the writer reaches the caller as an IoError, here with kind BrokenPipe.
    w->error = IoError::from_errno(EPIPE);
    try {
        t.fg(1);
        ADD_FAILURE() << "fg did not fail";
    } catch (const IoError& e) {
        EXPECT_EQ(e.kind(), IoError::Kind::BrokenPipe);
    }
}

TEST(TerminfoTerminal, WriteAndFlushPassThrough) {
    std::string out;
    auto writer = std::make_unique<LimitedWriter>(&out);
    LimitedWriter* w = writer.get();
    // An empty entry has no colour, yet plain writes and flushes still go through to the writer.
    TerminfoTerminal t(std::move(writer), TermInfo{});
    w->limit = 3;
    // write returns the writer's short count (3 of 5) without retrying; write_all then sends the
    // remaining bytes in pieces.
    EXPECT_EQ(t.write("hello", 5), 3u);
    t.write_all("lo world");
    t.flush();
    EXPECT_EQ(out, "hello world");
    EXPECT_EQ(w->flushes, 1);
    EXPECT_FALSE(t.fg(1));
    EXPECT_FALSE(t.reset());
}

TEST(TerminfoTerminal, FromTheEnvironment) {
    EnvGuard env;
    env.unset("TERM").unset("MSYSCON");
    // With both TERM and MSYSCON unset, no terminal is built, and new_from_env with a null writer
    // also returns null.
    EXPECT_EQ(stdout_terminal(), nullptr);
    EXPECT_EQ(TerminfoTerminal::new_from_env(nullptr), nullptr);

    terminfo_test::TempDir db;
    // Both search variables point at the temporary directory, so the lookup can find only the
    // entry written there, stored under the "z/" subdirectory.
    env.set("TERMINFO", db.str()).set("TERMINFO_DIRS", db.str()).set("TERM", "zz-colour");
    terminfo_test::EntryBuilder e;
    e.number(terminfo_test::kColors, 8);
    e.string(terminfo_test::kSetaf, "<%p1%d>").string(terminfo_test::kSetab, "[%p1%d]");
    db.write("z/zz-colour", e.bytes());

    std::string out;
    auto t = TerminfoTerminal::new_from_env(std::make_unique<LimitedWriter>(&out));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color_count(), 8u);
    // 9 folds to 1 on this 8-colour entry, and its setaf template writes "<1>".
    EXPECT_TRUE(t->fg(9));
    EXPECT_EQ(out, "<1>");
    EXPECT_NE(stdout_terminal(), nullptr);

    env.set("TERM", "zz-missing");
    EXPECT_EQ(stdout_terminal(), nullptr);
    // Setting MSYSCON yields a terminal even though TERM names an entry the database lacks.
    env.set("MSYSCON", "mintty.exe");
    EXPECT_NE(stdout_terminal(), nullptr);
}
