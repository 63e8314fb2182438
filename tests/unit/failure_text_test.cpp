// What a failed comparison shows of long values (a window around the first
// difference), and the context lines ZEVA_CONTEXT adds to failures.
#include "rt/checks.hpp"
#include "rt/capture.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

// The message of the panic that `f` raises.
template <class F>
std::string panic_text(F f) {
    // Runs f and returns the message of the Panic it throws. If f returns normally, a failure is
    // recorded and an empty string comes back.
    try {
        f();
    } catch (const zevatest::Panic& p) {
        return p.message();
    }
    ADD_FAILURE() << "no panic";
    return {};
}

// Returns the first line beginning with prefix; the min with the text size covers a last line
// without a line break. A missing line comes back as "(no line prefix)" so an EXPECT shows it.
std::string line_starting(const std::string& text, const std::string& prefix) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at, end - at);
        at = end + 1;
    }
    return "(no line " + prefix + ")";
}

}  // namespace

TEST(LongDifference, StringsShowAWindowAroundTheFirstDifference) {
    std::string a(1 << 20, 'a');
    std::string b = a;
    b[524288] = 'B';
    a[524287] = 'x';  // differs one byte earlier: that is the first difference
    const std::string m = panic_text([&] { ZEVA_ASSERT_EQ(a, b); });
    // The message stays under 1 KiB however long the values are.
    EXPECT_LT(m.size(), 1024u) << m;
    EXPECT_EQ(line_starting(m, "  diff:"), "  diff: first difference at byte 524287");
    // The window is 64 bytes starting 32 before the difference: a has 'x' at offset 32, and b's
    // 'B' at byte 524288 falls at offset 33.
    const std::string window_a = std::string(32, 'a') + "x" + std::string(31, 'a');
    const std::string window_b = std::string(33, 'a') + "B" + std::string(30, 'a');
    // Each side shows ... where it was cut, plus its full length in bytes.
    EXPECT_EQ(line_starting(m, "  left:"), "  left: ...\"" + window_a + "\"... (1048576 bytes)");
    EXPECT_EQ(line_starting(m, " right:"), " right: ...\"" + window_b + "\"... (1048576 bytes)");
    EXPECT_EQ(line_starting(m, "  expr:"), "  expr: ZEVA_ASSERT_EQ(a, b)");
}

TEST(LongDifference, StringEdges) {
    struct Row {
        const char* what;
        std::string left, right;
        const char* left_line;
        const char* right_line;
        const char* diff_line;
    };
    // 202 bytes with \xff\x01 at bytes 100 and 101; the binary row's right side changes byte 100
    // to \xfe.
    const std::string base = std::string(100, '.') + "\xff\x01" + std::string(100, '-');
    const Row rows[] = {
        // Short values keep their whole form and no diff line.
        {"short", "abc", "abd", "  left: \"abc\"", " right: \"abd\"", "(no line   diff:)"},
        // A prefix: the difference is where the shorter one ends.
        {"prefix", std::string(200, 'p'), std::string(190, 'p'), nullptr, nullptr,
         "  diff: first difference at byte 190"},
        // Binary bytes are escaped in the window.
        {"binary", base, base.substr(0, 100) + "\xfe" + base.substr(101), nullptr, nullptr,
         "  diff: first difference at byte 100"},
        // At the start: no leading "...".
        {"start", "Z" + std::string(300, 'q'), std::string(301, 'q'), nullptr, nullptr,
         "  diff: first difference at byte 0"},
    };
    // Rows with a null left or right line check only the diff line.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string m = panic_text([&] { ZEVA_ASSERT_EQ(r.left, r.right); });
        if (r.left_line != nullptr) {
            EXPECT_EQ(line_starting(m, "  left:"), r.left_line);
        }
        if (r.right_line != nullptr) {
            EXPECT_EQ(line_starting(m, " right:"), r.right_line);
        }
        EXPECT_EQ(line_starting(m, "  diff:"), r.diff_line);
    }
    const std::string binary = panic_text([&] { ZEVA_ASSERT_EQ(rows[2].left, rows[2].right); });
    EXPECT_NE(binary.find("\\xff\\x01"), std::string::npos) << binary;
    EXPECT_NE(binary.find("\\xfe\\x01"), std::string::npos) << binary;
    const std::string start = panic_text([&] { ZEVA_ASSERT_EQ(rows[3].left, rows[3].right); });
    // With the difference at byte 0, the window starts at the start of the string: no leading ...,
    // and 32 bytes are shown.
    EXPECT_EQ(line_starting(start, "  left:"), "  left: \"Z" + std::string(31, 'q') + "\"... (301 bytes)");
    // Two equal long strings under an operator that fails on equality: the
    // start of both, no difference named.
    const std::string same = panic_text([&] { ZEVA_ASSERT_NE(rows[1].left, rows[1].left); });
    // There is no difference, so the window takes the first 32 bytes.
    EXPECT_EQ(line_starting(same, "  left:"), "  left: \"" + std::string(32, 'p') + "\"... (200 bytes)");
    EXPECT_EQ(line_starting(same, "  diff:"), "(no line   diff:)");
}

// A list rather than a vector: ranges are compared element by element. The window for element 500
// runs 16 elements on either side, from 484 to 516.
TEST(LongDifference, RangesShowElementsAroundTheFirstDifference) {
    std::list<int> a;
    for (int i = 0; i < 1000; ++i) a.push_back(i);
    std::list<int> b = a;
    *std::next(b.begin(), 500) = -1;
    const std::string m = panic_text([&] { ZEVA_ASSERT_EQ(a, b); });
    EXPECT_EQ(line_starting(m, "  diff:"), "  diff: first difference at element 500");
    std::string left = "  left: [..., ";
    std::string right = " right: [..., ";
    for (int i = 484; i <= 516; ++i) {
        left += std::to_string(i) + (i == 516 ? "" : ", ");
        right += (i == 500 ? std::string("-1") : std::to_string(i)) + (i == 516 ? "" : ", ");
    }
    EXPECT_EQ(line_starting(m, "  left:"), left + ", ...] (1000 elements)");
    EXPECT_EQ(line_starting(m, " right:"), right + ", ...] (1000 elements)");

    // A short range keeps its whole form; an empty one against a long one
    // differs at element 0.
    EXPECT_EQ(line_starting(panic_text([] { ZEVA_ASSERT_EQ(std::vector<int>{1}, std::vector<int>{2}); }), "  left:"),
              "  left: [1]");
    // An empty range shows [] with its count and differs from a at element 0.
    const std::string empty = panic_text([&] { ZEVA_ASSERT_EQ(std::list<int>{}, a); });
    EXPECT_EQ(line_starting(empty, "  left:"), "  left: [] (0 elements)");
    EXPECT_EQ(line_starting(empty, "  diff:"), "  diff: first difference at element 0");
}

// Contexts stack in order, outermost first; a string argument is shown quoted, while numbers are
// not.
TEST(Context, LinesFollowEveryFailureWhileInScope) {
    {
        ZEVA_CONTEXT("table {}", std::string("t1"));
        for (int row = 0; row < 3; ++row) {
            ZEVA_CONTEXT("row {} of {}", row, 3);
            // Only row 1 panics, so the contexts of rows 0 and 2 ended with their iterations.
            if (row != 1) continue;
            const std::string m = panic_text([&] { ZEVA_ASSERT_EQ(row, 7); });
            EXPECT_EQ(m.substr(m.find("\n  expr:")),
                      "\n  expr: ZEVA_ASSERT_EQ(row, 7)\n  context: table \"t1\"\n  context: row 1 of 3");
            // A direct panic carries the same context lines.
            EXPECT_EQ(panic_text([] { zevatest::panic("explicit"); }),
                      "explicit\n  context: table \"t1\"\n  context: row 1 of 3");
        }
        // The row context left with the loop; the table context remains.
        EXPECT_EQ(panic_text([] { zevatest::panic("after the loop"); }), "after the loop\n  context: table \"t1\"");
        // Another thread has contexts of its own.
        std::string other;
        // Contexts are per thread: the panic on a new thread has none of this thread's lines.
        std::thread([&] { other = panic_text([] { zevatest::panic("on a thread"); }); }).join();
        EXPECT_EQ(other, "on a thread");
    }
    // With the table block left, no context remains.
    EXPECT_EQ(panic_text([] { zevatest::panic("out of scope"); }), "out of scope");
}

// ZEVA_CHECK records a failure without throwing. CheckScope counts it, and the report goes to the
// capture buffer, which is unset again before it is read.
TEST(Context, ChecksCarryTheContextInTheirReport) {
    auto buf = std::make_shared<zevatest::rt::CaptureBuffer>();
    zevatest::rt::set_output_capture(buf);
    {
        zevatest::rt::CheckScope scope;
        ZEVA_CONTEXT("item {}", 4);
        ZEVA_CHECK(1 > 2);
        EXPECT_EQ(scope.failed(), 1u);
    }
    zevatest::rt::set_output_capture(nullptr);
    const std::string out = zevatest::rt::take_captured(*buf);
    EXPECT_NE(out.find("check failed: 1 > 2\n  context: item 4\n"), std::string::npos) << out;
}
