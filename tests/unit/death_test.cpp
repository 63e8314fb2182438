// The pure parts of death tests: the request a started process reads, how a
// wait status reads against an expectation, the excerpt of standard error,
// and waiting for a process with a time limit.
#include "authoring/death.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here for posix_spawn, which passes the current environment on to the shell.
extern char** environ;

namespace zevatest::detail::death {
namespace {

using namespace std::chrono_literals;

// Each case must come back field for field: an empty replayed list, several replayed ordinals, a
// test name holding slashes and commas, and an empty name.
TEST(DeathRequest, RoundTrips) {
    const ChildRequest cases[] = {
        {1234, 1, {}, "a::b"},
        {1, 7, {2, 5}, "name/with/slashes, and commas"},
        {99999, 3, {1}, ""},
    };
    for (const ChildRequest& r : cases) {
        const std::string value = request_value(r);
        const std::optional<ChildRequest> back = parse_request(value);
        ASSERT_TRUE(back.has_value()) << value;
        EXPECT_EQ(back->parent, r.parent) << value;
        EXPECT_EQ(back->ordinal, r.ordinal) << value;
        EXPECT_EQ(back->replayed, r.replayed) << value;
        EXPECT_EQ(back->test, r.test) << value;
    }
}

// Refused: missing fields, a parent that is not a number, an ordinal of 0 or below, empty or stray
// entries in the comma list, non-digits, and a space after a number. The last line shows the
// shortest form that is accepted.
TEST(DeathRequest, RefusesMalformedValues) {
    for (const char* value : {"", "12", "12/3", "12/3/", "x/3//t", "12/0//t", "12/-1//t", "12/3/1,//t", "12/3/,1/t",
                              "12/3/a/t", "12/3/1,,2/t", "12 /3//t"}) {
        EXPECT_FALSE(parse_request(value).has_value()) << value;
    }
    EXPECT_TRUE(parse_request("12/3//t").has_value());
}

// Builds wait statuses in the layout the W* macros read, with the code in the second byte and the
// signal in the low bits (exited(3) is 768). The two asserts below confirm this on the platform.
int exited(int code) { return code << 8; }
int killed(int sig) { return sig; }

TEST(DeathEnding, ReadsAWaitStatusAgainstTheExpectation) {
    ASSERT_TRUE(WIFEXITED(exited(3)) && WEXITSTATUS(exited(3)) == 3);
    ASSERT_TRUE(WIFSIGNALED(killed(SIGABRT)) && WTERMSIG(killed(SIGABRT)) == SIGABRT);
    struct Case {
        DeathExpectation how;
        int status;
        bool met;
    } const cases[] = {
        {aborted(), killed(SIGABRT), true},
        {aborted(), killed(SIGSEGV), false},
        {aborted(), exited(6), false},
        {killed_by_signal(SIGTERM), killed(SIGTERM), true},
        {exited_with_code(3), exited(3), true},
        {exited_with_code(3), exited(4), false},
        {exited_with_code(3), killed(3), false},
        {exited_with_code(0), exited(0), true},
        {exited_with_code(-1), exited(255), true},  // as exit(-1) ends a process
        {any_death(), exited(1), true},
        {any_death(), killed(SIGKILL), true},
        {any_death(), exited(0), false},
    };
    // Each failing case names the expectation and the ending it was read against.
    for (const Case& c : cases)
        EXPECT_EQ(as_expected(c.how, c.status), c.met) << expected_text(c.how) << " vs " << ending_text(c.status);
}

TEST(DeathEnding, Texts) {
    EXPECT_EQ(ending_text(killed(SIGABRT)), "killed by SIGABRT (signal 6)");
    EXPECT_EQ(ending_text(exited(3)), "exited with code 3");
    // A signal with no name shows its number in both places.
    EXPECT_EQ(ending_text(killed(SIGRTMIN + 2)), "killed by signal " + std::to_string(SIGRTMIN + 2) + " (signal " +
                                                     std::to_string(SIGRTMIN + 2) + ")");
    EXPECT_EQ(expected_text(killed_by_signal(SIGTERM)), "killed by SIGTERM (signal 15)");
    EXPECT_EQ(expected_text(exited_with_code(0)), "exited with code 0");
    EXPECT_EQ(expected_text(any_death()), "killed by a signal, or exited with a code other than 0");
}

// Each line gets four spaces, a final line break is dropped, and an empty inner line stays as four
// spaces.
TEST(DeathExcerpt, IndentsEachLine) {
    EXPECT_EQ(excerpt("one\ntwo\n", 100), "    one\n    two");
    EXPECT_EQ(excerpt("no line break", 100), "    no line break");
    EXPECT_EQ(excerpt("a\n\nb", 100), "    a\n    \n    b");
}

// 220 bytes against a limit of 120: 60 from each end are kept, and the marker counts the 100
// between them.
TEST(DeathExcerpt, KeepsTheStartAndTheEndOfALongText) {
    const std::string text = std::string(60, 'a') + std::string(100, 'm') + std::string(60, 'z');
    const std::string shown = excerpt(text, 120);
    EXPECT_EQ(shown, "    " + std::string(60, 'a') + "\n    [... 100 bytes left out ...]\n    " + std::string(60, 'z'));
}

// Twenty 8-byte lines. With a limit of 64, the 32 bytes kept at each end are four whole lines, and
// 160 − 64 = 96 bytes go.
TEST(DeathExcerpt, CutsAtLineBreaksNearTheCut) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
    ASSERT_EQ(text.size(), 160u);
    EXPECT_EQ(excerpt(text, 64),
              "    line 00\n    line 01\n    line 02\n    line 03\n    [... 96 bytes left out ...]\n"
              "    line 16\n    line 17\n    line 18\n    line 19");
    // Cut by one byte more at each end: the lines cut go.
    EXPECT_EQ(excerpt(text, 66),
              "    line 00\n    line 01\n    line 02\n    line 03\n    [... 96 bytes left out ...]\n"
              "    line 16\n    line 17\n    line 18\n    line 19");
}

// Starts `sh -c script` with its standard output, standard error and
// kStatusFd on pipes, as the test's process starts a death test's.
struct Started {
    pid_t pid = -1;
    UniqueFd out, err, status;
};

// The pipes are close-on-exec, so the shell keeps only the dup2 copies at 1, 2 and kStatusFd. The
// read ends are non-blocking, so reading an empty pipe returns at once.
Started start_shell(const char* script) {
    Started s;
    int pipes[3][2];
    for (auto& p : pipes) {
        if (::pipe2(p, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
        (void)::fcntl(p[0], F_SETFL, O_NONBLOCK);
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipes[0][1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipes[1][1], 2);
    posix_spawn_file_actions_adddup2(&fa, pipes[2][1], kStatusFd);
    const char* argv[] = {"sh", "-c", script, nullptr};
    // EXPECT, not ASSERT, since a fatal assertion can only return from a void function.
    EXPECT_EQ(::posix_spawn(&s.pid, "/bin/sh", &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its write ends, so end of input on each pipe depends on the child and its
    // descendants alone.
    for (auto& p : pipes) ::close(p[1]);
    s.out.reset(pipes[0][0]);
    s.err.reset(pipes[1][0]);
    s.status.reset(pipes[2][0]);
    return s;
}

TEST(DeathWait, CollectsStandardErrorAndTheStatus) {
    // Writes two lines to standard error and R to descriptor 3, which the test reads back as the
    // status byte, then exits with 3.
    Started s = start_shell("printf 'first\\nsecond\\n' >&2; printf R >&3; exit 3");
    const Seen seen = wait_for(s.pid, s.out, s.err, s.status, 10s);
    EXPECT_FALSE(seen.timed_out);
    EXPECT_EQ(ending_text(seen.wait_status), "exited with code 3");
    EXPECT_EQ(seen.err, "first\nsecond\n");
    EXPECT_EQ(seen.status, 'R');
}

TEST(DeathWait, KillsAProcessPastTheTime) {
    // exec makes sleep the process behind pid, so sleep is the one killed at the time limit.
    Started s = start_shell("echo started >&2; exec sleep 30");
    const auto t0 = std::chrono::steady_clock::now();
    const Seen seen = wait_for(s.pid, s.out, s.err, s.status, 300ms);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(seen.timed_out);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(seen.err, "started\n");
    // kill with signal 0 fails once pid no longer exists, so wait_for must have reaped the process
    // rather than left it a zombie.
    EXPECT_EQ(::kill(s.pid, 0), -1);  // reaped
}

// The shell sends itself SIGTERM while a background sleep it started still holds the pipes.
// wait_for must return on the death, well under the sleep's 5 s, rather than waiting for end of
// input.
TEST(DeathWait, DoesNotWaitForAProcessHoldingThePipesAfterTheDeath) {
    // The background sleep keeps every pipe open for 5 s.
    Started s = start_shell("sleep 5 & echo bye >&2; kill -TERM $$");
    const auto t0 = std::chrono::steady_clock::now();
    const Seen seen = wait_for(s.pid, s.out, s.err, s.status, 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    EXPECT_FALSE(seen.timed_out);
    EXPECT_EQ(ending_text(seen.wait_status), "killed by SIGTERM (signal 15)");
    EXPECT_EQ(seen.err, "bye\n");
    // Nothing was written to the status pipe, so status stays 0.
    EXPECT_EQ(seen.status, 0);
}

}  // namespace
}  // namespace zevatest::detail::death
