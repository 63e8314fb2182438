// The monitor's decisions, apart from its mechanics: which tests a test
// process runs, what its records may say, who is blamed when it dies, which
// tests run again, and when the run has failed. No system calls: the
// mechanics (monitor.cpp) feed it what they saw of each test process and
// the process's Ledger, and carry out what it reports through Policy::Out.
//
// The rules it keeps:
// - The ledger is the truth about which tests started and completed: a
//   record it does not vouch for (a result for a test that did not
//   complete, an end of run the process did not reach, a crash record its
//   handlers did not begin) breaks the stream; a completed test whose record
//   was lost is reported with the ledger's verdict. Only tests that started
//   and did not complete are ever suspects.
// - No test runs more than twice. A test that was running when its test
//   process died, and was not the one blamed, runs once more, alone in a
//   test process of its own, where a death can only be its own. After two
//   deaths no single test explained, the rest of the run goes one test at a
//   time. So every test process but the last finishes or blames at least
//   one test, and the run ends whatever the tests do: at most a test
//   process per planned test, plus the deaths no test explained.
// - A run fails (RunEnd::errors) on any death of a test process that no
//   test's own failure accounts for, on any broken or lost record, on any
//   crash outside a test, on an interruption, and when a planned test did
//   not run (unless --fail-fast stopped it); a death is never forgiven by a
//   later passing run.
// - With --fail-fast, the tests still running when a failure ends the run
//   are not reported.
#pragma once

#include "model/test_result.hpp"
#include "monitor/ledger.hpp"
#include "monitor/wire.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zevatest::monitor {

struct RunEnd {
    // False when the run stopped before every planned test reported.
    bool complete = true;
    // Why the run failed beyond what the tests' results say, one line each
    // (printed on standard error as they happen): the test process died
    // outside any test, after its tests, or in a way no single test could
    // be blamed for. Every format's verdict and the status say so.
    std::vector<std::string> errors;
    // The signal (SIGINT or SIGTERM) that stopped the run, 0 for none.
    int interrupted_by = 0;
    // The planned tests that never completed, in plan order (none when
    // --fail-fast stopped the run), and why (filled in by the mechanics).
    std::vector<TestDesc> not_run;
    std::string not_run_reason;
};

// The name of a signal ("SIGSEGV"), or "signal N".
std::string signal_name(int sig);

}  // namespace zevatest::monitor

namespace zevatest::monitor::policy {

// The work of one test process: tests in plan order.
struct Segment {
    std::vector<TestId> ids;
    bool serial = false;  // one test at a time
};

// How a test process ended, from its wait status.
struct Ending {
    bool signaled = false;
    int number = 0;  // the signal, or the exit status
    // The signal that had stopped the process (SIGSTOP, SIGTTIN, ...) when
    // the monitor ended it, 0 for none: then that is the cause.
    int stopped_by = 0;
};

// The crash record a test process wrote before it ended.
struct Crash {
    std::size_t test_id = 0;  // wire's "no test" value for a thread of no test
    wire::Cause cause = wire::Cause::Signal;
    int number = 0;
    std::string output;
    bool complete = false;  // its end record arrived
};

class Policy {
public:
    // What the policy reports; the mechanics turn it into events and lines.
    struct Out {
        virtual ~Out() = default;
        virtual void starting(TestId id) = 0;
        // The test fails with `message` and the output it had.
        virtual void failed(TestId id, std::string message, std::string output) = 0;
        // The test completed with `mark` (Passed or Ignored), as the ledger
        // says, but its record was lost.
        virtual void recovered(TestId id, Mark mark) = 0;
        // One line on standard error, after "error: ".
        virtual void error(std::string line) = 0;
        virtual std::string name(TestId id) const = 0;
    };

    // `order`: every planned id in plan order (tests, then benchmarks).
    Policy(std::vector<TestId> order, bool fail_fast, Out& out);

    // The next test process's work; nothing once the run is over.
    std::optional<Segment> next();

    // ---- records of the current test process ----

    // The current test process's ledger, read until on_end.
    void watch(const Ledger& ledger) { ledger_ = &ledger; }

    // A Starting record: the test that starts, or nothing when the record
    // is one too many (the life is then broken).
    std::optional<TestId> on_starting();
    // How many tests of this test process have started.
    std::size_t started() const { return started_; }
    // A Completed record: true when its id is one of this process's running
    // tests and the ledger holds the same verdict for it; otherwise the
    // life is broken and the record must be dropped.
    bool on_completed(TestId id, bool failed);
    // Whether test `id` has started in the current test process and not
    // completed.
    bool is_running(TestId id) const;
    const std::vector<TestId>& running() const { return running_; }
    // A Done record. With --fail-fast after a failure, the tests still
    // running are dropped: they are not reported.
    void on_done();
    // The stream could not be trusted (`what` says why). Only the first
    // reason is kept; the mechanics then end the test process.
    void on_broken(std::string what);
    bool broken() const { return !broken_.empty(); }

    // An Output record: the first part of running test `id`'s output. A
    // record for a test that is not running breaks the stream.
    void on_output(TestId id, std::string bytes);
    // The whole output of test `id`, whose record carried `rest`: what its
    // Output records brought, then `rest`, in one string built once.
    std::string take_output(TestId id, std::string rest);
    // Forgets what Output records brought for test `id`.
    void drop_output(TestId id);

    // A record from the crash pipe, in the order read: a crash record
    // (CrashBegin, CrashOutput..., CrashEnd), written once by the handler
    // of the thread that ends the process, or a dump record (the same
    // frames, cause Dump), the output of a running test the monitor asked
    // for; the failure of a test the monitor stops carries it. Anything out
    // of that order breaks the stream.
    void on_crash_record(wire::Record rec);
    // How many dump records have been read whole.
    std::size_t dumps_read() const { return dumps_read_; }
    // The output of running test `id` as the monitor read it from the
    // memory of a test process that a signal stopped (it cannot answer a
    // dump request); kept as a dump record's. Ignored for a test that is
    // not running.
    void on_peeked_output(TestId id, std::string output);

    // ---- hard time limits ----
    // The monitor stopped the test process because running test `id` was
    // past its time limit: it fails with `message`; the tests beside it run
    // again (on_end).
    void on_timed_out(TestId id, std::string message);
    // The run's own time is up: after on_end, the run is over, failed with
    // `line`.
    void on_run_out_of_time(std::string line);

    // Every result was in, but the test process did not end: the monitor
    // ended it. The run fails with `line`.
    void on_hung_after_run(std::string line) { hung_after_run_ = std::move(line); }

    // The test process has ended: decides what it means, with the crash
    // record read from the crash pipe, if any (checked against the
    // ledger's crash note).
    void on_end(Ending ending, int interrupted_by);

    const RunEnd& end() const { return end_; }
    // Once next() has returned nothing: the planned tests that did not
    // complete (none when --fail-fast stopped the run).
    const std::vector<TestId>& not_run() const { return not_run_; }

private:
    struct TestState {
        bool planned = false;
        bool announced = false;
        bool done = false;
        bool blamed = false;  // failed for a death of the test process
        unsigned runs = 0;    // test processes it started in
    };
    // A death without a culprit: its suspects run again one at a time.
    struct Unexplained {
        std::string cause;
        std::vector<TestId> suspects;
    };

    bool known(TestId id) const { return id < tests_.size() && tests_[id].planned; }
    void announce(TestId id);
    void fail(TestId id, std::string message, std::string output, bool blamed);
    void fail_run(std::string line);
    // A thread a finished test left behind ended the process.
    void fail_after_test(TestId id, const std::string& cause);
    // What the ended process did not finish goes back to the queue: each
    // test that started runs again alone, the rest as they were.
    void rerun_rest();
    void settle_unexplained();
    // The tests the ledger says completed whose records did not arrive.
    std::size_t recover_lost();
    // The crash the ledger noted, with the output of the piped record when
    // it matches; breaks the stream when a piped record has no note.
    std::optional<Crash> checked_crash(std::optional<Crash> piped);
    std::optional<std::size_t> slot_of(TestId id) const;
    // The run is over: the planned tests that did not complete.
    void settle_not_run();

    std::vector<TestState> tests_;
    std::vector<std::size_t> rank_;  // position in plan order
    bool fail_fast_;
    Out& out_;
    RunEnd end_;
    bool over_ = false;
    bool any_failure_ = false;
    std::vector<Segment> queue_;  // back is next
    std::vector<Unexplained> unexplained_;
    std::size_t unexplained_deaths_ = 0;
    bool settled_ = false;
    std::vector<TestId> not_run_;

    // The current test process.
    Segment seg_;
    const Ledger* ledger_ = nullptr;
    std::vector<std::size_t> slot_;  // by id: position in seg_.ids, or npos
    std::size_t started_ = 0;
    std::vector<TestId> running_;
    bool progressed_ = false;
    bool done_ = false;
    std::string broken_;
    // Output records of running tests, in the order they came.
    std::vector<std::pair<TestId, std::vector<std::string>>> outputs_;
    std::optional<Crash> piped_;  // the crash record, as read so far
    std::optional<Crash> dump_;   // a dump record still being read
    std::size_t dumps_read_ = 0;
    // ---- hard time limits ----
    std::vector<std::pair<TestId, std::string>> dumps_;
    bool stopped_for_time_ = false;
    std::string out_of_time_;  // the run's time is up: its error line
    std::string hung_after_run_;

    std::string take_dump(TestId id);
};

}  // namespace zevatest::monitor::policy
