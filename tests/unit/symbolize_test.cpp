// The monitor's backtraces: bare addresses in, functions and lines out.
#include "monitor/symbolize.hpp"

#include "cannot_run.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A function of this file whose frame the backtrace should name (outside
// the harness's namespace, whose functions it labels as the harness's).
__attribute__((noinline)) std::uintptr_t symbolize_probe_function() {
    return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

}  // namespace

namespace zevatest::monitor {
namespace {

std::string hex(std::uintptr_t a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%jx", static_cast<std::uintmax_t>(a));
    return buf;
}

bool have_addr2line() { return ::access("/usr/bin/addr2line", X_OK) == 0 || ::access("/bin/addr2line", X_OK) == 0; }

TEST(Symbolize, ResolvesFramesToFunctionsAndLines) {
    if (!have_addr2line()) CANNOT_RUN_HERE("addr2line (binutils) is not installed");
    // The first frame is looked up as it is, the callers one byte before
    // their return address: the probe's own entry, then the return
    // address into this test.
    const std::uintptr_t in_probe = reinterpret_cast<std::uintptr_t>(&symbolize_probe_function);
    const std::uintptr_t into_test = symbolize_probe_function();
    Symbolizer symbolizer;
    const std::string out = symbolizer.symbolize("output line\n\nbacktrace of the thread that crashed:\n  " +
                                                 hex(in_probe) + "\n  " + hex(into_test) + "\n  0x10\nafter\n");
    EXPECT_EQ(out.rfind("output line\n\nbacktrace of the thread that crashed:\n  #0 ", 0), 0u) << out;
    EXPECT_NE(out.find("symbolize_probe_function"), std::string::npos) << out;
    EXPECT_NE(out.find("  #1 "), std::string::npos) << out;
    EXPECT_NE(out.find("symbolize_test.cpp:"), std::string::npos) << out;
    // An address in no module keeps its address.
    EXPECT_NE(out.find("  #2 0x10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nafter\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("  0x"), std::string::npos) << "a bare frame line is left: " << out;
}

// One addr2line answers a run's backtraces in turn: each answer is framed
// apart from the next, fresh addresses and remembered ones alike.
TEST(Symbolize, OneSymbolizerAnswersBacktracesInTurn) {
    if (!have_addr2line()) CANNOT_RUN_HERE("addr2line (binutils) is not installed");
    const std::uintptr_t in_probe = reinterpret_cast<std::uintptr_t>(&symbolize_probe_function);
    const std::uintptr_t into_test = symbolize_probe_function();
    const std::string first = "\nbacktrace of the thread that crashed:\n  " + hex(in_probe) + "\n";
    const std::string second = "\nbacktrace of the thread that crashed:\n  " + hex(into_test) + "\n  " + hex(into_test) + "\n";
    Symbolizer symbolizer;
    const std::string a = symbolizer.symbolize(first);
    const std::string b = symbolizer.symbolize(second);
    const std::string a_again = symbolizer.symbolize(first);
    EXPECT_NE(a.find("#0 ") , std::string::npos) << a;
    EXPECT_NE(a.find("symbolize_probe_function"), std::string::npos) << a;
    EXPECT_EQ(b.find("symbolize_probe_function"), std::string::npos) << b;
    EXPECT_NE(b.find("symbolize_test.cpp:"), std::string::npos) << b;
    EXPECT_EQ(a_again, a);
    // A new symbolizer, with its own addr2line, reads the same.
    EXPECT_EQ(Symbolizer().symbolize(second), b);
}

TEST(Symbolize, LeavesOtherOutputAlone) {
    const std::string cases[] = {
        "",
        "no backtrace here\n",
        "backtrace of the thread that crashed:\n",  // a heading with no frame lines
        "text\nbacktrace of the thread, as a test printed it:\nnot a frame\n",
    };
    Symbolizer symbolizer;
    for (const std::string& text : cases) EXPECT_EQ(symbolizer.symbolize(text), text);
}

TEST(Symbolize, ABacktraceThatOpensTheOutputHasNoBlankLineBefore) {
    const std::string out = Symbolizer().symbolize("\nbacktrace of the thread that crashed:\n  0x10\n");
    EXPECT_EQ(out, "backtrace of the thread that crashed:\n  #0 0x10\n");
}

}  // namespace
}  // namespace zevatest::monitor
