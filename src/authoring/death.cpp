// Death tests. The test's process may run many threads, so it never forks
// to run a statement: it starts the program again (posix_spawn of
// /proc/self/exe), and the new process, single-threaded, runs the test's
// body up to the statement. The pattern is a POSIX extended expression:
// glibc's matcher keeps its state off the stack, where std::regex recurses
// per character and overflows a worker's stack on a few kilobytes of
// output against a pattern such as "(.|\n)*".
#include "authoring/death.hpp"

#include "authoring/teardown.hpp"
#include "base/io.hpp"
#include "base/read_file.hpp"
#include "base/unique_fd.hpp"
#include "model/test_result.hpp"
#include "options/hard_limit.hpp"
#include "rt/capture.hpp"
#include "rt/process.hpp"

#include <zevatest/panic.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <regex.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment the started process receives is built from this: every entry is copied except
// any existing kVariable one, and then the new request is appended.
extern char** environ;

namespace zevatest::detail::death {

// Expectations built from kSigAbrt are compared with WTERMSIG, so the public constant must equal
// this platform's SIGABRT.
static_assert(SIGABRT == kSigAbrt, "zevatest::aborted() names SIGABRT by its number");

namespace {

// Points at the innermost BodyScope's state on this thread. It is null outside a test's body,
// which death_test reports as misuse and meet_in_child treats as "not the requested statement".
constinit thread_local BodyScope::State* t_body = nullptr;

// The started process's request, and whether its statement has begun.
struct Child {
    // Set on the first call to child_request, so the environment is consulted only once, even when
    // it holds no request.
    bool read = false;
    std::optional<ChildRequest> request;
};
Child& child() {
    static Child c;
    return c;
}
// Set in the started process once the body reaches the requested ordinal; end_child_after_body
// uses it to tell Threw from NotReached.
std::atomic<bool> g_statement_began{false};

// What a report shows of a death test's standard error.
constexpr std::size_t kExcerptMax = 2048;
// What is kept of it to match the pattern against.
constexpr std::size_t kKeepMax = std::size_t{16} << 20;

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// sigabbrev_np gives the name without its "SIG" prefix. Signal 6 gives "SIGABRT (signal 6)"; a
// number it does not know, such as 99, gives "signal 99 (signal 99)".
std::string signal_text(int sig) {
    const char* abbrev = ::sigabbrev_np(sig);
    std::string s = abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
    return s + " (signal " + std::to_string(sig) + ")";
}

// The whole text must be a number: "12x" fails because p stops before end, "" fails, and a value
// that overflows `out` fails through ec.
bool parse_number(std::string_view text, auto& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

// A fatal site outside teardown goes to panic_at; otherwise fail_check records the failure, and
// the caller carries on.
void report(const DeathSite& site, const std::string& message) {
    if (site.fatal && !in_teardown()) panic_at(message, site.loc);
    fail_check(message.data(), message.size(), site.loc);
}

std::string head(const DeathSite& site) { return std::string(site.fatal ? "assertion" : "check") + " failed: "; }
// The statement as written: the arguments before the last two top-level
// commas (outside brackets, string and character literals).
std::string statement(const DeathSite& site) {
    // Example: for args `abort(), SIGABRT, "x, y"` only the two commas outside the literal count,
    // so commas[0] ends the text at "abort()". With fewer than two top-level commas, commas[0]
    // stays npos and the whole text is used.
    const std::string_view args = site.args;
    int depth = 0;
    char quote = 0;
    std::size_t commas[2] = {std::string_view::npos, std::string_view::npos};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (quote != 0) {
            // Skips the escaped character, so an escaped quote inside a literal does not end that
            // literal.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            // Shifts the window so that commas[0] always holds the second-to-last top-level comma
            // seen so far.
            commas[0] = commas[1];
            commas[1] = i;
        }
    }
    std::string_view text = args.substr(0, commas[0]);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string quoted(1, '`');
    quoted += text;
    quoted += '`';
    return quoted;
}

// A compiled pattern.
class Pattern : NonCopyable {
public:
    // Empty when the text compiles; else what is wrong with it.
    std::string compile(const std::string& text) {
        // REG_NOSUB is enough because only whether the pattern matches is asked, never where.
        const int rc = ::regcomp(&re_, text.c_str(), REG_EXTENDED | REG_NOSUB);
        if (rc == 0) {
            compiled_ = true;
            return {};
        }
        // regerror truncates its message to fit this buffer.
        char buf[256];
        (void)::regerror(rc, &re_, buf, sizeof buf);
        return buf;
    }
    bool found_in(const std::string& text) const {
        regmatch_t range[1];
        range[0].rm_so = 0;
        range[0].rm_eo = static_cast<regoff_t>(text.size());
        // REG_STARTEND bounds the search by range[0] rather than by the first NUL, so standard
        // error holding NUL bytes is still searched to its end.
        return ::regexec(&re_, text.c_str(), 1, range, REG_STARTEND) == 0;
    }
    ~Pattern() {
        // A failed regcomp leaves nothing to free, so compiled_ guards the call.
        if (compiled_) ::regfree(&re_);
    }

private:
    regex_t re_{};
    bool compiled_ = false;
};

// The program's arguments as it was started (a user's main() may read
// them in the new process too); the program's path alone if they cannot be
// read.
std::vector<std::string> own_arguments() {
    std::vector<std::string> args;
    // The command line is NUL-separated: "prog\0--x\0" gives {"prog", "--x"}. The trailing NUL
    // moves `at` to the size and ends the loop, and a last argument without a NUL is cut at the
    // size by std::min.
    const std::string all = try_read_file("/proc/self/cmdline").value_or(std::string());
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\0', at), all.size());
        args.emplace_back(all, at, end - at);
        at = end + 1;
    }
    // The path alone still runs the program; the new process then sees no user arguments.
    if (args.empty()) args.emplace_back("/proc/self/exe");
    return args;
}

// A pipe whose write end the new process gets as descriptor `target`: the
// write end is moved above the standard descriptors and kStatusFd first, so
// that the new process's dup2 always clears close-on-exec.
struct ChildPipe {
    UniqueFd read;
    UniqueFd write;
    // Returns 0 or the errno of the step that failed; descriptors already opened are closed by
    // UniqueFd.
    int open() {
        int fds[2];
        // Close-on-exec keeps these ends out of any other process started meanwhile; only the dup2
        // copies in spawn survive into the new process.
        if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
        read.reset(fds[0]);
        write.reset(fds[1]);
        if (write.get() <= kStatusFd) {
            // This also keeps one pipe's write end from being overwritten by another pipe's dup2:
            // if err's write end were 1, dup2 of out's write end onto 1 would replace it.
            const int moved = ::fcntl(write.get(), F_DUPFD_CLOEXEC, kStatusFd + 1);
            if (moved < 0) return errno;
            write.reset(moved);
        }
        (void)::fcntl(read.get(), F_SETFL, ::fcntl(read.get(), F_GETFL) | O_NONBLOCK);
        return 0;
    }
};

struct Spawned {
    pid_t pid = -1;
    ChildPipe out, err, status;
};

// Starts the program again with `variable` ("NAME=value") in its
// environment; 0 or the error.
int spawn(const std::string& variable, Spawned& s) {
    // On failure the pipes already opened close when `s` is destroyed.
    for (ChildPipe* p : {&s.out, &s.err, &s.status})
        if (const int e = p->open()) return e;
    std::vector<std::string> args = own_arguments();
    std::vector<char*> argv;
    // argv points into `args`, which must stay alive until posix_spawn has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string prefix = std::string(kVariable) + "=";
    std::vector<char*> envp;
    // Drops an inherited kVariable entry so the new process sees exactly one request.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) envp.push_back(*e);
    envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    // The posix_spawn functions return the error number itself rather than setting errno, so rc
    // can be handed back directly.
    if (const int e = ::posix_spawn_file_actions_init(&actions)) return e;
    if (const int e = ::posix_spawnattr_init(&attr)) {
        ::posix_spawn_file_actions_destroy(&actions);
        return e;
    }
    // Standard input is not the terminal: a read would stop the process
    // group of the monitor's test process.
    int rc = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, s.out.write.get(), 1);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, s.err.write.get(), 2);
    // kStatusFd is above the standard descriptors, so it cannot clash with the dup2 actions onto 1
    // and 2.
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, s.status.write.get(), kStatusFd);
    // The calling thread may hold signals back (a harness write does).
    sigset_t none;
    sigemptyset(&none);
    // An empty mask with POSIX_SPAWN_SETSIGMASK starts the process with no signals blocked,
    // whatever this thread blocks.
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // /proc/self/exe runs this very binary even when argv[0] names another path.
    if (rc == 0) rc = ::posix_spawn(&s.pid, "/proc/self/exe", &actions, &attr, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    // This runs on every path: the parent's write ends must be closed, or the read ends would
    // never see end of file.
    for (ChildPipe* p : {&s.out, &s.err, &s.status}) p->write.reset();
    return rc;
}

// Reads what is there to read on `fd`; false once it reached its end.
bool drain(UniqueFd& fd, Seen& seen, int which) {
    char buf[8192];
    for (;;) {
        // Reads until the pipe is empty for now, at its end, or in error.
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means "open but empty for now", so it returns true; any other error returns false
        // and leaves the descriptor open.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) {
            // Closing marks the stream as finished; wait_for skips descriptors that are no longer
            // open.
            fd.reset();
            return false;
        }
        const auto len = static_cast<std::size_t>(n);
        // `which` is 1 for standard output, 2 for standard error and 3 for the status pipe.
        if (which == 1) {
            // Its standard output is the test's.
            rt::write_stream(1, buf, len);
        } else if (which == 2) {
            // Keeps at most kKeepMax bytes in total. Example: with 100 bytes of room left, a read
            // of 8192 keeps 100 and adds 8092 to err_dropped; the inner min prevents underflow
            // once the buffer is full.
            const std::size_t keep = std::min(len, kKeepMax - std::min(kKeepMax, seen.err.size()));
            seen.err.append(buf, keep);
            seen.err_dropped += len - keep;
        } else if (seen.status == 0) {
            // Only the first status byte counts; anything written after it is read and ignored.
            seen.status = buf[0];
        }
    }
}

}  // namespace

Seen wait_for(pid_t pid, UniqueFd& out, UniqueFd& err, UniqueFd& status, Duration wait) {
    Seen seen;
    UniqueFd* fds[3] = {&out, &err, &status};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The sleep used once every pipe is closed; it doubles, 1, 2, 4, 8, 16, up to 20 ms.
    int nap_ms = 1;
    for (;;) {
        int st = 0;
        // WNOHANG keeps the loop reading the pipes while the process runs, so it never stalls on a
        // full pipe.
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            seen.wait_status = st;
            break;
        }
        if (r < 0 && errno != EINTR) break;  // reaped elsewhere: no status to judge
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= Duration::zero()) {
            (void)::kill(pid, SIGKILL);
            // A blocking wait after SIGKILL reaps the process. Its wait status is not kept, and
            // judge reports only timed_out.
            while ((r = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
            }
            seen.timed_out = true;
            break;
        }
        pollfd p[3];
        int which[3];
        nfds_t n = 0;
        // Only still-open pipes are polled; which[] maps each poll slot back to its stream.
        for (int i = 0; i < 3; ++i) {
            if (!*fds[i]) continue;
            p[n] = pollfd{fds[i]->get(), POLLIN, 0};
            which[n++] = i + 1;
        }
        // The +1 keeps a remainder under a millisecond from becoming a zero timeout: 0.4 ms left
        // gives 0 + 1 = 1.
        const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        // While the pipes are open their end wakes this; after it, the
        // process is about to be reaped.
        const int timeout = static_cast<int>(std::min<long long>(n > 0 ? 100 : nap_ms, left_ms));
        if (n == 0) nap_ms = std::min(nap_ms * 2, 20);
        // With no descriptors, poll only sleeps for the timeout.
        if (::poll(p, n, timeout) > 0) {
            for (nfds_t i = 0; i < n; ++i)
                if (p[i].revents != 0) (void)drain(*fds[which[i] - 1], seen, which[i]);
        }
    }
    // After the process is reaped, what is already buffered is read. The pipes are non-blocking,
    // so a descendant holding them open cannot stall this.
    for (int i = 0; i < 3; ++i)
        if (*fds[i]) (void)drain(*fds[i], seen, i + 1);
    return seen;
}

namespace {

std::string stderr_block(const Seen& seen) {
    // The dropped count is checked as well, so output that was read but not kept is never shown as
    // empty.
    if (seen.err.empty() && seen.err_dropped == 0) return "\n    stderr: (empty)";
    std::string s = "\n    stderr:\n" + excerpt(seen.err, kExcerptMax);
    if (seen.err_dropped != 0) s += "\n    [" + std::to_string(seen.err_dropped) + " more bytes not kept]";
    return s;
}

// The failure, if any, of a death test whose process was seen.
std::optional<std::string> judge(const DeathSite& site, DeathExpectation how, const std::string& pattern_text,
                                 const Pattern& pattern, const Seen& seen, Duration wait) {
    // The checks run in order: timeout, then the status byte, then how the process ended, then the
    // pattern. A process that wrote a status byte exited through end_child, and that exit must not
    // be judged as a death.
    const std::string expected = "\n  expected: " + expected_text(how);
    std::string m = head(site) + statement(site);
    if (seen.timed_out) {
        m += " did not end within " + format_seconds(wait) + " s" + " (its process was killed)" + expected;
    } else if (seen.status == static_cast<char>(ChildStatus::Returned)) {
        m += " did not die: it returned" + expected;
    } else if (seen.status == static_cast<char>(ChildStatus::Threw)) {
        m += " did not die: it threw an exception" + expected;
    } else if (seen.status == static_cast<char>(ChildStatus::NotReached)) {
        m += " was not reached when the test's body ran again in the death test's process (the body took another "
             "path there)";
    } else if (seen.status == static_cast<char>(ChildStatus::NoSuchTest)) {
        m += ": the death test's process did not find the test " + debug_str(t_body->test);
    } else if (seen.status != 0) {
        m += ": the death test's process wrote an unknown status";
    } else if (!as_expected(how, seen.wait_status)) {
        m += " died the wrong way" + expected + "\n    actual: " + ending_text(seen.wait_status);
    } else if (!pattern.found_in(seen.err)) {
        m += " died as expected (" + ending_text(seen.wait_status) +
             "), but its standard error does not match\n   pattern: " + debug_str(pattern_text);
    } else {
        return std::nullopt;
    }
    return m + stderr_block(seen);
}

bool contains(const std::vector<unsigned>& v, unsigned x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The started process: true for the statement it was started for.
bool meet_in_child(const ChildRequest& request) {
    // The started process counts death tests exactly as the test's process did, so the same
    // ordinal names the same statement.
    BodyScope::State* body = t_body;
    if (body == nullptr) return false;
    const unsigned ordinal = ++body->met;
    if (ordinal == request.ordinal) {
        // Recorded so that end_child_after_body reports Threw rather than NotReached if the body
        // ends without dying.
        g_statement_began.store(true);
        return true;
    }
    // The assertion failed in the test's process, which left the body (or
    // the pass) there: so does this one, quietly.
    if (contains(request.replayed, ordinal)) throw Panic(std::string("a death test failed here"));
    return false;
}

void flush_output() {
    // end_child leaves through _exit, which skips flushing, so buffered output is pushed to the
    // pipes first.
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

}  // namespace

std::string request_value(const ChildRequest& request) {
    // Example: parent 4242, ordinal 3, replayed {1, 2}, test "s.c" gives "4242/3/1,2/s.c"; no
    // replays gives "4242/3//s.c".
    std::string v = std::to_string(request.parent) + "/" + std::to_string(request.ordinal) + "/";
    for (std::size_t i = 0; i < request.replayed.size(); ++i) {
        if (i != 0) v += ',';
        v += std::to_string(request.replayed[i]);
    }
    return v + "/" + request.test;
}

std::optional<ChildRequest> parse_request(std::string_view value) {
    ChildRequest r;
    std::string_view fields[3];
    // The first three fields each need a closing slash; the test name is the rest, so it may hold
    // slashes.
    for (std::string_view& f : fields) {
        const std::size_t slash = value.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        f = value.substr(0, slash);
        value.remove_prefix(slash + 1);
    }
    // Ordinal 0 is rejected because ordinals count from 1.
    if (!parse_number(fields[0], r.parent) || !parse_number(fields[1], r.ordinal) || r.ordinal == 0) return std::nullopt;
    for (std::string_view rest = fields[2]; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        unsigned n = 0;
        if (!parse_number(rest.substr(0, comma), n)) return std::nullopt;
        r.replayed.push_back(n);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
        if (rest.empty()) return std::nullopt;  // a trailing comma
    }
    r.test = std::string(value);
    return r;
}

BodyScope::BodyScope(std::string test, std::optional<Duration> limit)
    : state_{std::move(test), limit ? *limit + kPastLimit : kDefaultWait, 0, {}}, previous_(t_body) {
    t_body = &state_;
}

// Restores the outer scope, so scopes must end in the reverse order of their creation.
BodyScope::~BodyScope() { t_body = previous_; }

const ChildRequest* child_request() {
    Child& c = child();
    if (!c.read) {
        c.read = true;
        const char* value = std::getenv(kVariable);
        if (value == nullptr) return nullptr;
        c.request = parse_request(value);
        (void)::unsetenv(kVariable);
        if (!c.request) return nullptr;
        (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect; a different parent pid means the
        // request is no longer wanted.
        if (static_cast<long>(::getppid()) != c.request->parent) ::_exit(rt::kFailureStatus);
        (void)::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);
    }
    return c.request ? &*c.request : nullptr;
}

// Writes one status byte after flushing, then exits with the failure status; judge looks at the
// byte before the wait status.
void end_child(ChildStatus status) {
    flush_output();
    const char byte = static_cast<char>(status);
    (void)write_all_fd(kStatusFd, &byte, 1);
    ::_exit(rt::kFailureStatus);
}

void end_child_after_body() { end_child(g_statement_began.load() ? ChildStatus::Threw : ChildStatus::NotReached); }

std::string ending_text(int wait_status) {
    if (WIFSIGNALED(wait_status)) return "killed by " + signal_text(WTERMSIG(wait_status));
    if (WIFEXITED(wait_status)) return "exited with code " + std::to_string(WEXITSTATUS(wait_status));
    return "wait status " + std::to_string(wait_status);
}

std::string expected_text(DeathExpectation how) {
    switch (how.kind) {
        case DeathExpectation::Kind::Signal: return "killed by " + signal_text(how.number);
        case DeathExpectation::Kind::ExitCode: return "exited with code " + std::to_string(how.number);
        case DeathExpectation::Kind::Any: break;
    }
    return "killed by a signal, or exited with a code other than 0";
}

bool as_expected(DeathExpectation how, int wait_status) {
    switch (how.kind) {
        case DeathExpectation::Kind::Signal: return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == how.number;
        case DeathExpectation::Kind::ExitCode:
            // An exit code keeps only its low 8 bits, so an expectation of -1 matches exit(-1),
            // which is seen as 255.
            return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == (how.number & 0xff);
        case DeathExpectation::Kind::Any: break;
    }
    // Any: any signal, or any exit with a non-zero code.
    return WIFSIGNALED(wait_status) || (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0);
}

std::string excerpt(std::string_view text, std::size_t max) {
    std::string shown;
    auto indent = [&](std::string_view part) {
        std::size_t at = 0;
        while (at < part.size()) {
            const std::size_t nl = part.find('\n', at);
            const std::size_t end = nl == std::string_view::npos ? part.size() : nl;
            if (!shown.empty()) shown += '\n';
            shown += "    ";
            shown.append(part.substr(at, end - at));
            at = end + 1;
        }
    };
    if (text.size() <= max) {
        indent(text);
        return shown;
    }
    // Whole lines at each end, where a line break is near enough.
    const std::size_t half = max / 2;
    std::size_t head = half;
    if (const std::size_t nl = text.rfind('\n', half - 1); nl != std::string_view::npos && nl >= half / 2) head = nl + 1;
    std::size_t tail = text.size() - half;
    // Searching from tail - 1 keeps tail unchanged when a line break ends just before it; a
    // newline more than half / 2 bytes further on is ignored.
    if (const std::size_t nl = text.find('\n', tail - 1); nl != std::string_view::npos && nl < tail + half / 2)
        tail = nl + 1;
    indent(text.substr(0, head));
    // This count is the bytes between the two parts, after they were moved to line breaks.
    shown += "\n    [... " + std::to_string(tail - head) + " bytes left out ...]";
    indent(text.substr(tail));
    return shown;
}

}  // namespace zevatest::detail::death

namespace zevatest::detail {

bool death_test(const DeathSite& site, DeathExpectation how, PatternText pattern_text) {
    using namespace death;
    // In the started process, only the requested ordinal returns true, so the caller runs the
    // statement there.
    if (const ChildRequest* request = child_request()) return meet_in_child(*request);
    BodyScope::State* body = t_body;
    if (body == nullptr) {
        report(site, head(site) + statement(site) + ": " + site.macro +
                         " runs only on the thread of a test's body (not in a thread it started, nor in a benchmark)");
        return false;
    }
    // Counted before any check can fail, so ordinals stay the same in both processes.
    const unsigned ordinal = ++body->met;
    auto fail = [&](const std::string& message) {
        // Only fatal failures stop the body, so only those are replayed by later death test
        // processes.
        if (site.fatal && !in_teardown()) body->failed.push_back(ordinal);
        report(site, message);
    };
    const std::string text(pattern_text.data, pattern_text.size);
    Pattern pattern;
    if (std::string why = pattern.compile(text); !why.empty()) {
        fail(head(site) + statement(site) + ": the pattern " + debug_str(text) + " is not a valid regular expression: " +
             why);
        return false;
    }
    ChildRequest request;
    request.parent = static_cast<long>(::getpid());
    request.ordinal = ordinal;
    request.replayed = body->failed;
    request.test = body->test;
    const std::string variable = std::string(kVariable) + "=" + request_value(request);
    Spawned spawned;
    if (const int e = spawn(variable, spawned)) {
        fail(head(site) + statement(site) + ": could not start the death test's process: " + os_error(e));
        return false;
    }
    // The read ends stay open for wait_for; the write ends were already closed by spawn.
    const Seen seen = wait_for(spawned.pid, spawned.out.read, spawned.err.read, spawned.status.read, body->wait);
    if (std::optional<std::string> failure = judge(site, how, text, pattern, seen, body->wait)) fail(*failure);
    // The test's process never runs the statement itself; it only judges the started process.
    return false;
}

void death_statement_returned() noexcept { death::end_child(death::ChildStatus::Returned); }

}  // namespace zevatest::detail
