// The backtrace a crash or dump record carries: written in the test
// process by a signal handler as bare addresses (no symbol lookup there: it
// is not async-signal-safe), turned into functions and source lines by the
// monitor (symbolize.hpp), whose address space the test process was forked
// from.
#pragma once

#include <cstddef>
#include <string_view>

namespace zevatest::monitor::backtrace {

// The line that heads a backtrace in a record's output; symbolize.hpp
// finds the frames after it.
inline constexpr std::string_view kHeading = "\nbacktrace of the ";

// Loads the unwinder (its first call may allocate), or with `enabled`
// false turns write() off. Call before any handler may write a backtrace.
void warm_up(bool enabled = true) noexcept;

// Writes "\nbacktrace of the <whose>:\n" and one line per frame of the
// calling thread, "  0x<address>\n", from the frame the signal interrupted
// (`context`: the handler's ucontext; null: from the caller), as crash
// output on `fd`. Async-signal-safe once warm_up has run.
void write(int fd, const void* context, const char* whose) noexcept;

}  // namespace zevatest::monitor::backtrace
