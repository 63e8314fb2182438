// Death tests: a statement that must end its process.
//
//   ZEVA_ASSERT_DEATH(statement, how, "pattern")
//   ZEVA_CHECK_DEATH(statement, how, "pattern")
//
// `how` is zevatest::killed_by_signal(N), zevatest::aborted() (SIGABRT:
// abort(), a failed assert(), std::terminate), zevatest::exited_with_code(N),
// or zevatest::any_death() (any signal, or an exit code other than 0).
// Signal names (SIGSEGV, ...) come from <csignal>, which this header leaves
// out: every test file would pay for it.
// "pattern" is a POSIX extended regular expression (as `grep -E` reads it)
// searched in what the statement wrote to standard error; "" accepts
// anything. The statement is every argument before the last two: template
// commas need no parentheses.
//
// The statement runs in a new process: the test program started again
// (/proc/self/exe, with the same arguments), which runs only this test's
// body, single-threaded and without the harness's capture, monitor and crash
// handlers, up to this statement, and then the statement. The body's code
// before the statement therefore runs again in that process; a death test
// met earlier in the body is skipped there. The test's own process waits
// for it (a test with a hard limit is stopped at its limit, that process
// with it; without one the process is killed after 60 s), then judges
// how it ended and what it wrote to standard error; its standard output
// goes to the test's output. A statement that returns, throws, dies
// another way or prints something else fails the assertion (or the check)
// with what happened and what it printed.
//
// A death test runs on the thread of the test's body, not on a thread the
// test started, and not in a benchmark.
#pragma once

#include <zevatest/assert.hpp>
#include <zevatest/body.hpp>

#include <cstddef>

namespace zevatest {

// How a death test's statement must end its process.
struct DeathExpectation {
    enum class Kind : unsigned char { Signal, ExitCode, Any };
    Kind kind = Kind::Any;
    int number = 0;  // the signal or the exit code
};

constexpr DeathExpectation killed_by_signal(int signal) { return {DeathExpectation::Kind::Signal, signal}; }
namespace detail {
// SIGABRT's number on Linux (authoring/death.cpp checks it against <csignal>).
inline constexpr int kSigAbrt = 6;
}  // namespace detail
constexpr DeathExpectation aborted() { return killed_by_signal(detail::kSigAbrt); }
constexpr DeathExpectation exited_with_code(int code) { return {DeathExpectation::Kind::ExitCode, code}; }
constexpr DeathExpectation any_death() { return {DeathExpectation::Kind::Any, 0}; }

namespace detail {

// `args` is the macro's argument list as written; the statement is what
// comes before its last two arguments.
struct DeathSite {
    const char* macro;
    const char* args;
    Location loc;
    bool fatal;
};

// A pattern's text: a literal, or a string with data() and size().
struct PatternText {
    const char* data;
    std::size_t size;
    PatternText(const char* z) : data(z), size(__builtin_strlen(z)) {}  // NOLINT(google-explicit-constructor)
    template <text_like S>
    PatternText(const S& s) : data(s.data()), size(s.size()) {}  // NOLINT(google-explicit-constructor)
};

// In a test's process: runs the death test and reports a failure (an
// assertion's panics); returns false. In the process started for this
// death test: true, and the statement then runs; false for any other.
bool death_test(const DeathSite& site, DeathExpectation how, PatternText pattern);
// The statement returned: tells the test's process so and ends this one.
[[noreturn]] void death_statement_returned() noexcept;

}  // namespace detail
}  // namespace zevatest

#define ZEVA_DEATH_(MACRO, FATAL, TEXT, STMT, HOW, PATTERN)                                             \
    do {                                                                                               \
        if (::zevatest::detail::death_test(                                                            \
                ::zevatest::detail::DeathSite{MACRO, TEXT, ::zevatest::SourceLocation::current(), FATAL}, \
                HOW, PATTERN)) {                                                                       \
            ZEVA_UNPAREN_ STMT;                                                                        \
            ::zevatest::detail::death_statement_returned();                                            \
        }                                                                                              \
    } while (0)

// The text is taken here, before the arguments' macros (SIGTERM) expand.
#define ZEVA_DEATH_ARGS_(MACRO, FATAL, TEXT, ...) \
    ZEVA_APPLY_(ZEVA_DEATH_, MACRO, FATAL, TEXT, ZEVA_CAT_(ZEVA_LAST2_, ZEVA_NARGS_(__VA_ARGS__))(__VA_ARGS__))

#define ZEVA_ASSERT_DEATH(...) ZEVA_DEATH_ARGS_("ZEVA_ASSERT_DEATH", true, #__VA_ARGS__, __VA_ARGS__)
#define ZEVA_CHECK_DEATH(...) ZEVA_DEATH_ARGS_("ZEVA_CHECK_DEATH", false, #__VA_ARGS__, __VA_ARGS__)
