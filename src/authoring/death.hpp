// Death tests (<zevatest/death.hpp>): the test's side, which starts the
// program again for one statement and judges how that process ended, and
// the started process's side, which runs the test's body up to that
// statement.
#pragma once

#include "base/noncopyable.hpp"
#include "base/unique_fd.hpp"
#include "model/exec_time.hpp"

#include <zevatest/death.hpp>

#include <optional>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace zevatest::detail::death {

// The environment variable that makes a started program the process of one
// death test, and its value: "<parent pid>/<ordinal>/<replayed>/<test name>",
// where the ordinal counts the death tests the body meets (from 1) and
// `replayed` lists, comma-separated, the earlier ones whose assertion failed
// in the test's process (the body stopped there, and does so again).
inline constexpr const char* kVariable = "ZEVA_TEST_DEATH_RUN";

struct ChildRequest {
    long parent = 0;
    unsigned ordinal = 0;
    std::vector<unsigned> replayed;
    std::string test;
};

std::string request_value(const ChildRequest& request);
std::optional<ChildRequest> parse_request(std::string_view value);

// The descriptor on which the started process tells the test's process
// what became of the statement when it did not end the process: one byte.
inline constexpr int kStatusFd = 3;
enum class ChildStatus : char {
    Returned = 'R',    // the statement returned
    Threw = 'T',       // the statement was left by an exception
    NotReached = 'N',  // the body ended without reaching the statement
    NoSuchTest = 'M',  // no test of that name in this program
};

// How long the test's process waits for a death test's process: when the
// test has no hard limit, and past its limit when it has one (the limit
// then stops the test, under the monitor or the watchdog, with the death
// test's process in it; this only backs that up).
inline constexpr Duration kDefaultWait = std::chrono::seconds(60);
inline constexpr Duration kPastLimit = std::chrono::seconds(5);

// The death tests of one run of a test's body (all its passes), on the
// thread that runs it: the test's name, how long a death test's process may
// take (from the test's hard limit, if any), and the count of death tests
// met so far.
class BodyScope : NonCopyable {
public:
    BodyScope(std::string test, std::optional<Duration> limit);
    ~BodyScope();

    struct State {
        std::string test;
        Duration wait;
        unsigned met = 0;
        std::vector<unsigned> failed;  // assertions that failed, by ordinal
    };

private:
    State state_;
    State* previous_;
};

// The request this process was started for, read once at start-up (the
// variable is then removed, so the processes a statement starts do not see
// it); none in a test program started the usual way. With one, the process
// dies with its parent, and if that parent is already gone, ends here.
const ChildRequest* child_request();
// The started process, after the body returned without dying: tells the
// test's process why and ends.
[[noreturn]] void end_child(ChildStatus status);
[[noreturn]] void end_child_after_body();

// What the test's process saw of a death test's process.
struct Seen {
    int wait_status = 0;
    bool timed_out = false;
    char status = 0;  // a ChildStatus, or 0 when the process died
    std::string err;
    std::size_t err_dropped = 0;
};

// Waits for process `pid` to end, at most `wait` (then kills it), reading
// the read ends of its pipes (non-blocking) as it runs: what comes on `out`
// goes to the calling thread's output, `err` is kept, `status` gives its
// ChildStatus. A process it started may hold the pipes open after it ended:
// what they hold by then is read, no more.
Seen wait_for(pid_t pid, UniqueFd& out, UniqueFd& err, UniqueFd& status, Duration wait);

// How a process ended, from its wait status: "killed by SIGABRT (signal 6)"
// or "exited with code 3".
std::string ending_text(int wait_status);
std::string expected_text(DeathExpectation how);
bool as_expected(DeathExpectation how, int wait_status);

// What a death test's process wrote to standard error, for a report: each
// line indented by four spaces; past `max` bytes, its start and its end
// with the count of bytes left out between them.
std::string excerpt(std::string_view text, std::size_t max);

}  // namespace zevatest::detail::death
