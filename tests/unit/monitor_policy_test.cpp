// The monitor's decisions, driven by scripted test-process lives: who is
// blamed, what runs again, and whether the run fails, for each way a test
// process can end.
#include "monitor/policy.hpp"
#include "rt/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace zevatest;
using namespace zevatest::monitor;
using policy::Crash;
using policy::Ending;

// Named, not anonymous: the test files are compiled in batches.
namespace policy_lives {

// Records what the policy reports, one line each.
struct Log : policy::Policy::Out {
    std::vector<std::string> lines;
    // Each callback appends one line, and the tables' expected strings compare against these lines
    // in order.
    void starting(TestId id) override { lines.push_back("start " + name(id)); }
    // The output is bracketed after the message only when non-empty, so "[out]" in an expected
    // line is the test's captured output.
    void failed(TestId id, std::string message, std::string output) override {
        lines.push_back("FAIL " + name(id) + ": " + message + (output.empty() ? "" : " [" + output + "]"));
    }
    void recovered(TestId id, Mark mark) override {
        // Any mark other than Ignored is reported as passed.
        lines.push_back("RECOVERED " + name(id) + (mark == Mark::Ignored ? " ignored" : " passed"));
    }
    void error(std::string line) override { lines.push_back("error: " + line); }
    // Ids print as "t" plus the number, which the adversary test parses back out of FAIL and
    // RECOVERED lines.
    std::string name(TestId id) const override { return "t" + std::to_string(id); }
};

// One step of a test process's life. Start, Pass, Fail and Done are what
// the test process does: its ledger is written, then its record read.
// Lost marks the ledger only (the record never arrives); ForgePass and
// ForgeDone are records the ledger does not vouch for; Finish marks the
// end of the run in the ledger only.
struct Step {
    // Of the kinds the comment above leaves out: Broken calls on_broken, Dump sends a dump crash
    // record carrying text as its output, and TimedOut and OutOfTime call the policy's time-limit
    // hooks with text.
    enum Kind { Start, Pass, Fail, Done, Broken, Dump, TimedOut, OutOfTime, Lost, ForgePass, ForgeDone, Finish } kind;
    TestId id = 0;     // Pass, Fail, Dump, TimedOut, Lost, ForgePass
    std::string text;  // Dump: the output; TimedOut: the message; OutOfTime: the line
    Mark mark = Mark::None;  // Lost
};

// A test process: what the policy must hand it, its records, how it ended.
// `crash` is noted in the ledger and read from the crash pipe, unless
// `forged` (read only).
struct Life {
    // segment and serial are what the policy's next() must hand out for this life; interrupted_by
    // goes to on_end, where 0 means no interruption.
    Life(std::vector<TestId> seg, bool ser, std::vector<Step> st, Ending end, std::optional<Crash> c = std::nullopt,
         int sig = 0, bool forged_crash = false)
        : segment(std::move(seg)), serial(ser), steps(std::move(st)), ending(end), crash(std::move(c)),
          interrupted_by(sig), forged(forged_crash) {}
    std::vector<TestId> segment;
    bool serial = false;
    std::vector<Step> steps;
    Ending ending;
    std::optional<Crash> crash;
    int interrupted_by = 0;
    bool forged = false;
};

// complete is what p.end().complete must be, false when the run stopped with planned tests left;
// fail_fast goes to the Policy constructor.
struct Case {
    Case(const char* n, std::size_t t, std::vector<Life> l, std::vector<std::string> e, std::size_t err = 0,
         bool comp = true, bool ff = false)
        : name(n), tests(t), lives(std::move(l)), expected(std::move(e)), errors(err), complete(comp), fail_fast(ff) {}
    const char* name;
    std::size_t tests;  // ids 0..tests-1, in that order
    std::vector<Life> lives;
    std::vector<std::string> expected;  // the policy's reports, in order
    std::size_t errors = 0;             // RunEnd::errors
    bool complete = true;
    bool fail_fast = false;
};

// The bool marks an ending by signal, and the number is the signal or the exit status:
// Ending{false, 3} is reported as _exit(3), Ending{true, 9} as SIGKILL (signal 9).
constexpr Ending kClean{false, 0};
constexpr Ending kSegv{true, 11};
// A crash record naming kNoTest is charged to no test. With a test running, that test fails; with
// none running, the crash becomes a run error.
constexpr std::size_t kNoTest = rt::CaptureBuffer::kNoTest;

// Steps that carry no test use id 0, which the table driver ignores for them.
Step start() { return {Step::Start, 0, {}}; }
Step pass(TestId id) { return {Step::Pass, id, {}}; }
Step fail(TestId id) { return {Step::Fail, id, {}}; }
Step done() { return {Step::Done, 0, {}}; }
Step broken() { return {Step::Broken, 0, {}}; }
Step dump(TestId id, std::string output) { return {Step::Dump, id, std::move(output)}; }
Step timed_out(TestId id) { return {Step::TimedOut, id, "timed out after 1 s"}; }
Step out_of_time() { return {Step::OutOfTime, 0, "the run stopped before Bazel's TEST_TIMEOUT of 8 s"}; }
Step lost(TestId id, Mark mark) { return {Step::Lost, id, {}, mark}; }
Step forge_pass(TestId id) { return {Step::ForgePass, id, {}}; }
Step forge_done() { return {Step::ForgeDone, 0, {}}; }
Step finish() { return {Step::Finish, 0, {}}; }
constexpr Ending kKilled{true, 9};
// complete false makes send_crash leave out the CrashEnd record, as for a handler that was cut
// off.
Crash crash(std::size_t test, wire::Cause cause, int number, std::string output = {}, bool complete = true) {
    return Crash{test, cause, number, std::move(output), complete};
}

// The records a crash handler writes for `c`: its begin, its output, and
// its end unless it was cut off.
void send_crash(policy::Policy& p, const Crash& c) {
    // The output record is sent only for non-empty output, and the end record only when complete;
    // the crash-pipe test shows that a record without its end is still believed.
    wire::Record begin;
    begin.tag = wire::Tag::CrashBegin;
    begin.test_id = c.test_id;
    begin.cause = c.cause;
    begin.number = c.number;
    p.on_crash_record(begin);
    if (!c.output.empty()) {
        wire::Record out;
        out.tag = wire::Tag::CrashOutput;
        out.bytes = c.output;
        p.on_crash_record(out);
    }
    if (!c.complete) return;
    wire::Record end;
    end.tag = wire::Tag::CrashEnd;
    p.on_crash_record(end);
}

// Each Case lists its lives in the order the policy must hand out segments. Take the SIGKILL case
// with t0 and t1 both running: the policy cannot tell which ended the process, so each runs again
// alone in a serial segment. t1 dies again and is blamed, then t2 goes on in an ordinary segment.
// When no suspect dies alone, the run gets one error naming them all.
const std::vector<Case> kCases = {
    {"clean run", 3,
     {{{0, 1, 2}, false, {start(), start(), pass(0), start(), pass(1), pass(2), done()}, kClean}},
     {"start t0", "start t1", "start t2"}},
    {"crash record names the running test; the rest run once", 3,
     {{{0, 1, 2}, false, {start(), start(), pass(0)}, kSegv, crash(1, wire::Cause::Signal, 11, "out")},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: the test process ended: SIGSEGV (signal 11) [out]", "start t2"}},
    {"exit() in a test", 2,
     {{{0, 1}, false, {start(), pass(0), start()}, kClean, crash(1, wire::Cause::Exit, 0)}},
     {"start t0", "start t1", "FAIL t1: the test process ended: exit(0)"}},
    {"a cut-off crash record still blames its test, and says so", 1,
     {{{0}, false, {start()}, kSegv, crash(0, wire::Cause::Signal, 11, "partial", false)}},
     {"start t0", "FAIL t0: the test process ended: SIGSEGV (signal 11); its crash record was cut off [partial]"}},
    {"death without a record, one test running", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start()}, Ending{false, 3}},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: the test process ended: _exit(3)", "start t2"}},
    {"death without a record beside another test: each runs again alone, the one that dies again is blamed", 3,
     {{{0, 1, 2}, false, {start(), start()}, kKilled},
      {{0}, true, {start(), pass(0), done()}, kClean},
      {{1}, true, {start()}, kKilled},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: the test process ended: SIGKILL (signal 9)", "start t2"}},
    {"flaky death: every suspect passes alone, the run still fails naming them", 3,
     {{{0, 1, 2}, false, {start(), start()}, Ending{false, 0}},
      {{0}, true, {start(), pass(0), done()}, kClean},
      {{1}, true, {start(), pass(1), done()}, kClean},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1",
      "error: the test process ended (_exit(0)) while t0, t1 were running; none of them ended it when run again alone",
      "start t2"},
     1},
    {"a leftover thread of a finished test crashes while another runs: that one runs again alone", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start()}, Ending{true, 6}, crash(0, wire::Cause::Signal, 6)},
      {{1}, true, {start(), pass(1), done()}, kClean},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1",
      "error: a thread started by test t0 ended the test process after the test had finished: SIGABRT (signal 6)",
      "start t2"},
     1},
    {"a leftover thread ends the process after the last test", 1,
     {{{0}, false, {start(), pass(0), done()}, Ending{true, 11}, crash(0, wire::Cause::Signal, 11)}},
     {"start t0",
      "error: a thread started by test t0 ended the test process after the test had finished: SIGSEGV (signal 11)"},
     1},
    {"Done, then a nonzero status", 1,
     {{{0}, false, {start(), pass(0), done()}, Ending{false, 7}}},
     {"start t0", "error: the test process ended after its last test: _exit(7)"},
     1},
    {"a crashing benchmark (its capture names no test) fails alone", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start()}, Ending{true, 6}, crash(kNoTest, wire::Cause::Signal, 6, "b")},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: the test process ended: SIGABRT (signal 6) [b]", "start t2"}},
    {"death outside any test after progress: the rest still run", 2,
     {{{0, 1}, false, {start(), pass(0)}, Ending{true, 11}, crash(kNoTest, wire::Cause::Signal, 11)},
      {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "error: the test process crashed outside any test: SIGSEGV (signal 11)", "start t1"},
     1},
    {"death outside any test before any progress ends the run, which says what did not run", 2,
     {{{0, 1}, false, {}, Ending{true, 11}}},
     {"error: the test process crashed outside any test: SIGSEGV (signal 11)", "error: 2 planned tests did not run"},
     2, false},
    {"a broken stream blames the running test; a crash record no handler began is not believed", 2,
     {{{0, 1}, false, {start(), broken()}, kKilled, crash(1, wire::Cause::Signal, 11), 0, true},
      {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "FAIL t0: the test process ended: a broken record stream (test)", "start t1"}},
    {"a result for a test that is not running", 2,
     {{{0, 1}, false, {start(), pass(1)}, kKilled}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "FAIL t0: the test process ended: a broken record stream (a result for test id 1, which was not running)",
      "start t1"}},
    {"a repeated result", 2,
     {{{0, 1}, false, {start(), pass(0), start(), pass(0)}, kKilled}},
     {"start t0", "start t1",
      "FAIL t1: the test process ended: a broken record stream (a result for test id 0, which was not running)"}},
    {"a result the ledger does not vouch for is forged: the stream is broken", 2,
     {{{0, 1}, false, {start(), forge_pass(0)}, kKilled}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0",
      "FAIL t0: the test process ended: a broken record stream (a result for test t0 that its test process did not "
      "record)",
      "start t1"}},
    {"a forged end of the run", 2,
     {{{0, 1}, false, {start(), pass(0), start(), forge_done()}, kKilled}},
     {"start t0", "start t1",
      "FAIL t1: the test process ended: a broken record stream (an end of its run that the test process did not "
      "record)"}},
    {"records lost (a descriptor pointed elsewhere): the ledger's verdicts stand and the run fails", 3,
     {{{0, 1, 2}, false,
       {start(), start(), lost(0, Mark::Passed), lost(1, Mark::Failed), start(), lost(2, Mark::Ignored), finish()},
       kClean}},
     {"start t0", "start t1", "start t2", "RECOVERED t0 passed",
      "FAIL t1: the test failed; its report was lost with the test process's records", "RECOVERED t2 ignored",
      "error: the test process's records were lost; 3 tests were reported from its ledger"},
     1},
    {"records lost, then a death: the completed keep their verdict, the running one is blamed", 3,
     {{{0, 1, 2}, false, {start(), start(), lost(0, Mark::Passed)}, kKilled},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "RECOVERED t0 passed", "FAIL t1: the test process ended: SIGKILL (signal 9)",
      "start t2"}},
    {"a crash record naming a running test that no handler began: no one is blamed for it", 2,
     {{{0, 1}, false, {start(), start(), pass(0), pass(1), done()}, kClean, crash(1, wire::Cause::Signal, 11), 0,
       true}},
     {"start t0", "start t1",
      "error: the test process's records were lost: a broken record stream (a crash record that no crash handler "
      "began); 0 tests were reported from its ledger"},
     1},
    {"a test process stopped by a signal: the running test is charged with it", 2,
     {{{0, 1}, false, {start()}, Ending{true, 9, 19}}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "FAIL t0: the test process ended: stopped by SIGSTOP (signal 19) and never continued", "start t1"}},
    {"stopped by SIGTTIN: the message says why", 1,
     {{{0}, false, {start()}, Ending{true, 9, 21}}},
     {"start t0",
      "FAIL t0: the test process ended: stopped by SIGTTIN (signal 21) and never continued (a test used the "
      "terminal, which the test process may not)"}},
    {"a Starting record too many", 1,
     {{{0}, false, {start(), pass(0), start()}, kKilled}},
     {"start t0",
      "error: the test process crashed outside any test: a broken record stream (a test started beyond the end of "
      "its plan)"},
     1},
    {"Done while a test runs", 2,
     {{{0, 1}, false, {start(), done()}, kClean}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0",
      "FAIL t0: the test process ended: a broken record stream (the end of its run while tests were still running)",
      "start t1"}},
    {"interrupted: the running tests fail, the run stops and fails", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start()}, kKilled, std::nullopt, 2}},
     {"start t0", "start t1", "FAIL t1: interrupted by SIGINT", "error: the run was interrupted by SIGINT"},
     1, false},
    {"interrupted before any test started: still a failed run", 2,
     {{{0, 1}, false, {}, kKilled, std::nullopt, 15}},
     {"error: the run was interrupted by SIGTERM"},
     1, false},
    {"a test past its limit fails with what it wrote; the test beside it runs again alone", 3,
     {{{0, 1, 2}, false, {start(), start(), dump(1, "so far"), timed_out(1)}, kKilled},
      {{0}, true, {start(), pass(0), done()}, kClean},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: timed out after 1 s [so far]", "start t2"}},
    {"a result that arrives before the stop wins over the limit, and the stop is no death", 2,
     {{{0, 1}, false, {start(), pass(0), timed_out(0)}, kKilled}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "start t1"}},
    {"interrupted: the running tests keep the output they had", 2,
     {{{0, 1}, false, {start(), start(), dump(1, "partial")}, kKilled, std::nullopt, 15}},
     {"start t0", "start t1", "FAIL t0: interrupted by SIGTERM", "FAIL t1: interrupted by SIGTERM [partial]",
      "error: the run was interrupted by SIGTERM"},
     1},
    {"the run's time is up: the running test fails, the rest do not run, the run fails", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start(), dump(1, "x"), timed_out(1), out_of_time()}, kKilled}},
     {"start t0", "start t1", "FAIL t1: timed out after 1 s [x]",
      "error: the run stopped before Bazel's TEST_TIMEOUT of 8 s; 1 tests did not run"},
     1, false},
    {"fail fast: the test still running when the run stops is not reported", 3,
     {{{0, 1, 2}, false, {start(), fail(0), start(), done()}, kClean}},
     {"start t0", "start t1"},
     0, true, true},
    {"fail fast: a death after the first failure still blames the running test", 3,
     {{{0, 1, 2}, false, {start(), fail(0), start()}, Ending{false, 1}}},
     {"start t0", "start t1", "FAIL t1: the test process ended: _exit(1)"},
     0, true, true},
    {"after two deaths no test explained, the rest runs one test at a time", 6,
     {{{0, 1, 2, 3, 4, 5}, false, {start(), start()}, kKilled},
      {{0}, true, {start(), pass(0), done()}, kClean},
      {{1}, true, {start(), pass(1), done()}, kClean},
      {{2, 3, 4, 5}, false, {start(), start()}, kKilled},
      {{2}, true, {start(), pass(2), done()}, kClean},
      {{3}, true, {start(), pass(3), done()}, kClean},
      {{4, 5}, true, {start(), pass(4), start(), pass(5), done()}, kClean}},
     {"start t0", "start t1",
      "error: the test process ended (SIGKILL (signal 9)) while t0, t1 were running; none of them ended it when run "
      "again alone",
      "start t2", "start t3",
      "error: the test process ended (SIGKILL (signal 9)) while t2, t3 were running; none of them ended it when run "
      "again alone",
      "start t4", "start t5"},
     2},
};

// Prints a Case by its name when gtest reports a failing parameter.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PolicyLives : public testing::TestWithParam<Case> {};

// gtest test names may hold only letters, digits and underscores, so every other character becomes
// '_'. The cast keeps isalnum away from negative char values.
std::string case_name(const testing::TestParamInfo<Case>& param) {
    std::string n;
    for (const char* p = param.param.name; *p != '\0'; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

}  // namespace policy_lives

using namespace policy_lives;

// Plays each life against one policy. next() must return the scripted segment, a fresh ledger
// sized to that segment is watched, and the steps run in order. Any crash is then noted and sent,
// and on_end closes the life. After the last life the policy must hand out nothing more.
TEST_P(PolicyLives, Table) {
    const Case& c = GetParam();
    Log log;
    std::vector<TestId> order;
    for (TestId id = 0; id < c.tests; ++id) order.push_back(id);
    policy::Policy p(order, c.fail_fast, log);
    for (const Life& life : c.lives) {
        // next() returns no segment when nothing is left to run, so a scripted life without one
        // means a missing test process.
        std::optional<policy::Segment> seg = p.next();
        ASSERT_TRUE(seg) << "no test process for a scripted life";
        EXPECT_EQ(seg->ids, life.segment);
        // serial marks a segment run one test at a time after a death no record explained; the
        // last case shows such a segment can hold several tests.
        EXPECT_EQ(seg->serial, life.serial);
        // Ledger slots are positions within the segment, not test ids, so slot() converts between
        // them.
        Ledger ledger(seg->ids.size());
        p.watch(ledger);
        // Position of id within the segment; an id not in it would give ids.size().
        const auto slot = [&](TestId id) {
            return static_cast<std::size_t>(std::find(seg->ids.begin(), seg->ids.end(), id) - seg->ids.begin());
        };
        for (const Step& s : life.steps) {
            switch (s.kind) {
            // The ledger is written before the policy reads the matching record, as in a live test
            // process; the returned id is not needed here.
            case Step::Start:
                (void)ledger.start();
                (void)p.on_starting();
                break;
            case Step::Pass:
            case Step::Fail:
                ledger.complete(slot(s.id), s.kind == Step::Fail ? Mark::Failed : Mark::Passed);
                (void)p.on_completed(s.id, s.kind == Step::Fail);
                break;
            case Step::Done:
                ledger.finish();
                p.on_done();
                break;
            case Step::Broken: p.on_broken("test"); break;
            case Step::Dump: send_crash(p, crash(s.id, wire::Cause::Dump, 0, s.text)); break;
            case Step::TimedOut: p.on_timed_out(s.id, s.text); break;
            case Step::OutOfTime: p.on_run_out_of_time(s.text); break;
            // The policy hears nothing, so only the ledger knows the verdict.
            case Step::Lost: ledger.complete(slot(s.id), s.mark); break;
            // Only the policy hears of it; the ledger has no matching completion.
            case Step::ForgePass: (void)p.on_completed(s.id, false); break;
            case Step::ForgeDone: p.on_done(); break;
            case Step::Finish: ledger.finish(); break;
            }
        }
        // A forged crash leaves no ledger note, so the records that follow arrive without a crash
        // handler having begun.
        if (life.crash && !life.forged)
            ledger.crashed(CrashNote{life.crash->test_id, static_cast<std::uint8_t>(life.crash->cause),
                                     life.crash->number});
        // A cut-off crash still sends its begin and output, and a forged one is sent all the same.
        if (life.crash) send_crash(p, *life.crash);
        // The process's end comes last, after every record of the life.
        p.on_end(life.ending, life.interrupted_by);
    }
    // Every scripted life was used; one more segment would be a test process the script did not
    // expect.
    EXPECT_FALSE(p.next()) << "a test process too many";
    EXPECT_EQ(log.lines, c.expected);
    // p.end() sums up the run; the error count and completeness must match the case.
    EXPECT_EQ(p.end().errors.size(), c.errors);
    EXPECT_EQ(p.end().complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(Monitor, PolicyLives, testing::ValuesIn(kCases), case_name);

// The crash pipe's records in the order they arrive: one crash record, and
// any number of dump records, each whole before the next begins; anything
// else breaks the stream. The failure of the crashing test carries the
// crash record's output, not a dump's.
TEST(MonitorPolicy, CrashPipeRecordOrder) {
    using wire::Cause;
    using wire::Tag;
    // A record as the row writes it: CrashOutput records carry bytes, the others only a tag and a
    // cause.
    struct Rec {
        Tag tag;
        Cause cause = Cause::Signal;
        std::string bytes = {};
    };
    struct Row {
        const char* name;
        std::vector<Rec> records;
        bool broken;
        std::size_t dumps;
    };
    const Rec crash_begin{Tag::CrashBegin, Cause::Signal};
    const Rec dump_begin{Tag::CrashBegin, Cause::Dump};
    const Rec end{Tag::CrashEnd};
    const auto out = [](std::string b) { return Rec{Tag::CrashOutput, Cause::Signal, std::move(b)}; };
    const std::vector<Row> rows = {
        {"a crash record", {crash_begin, out("a"), out("b"), end}, false, 0},
        {"dumps, then a crash record", {dump_begin, out("d"), end, dump_begin, end, crash_begin, out("ab"), end}, false, 2},
        {"a crash record cut off", {crash_begin, out("ab")}, false, 0},
        {"output before any begin", {out("x")}, true, 0},
        {"a second crash record", {crash_begin, end, crash_begin}, true, 0},
        {"a crash record ended twice", {crash_begin, end, end}, true, 0},
        {"output after the end", {crash_begin, end, out("x")}, true, 0},
        {"an event record", {Rec{Tag::Completed}}, true, 0},
        {"a crash record inside a dump record", {dump_begin, crash_begin}, true, 0},
        {"a dump record inside a dump record", {dump_begin, dump_begin}, true, 0},
    };
    // Each row uses a new policy with one test started and a SIGSEGV note for it in the ledger, so
    // only the crash-pipe records differ between rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Log log;
        policy::Policy p({0}, false, log);
        ASSERT_TRUE(p.next());
        Ledger ledger(1);
        p.watch(ledger);
        (void)ledger.start();
        (void)p.on_starting();
        ledger.crashed(CrashNote{0, static_cast<std::uint8_t>(Cause::Signal), 11});
        for (const Rec& r : row.records) {
            wire::Record rec;
            rec.tag = r.tag;
            rec.test_id = 0;
            rec.cause = r.cause;
            // Signal records carry 11, matching the ledger note; dump records carry 0.
            rec.number = r.cause == Cause::Signal ? 11 : 0;
            rec.bytes = r.bytes;
            p.on_crash_record(rec);
        }
        // dumps_read counts dump records taken whole; a dump's output is not charged to the crash.
        EXPECT_EQ(p.broken(), row.broken);
        EXPECT_EQ(p.dumps_read(), row.dumps);
        // Every row ends the same way, so the outcome line reflects only the records sent.
        p.on_end(kSegv, 0);
        // Two lines: "start t0" and the outcome, which is checked below for unbroken rows.
        ASSERT_EQ(log.lines.size(), 2u);
        if (!row.broken) {
            // A row that stops before CrashEnd is the cut-off case. Every unbroken row sends "ab"
            // as crash output, once as "a" and "b" and otherwise whole, so the bracket always
            // reads [ab].
            const bool whole = row.records.back().tag == Tag::CrashEnd;
            EXPECT_EQ(log.lines[1], std::string("FAIL t0: the test process ended: SIGSEGV (signal 11)") +
                                        (whole ? "" : "; its crash record was cut off") + " [ab]");
        }
    }
}

// Output records carry the first part of a running test's output: it goes
// before the rest, whichever record ends the test (its result, a crash, a
// time limit), and a record for a test that is not running breaks the
// stream.
TEST(MonitorPolicy, OutputRecordsGoFirst) {
    Log log;
    policy::Policy p({0, 1, 2}, false, log);
    ASSERT_TRUE(p.next());
    Ledger ledger(3);
    p.watch(ledger);
    // Two tests start, so t0 and t1 run at once and their Output records interleave.
    for (int i = 0; i < 2; ++i) {
        (void)ledger.start();
        (void)p.on_starting();
    }
    // Output is kept per test in arrival order: t0's two chunks stay together despite t1's chunk
    // between them.
    p.on_output(0, "a1 ");
    p.on_output(1, "b1 ");
    p.on_output(0, "a2 ");
    EXPECT_FALSE(p.broken());
    ledger.complete(0, Mark::Failed);
    ASSERT_TRUE(p.on_completed(0, true));
    // take_output returns the collected records followed by its argument and then forgets them, so
    // a second call returns only its argument.
    EXPECT_EQ(p.take_output(0, "a3"), "a1 a2 a3");
    EXPECT_EQ(p.take_output(0, "again"), "again") << "taken once";
    // Test 1 crashes: its crash record's output follows its Output records.
    ledger.crashed(CrashNote{1, static_cast<std::uint8_t>(wire::Cause::Signal), 11});
    // t1's crash output "b2" follows its earlier Output record "b1 ", giving [b1 b2] in the
    // failure.
    send_crash(p, crash(1, wire::Cause::Signal, 11, "b2"));
    p.on_end(kSegv, 0);
    EXPECT_EQ(log.lines.back(), "FAIL t1: the test process ended: SIGSEGV (signal 11) [b1 b2]");

    // Test 2 has not started in this process: its output is a forgery.
    ASSERT_TRUE(p.next());
    Ledger next(1);
    p.watch(next);
    p.on_output(2, "x");
    EXPECT_TRUE(p.broken());
}

// A completed test is never handed to a later test process, and a
// completed result the policy refused does not count as completed; the
// tests that were running run again alone.
TEST(MonitorPolicy, CompletedTestsNeverRunAgain) {
    Log log;
    policy::Policy p({0, 1, 2, 3}, false, log);
    ASSERT_TRUE(p.next());
    Ledger ledger(4);
    p.watch(ledger);
    // t0, t1 and t2 start; t3 never does in this process.
    for (int i = 0; i < 3; ++i) {
        (void)ledger.start();
        (void)p.on_starting();
    }
    ledger.complete(1, Mark::Passed);
    EXPECT_TRUE(p.on_completed(1, false));
    // A second result for t1 and a result for an id outside the plan are both refused, and
    // afterwards the stream is broken.
    EXPECT_FALSE(p.on_completed(1, false));
    EXPECT_FALSE(p.on_completed(99, false));
    EXPECT_TRUE(p.broken());
    p.on_end(kKilled, 0);
    // After the kill, the tests still running, t0 and t2, each get a segment of their own; t1 is
    // already done and is in neither.
    for (TestId id : {0, 2}) {
        const std::optional<policy::Segment> alone = p.next();
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->ids, (std::vector<TestId>{id}));
        Ledger own(1);
        p.watch(own);
        (void)own.start();
        (void)p.on_starting();
        own.complete(0, Mark::Passed);
        EXPECT_TRUE(p.on_completed(id, false));
        own.finish();
        p.on_done();
        p.on_end(kClean, 0);
    }
    // Only t3, which never started, is left for the next segment.
    const std::optional<policy::Segment> rest = p.next();
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->ids, (std::vector<TestId>{3}));
}

namespace policy_lives {

// Test processes that do the worst they can with every life; the policy
// must still end the run, run no test more than twice, start at most a
// test process per test plus a few, report each test once or list it as
// not run, and never call the run green.
enum class Adversary {
    BreaksItsStream,        // garbage on the event pipe, then killed
    DiesAtOnce,             // before any test starts
    DiesWithoutRecords,     // every started test running, SIGKILL
    LosesEveryRecord,       // descriptors pointed at /dev/null: the ledger only
    ForgesRecords,          // passes and an end of run the ledger never saw
    ForgesACrashRecord,     // names a neighbour, then dies by SIGSEGV
    ExitsMidRun,            // _exit(0) with tests running, no records
};

struct AdversaryCase {
    const char* name;
    Adversary adversary;
};

void PrintTo(const AdversaryCase& c, std::ostream* os) { *os << c.name; }

// Parameters: which adversary, and how many tests a non-serial segment starts at once.
class PolicyAdversaries : public testing::TestWithParam<std::tuple<AdversaryCase, std::size_t>> {};

}  // namespace policy_lives

TEST_P(PolicyAdversaries, EveryRunEndsAndNoTestRunsThreeTimes) {
    const Adversary adversary = std::get<0>(GetParam()).adversary;
    const std::size_t threads = std::get<1>(GetParam());
    constexpr std::size_t kTests = 12;
    Log log;
    std::vector<TestId> order;
    for (TestId id = 0; id < kTests; ++id) order.push_back(id);
    policy::Policy p(order, false, log);
    // runs counts the starts of each test; accepted counts the forged results the policy took as
    // completions.
    std::map<TestId, int> runs;
    std::map<TestId, int> accepted;
    std::size_t lives = 0;
    while (std::optional<policy::Segment> seg = p.next()) {
        // The bound is one test process per test plus three.
        ASSERT_LE(++lives, kTests + 3) << "too many test processes";
        Ledger ledger(seg->ids.size());
        p.watch(ledger);
        // How many tests this life starts: none when dying at once, one in a serial segment,
        // otherwise the thread count, capped at the segment's size.
        const std::size_t width = adversary == Adversary::DiesAtOnce ? 0 : seg->serial ? 1 : threads;
        std::vector<TestId> started;
        for (std::size_t i = 0; i < std::min(width, seg->ids.size()); ++i) {
            (void)ledger.start();
            // While fewer tests than the segment holds have started, on_starting must name the
            // next one.
            const std::optional<TestId> id = p.on_starting();
            ASSERT_TRUE(id);
            started.push_back(*id);
            ++runs[*id];
        }
        // Killed is the default ending; only adversaries that finish on their own change it.
        Ending ending = kKilled;
        std::optional<Crash> crash;
        switch (adversary) {
        case Adversary::BreaksItsStream: p.on_broken("garbage"); break;
        case Adversary::DiesAtOnce:
        case Adversary::DiesWithoutRecords: break;
        case Adversary::LosesEveryRecord:
            // Every started slot is marked passed in the ledger alone, and the ledger is finished
            // only when the whole segment started.
            for (std::size_t slot = 0; slot < started.size(); ++slot) ledger.complete(slot, Mark::Passed);
            if (started.size() == seg->ids.size()) ledger.finish();
            ending = kClean;
            break;
        case Adversary::ForgesRecords:
            for (TestId id : started)
                if (p.on_completed(id, false)) ++accepted[id];
            p.on_done();
            ending = kClean;
            break;
        case Adversary::ForgesACrashRecord:
            // Blames the last started test with no ledger note behind it, then the process ends by
            // SIGSEGV.
            crash = Crash{started.back(), wire::Cause::Signal, 11, "forged", true};
            ending = kSegv;
            break;
        case Adversary::ExitsMidRun: ending = kClean; break;
        }
        if (crash) send_crash(p, *crash);
        // Every life ends with on_end and no interrupting signal.
        p.on_end(ending, 0);
    }
    for (const auto& [id, n] : runs) EXPECT_LE(n, 2) << "t" << id << " ran " << n << " times";
    // Each test reported once: a result the policy took, a failure or a
    // recovered verdict; or listed as not run.
    std::map<TestId, int> reported = accepted;
    for (const std::string& line : log.lines) {
        for (const char* prefix : {"FAIL t", "RECOVERED t"}) {
            // rfind at position 0 is a prefix test; stoul reads the digits after the prefix and
            // stops at the ':' or space that follows.
            if (line.rfind(prefix, 0) == 0) ++reported[std::stoul(line.substr(std::strlen(prefix)))];
        }
    }
    for (TestId id : p.not_run()) ++reported[id];
    for (TestId id = 0; id < kTests; ++id) EXPECT_EQ(reported[id], 1) << "t" << id;
    const bool any_failed = std::any_of(log.lines.begin(), log.lines.end(),
                                        [](const std::string& l) { return l.rfind("FAIL ", 0) == 0; });
    // A run that an adversary touched must show a failed test or a run error.
    EXPECT_TRUE(any_failed || !p.end().errors.empty()) << "the run would be green";
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, PolicyAdversaries,
    testing::Combine(testing::Values(AdversaryCase{"breaks_its_stream", Adversary::BreaksItsStream},
                                     AdversaryCase{"dies_at_once", Adversary::DiesAtOnce},
                                     AdversaryCase{"dies_without_records", Adversary::DiesWithoutRecords},
                                     AdversaryCase{"loses_every_record", Adversary::LosesEveryRecord},
                                     AdversaryCase{"forges_records", Adversary::ForgesRecords},
                                     AdversaryCase{"forges_a_crash_record", Adversary::ForgesACrashRecord},
                                     AdversaryCase{"exits_mid_run", Adversary::ExitsMidRun}),
                     testing::Values<std::size_t>(1, 2, 4)),
    [](const testing::TestParamInfo<PolicyAdversaries::ParamType>& param) {
        // Names read like "dies_at_once_2_threads".
        return std::string(std::get<0>(param.param).name) + "_" + std::to_string(std::get<1>(param.param)) +
               "_threads";
    });
