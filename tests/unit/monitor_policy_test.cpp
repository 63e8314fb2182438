// The monitor's decisions, driven by scripted test-process lives: who is
// blamed, what runs again, and whether the run fails, for each way a test
// process can end.
#include "monitor/policy.hpp"
#include "rt/capture.hpp"

#include <gtest/gtest.h>

#include <cctype>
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
    void starting(TestId id) override { lines.push_back("start " + name(id)); }
    void failed(TestId id, std::string message, std::string output) override {
        lines.push_back("FAIL " + name(id) + ": " + message + (output.empty() ? "" : " [" + output + "]"));
    }
    void error(std::string line) override { lines.push_back("error: " + line); }
    std::string name(TestId id) const override { return "t" + std::to_string(id); }
};

// One step of a test process's life.
struct Step {
    enum Kind { Start, Pass, Fail, Done, Broken, Dump, TimedOut, OutOfTime } kind;
    TestId id = 0;     // Pass, Fail, Dump, TimedOut
    std::string text;  // Dump: the output; TimedOut: the message; OutOfTime: the line
};

// A test process: what the policy must hand it, its records, how it ended.
struct Life {
    Life(std::vector<TestId> seg, bool ser, std::vector<Step> st, Ending end, std::optional<Crash> c = std::nullopt,
         int sig = 0)
        : segment(std::move(seg)), serial(ser), steps(std::move(st)), ending(end), crash(std::move(c)),
          interrupted_by(sig) {}
    std::vector<TestId> segment;
    bool serial = false;
    std::vector<Step> steps;
    Ending ending;
    std::optional<Crash> crash;
    int interrupted_by = 0;
};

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

constexpr Ending kClean{false, 0};
constexpr Ending kSegv{true, 11};
constexpr std::size_t kNoTest = rt::CaptureBuffer::kNoTest;

Step start() { return {Step::Start, 0, {}}; }
Step pass(TestId id) { return {Step::Pass, id, {}}; }
Step fail(TestId id) { return {Step::Fail, id, {}}; }
Step done() { return {Step::Done, 0, {}}; }
Step broken() { return {Step::Broken, 0, {}}; }
Step dump(TestId id, std::string output) { return {Step::Dump, id, std::move(output)}; }
Step timed_out(TestId id) { return {Step::TimedOut, id, "timed out after 1 s"}; }
Step out_of_time() { return {Step::OutOfTime, 0, "the run stopped before Bazel's TEST_TIMEOUT of 8 s"}; }
constexpr Ending kKilled{true, 9};
Crash crash(std::size_t test, wire::Cause cause, int number, std::string output = {}, bool complete = true) {
    return Crash{test, cause, number, std::move(output), complete};
}

const std::vector<Case> kCases = {
    {"clean run", 3,
     {{{0, 1, 2}, false, {start(), start(), pass(0), start(), pass(1), pass(2), done()}, kClean}},
     {"start t0", "start t1", "start t2"}},
    {"crash record names the running test; the rest run once", 3,
     {{{0, 1, 2}, false, {start(), start(), pass(0)}, kSegv, crash(1, wire::Cause::Signal, 11, "out")},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: the test process ended: SIGSEGV (signal 11) [out]", "start t2"}},
    {"exit() in a test, its Starting record not yet read", 2,
     {{{0, 1}, false, {start(), pass(0)}, kClean, crash(1, wire::Cause::Exit, 0)}},
     {"start t0", "start t1", "FAIL t1: the test process ended: exit(0)"}},
    {"a cut-off crash record still blames its test, and says so", 1,
     {{{0}, false, {start()}, kSegv, crash(0, wire::Cause::Signal, 11, "partial", false)}},
     {"start t0", "FAIL t0: the test process ended: SIGSEGV (signal 11); its crash record was cut off [partial]"}},
    {"death without a record, one test running", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start()}, Ending{false, 3}},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: the test process ended: _exit(3)", "start t2"}},
    {"death without a record beside another test: the one that dies again is blamed", 3,
     {{{0, 1, 2}, false, {start(), start()}, Ending{true, 9}},
      {{0, 1}, true, {start(), pass(0), start()}, Ending{true, 9}},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: the test process ended: SIGKILL (signal 9)", "start t2"}},
    {"flaky death: every suspect passes alone, the run still fails naming them", 3,
     {{{0, 1, 2}, false, {start(), start()}, Ending{false, 0}},
      {{0, 1}, true, {start(), pass(0), start(), pass(1), done()}, kClean},
      {{2}, false, {start(), pass(2), done()}, kClean}},
     {"start t0", "start t1",
      "error: the test process ended (_exit(0)) while t0, t1 were running; none of them ended it when run again alone",
      "start t2"},
     1},
    {"a leftover thread of a finished test crashes while another runs", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start()}, Ending{true, 6}, crash(0, wire::Cause::Signal, 6)},
      {{1, 2}, false, {start(), pass(1), start(), pass(2), done()}, kClean}},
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
    {"death outside any test before any progress ends the run", 2,
     {{{0, 1}, false, {}, Ending{true, 11}}},
     {"error: the test process crashed outside any test: SIGSEGV (signal 11)"},
     1, false},
    {"a broken stream blames the running test and drops the crash record", 2,
     {{{0, 1}, false, {start(), broken()}, Ending{true, 9}, crash(1, wire::Cause::Signal, 11)},
      {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "FAIL t0: the test process ended: a broken record stream (test)", "start t1"}},
    {"a result for a test that is not running", 2,
     {{{0, 1}, false, {start(), pass(1)}, Ending{true, 9}}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "FAIL t0: the test process ended: a broken record stream (a result for test id 1, which was not running)",
      "start t1"}},
    {"a repeated result", 2,
     {{{0, 1}, false, {start(), pass(0), start(), pass(0)}, Ending{true, 9}}},
     {"start t0", "start t1",
      "FAIL t1: the test process ended: a broken record stream (a result for test id 0, which was not running)"}},
    {"a Starting record too many", 1,
     {{{0}, false, {start(), pass(0), start()}, Ending{true, 9}}},
     {"start t0",
      "error: the test process crashed outside any test: a broken record stream (a test started beyond the end of "
      "its plan)"},
     1},
    {"Done while a test runs", 2,
     {{{0, 1}, false, {start(), done()}, kClean}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0",
      "FAIL t0: the test process ended: a broken record stream (the end of its run while tests were still running)",
      "start t1"}},
    {"interrupted: the running tests fail, the run stops", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start()}, Ending{true, 9}, std::nullopt, 2}},
     {"start t0", "start t1", "FAIL t1: interrupted by SIGINT"},
     0, false},
    {"a test past its limit fails with what it wrote; the test beside it runs again", 3,
     {{{0, 1, 2}, false, {start(), start(), dump(1, "so far"), timed_out(1)}, kKilled},
      {{0, 2}, false, {start(), pass(0), start(), pass(2), done()}, kClean}},
     {"start t0", "start t1", "FAIL t1: timed out after 1 s [so far]", "start t2"}},
    {"a result that arrives before the stop wins over the limit, and the stop is no death", 2,
     {{{0, 1}, false, {start(), pass(0), timed_out(0)}, kKilled}, {{1}, false, {start(), pass(1), done()}, kClean}},
     {"start t0", "start t1"}},
    {"interrupted: the running tests keep the output they had", 2,
     {{{0, 1}, false, {start(), start(), dump(1, "partial")}, kKilled, std::nullopt, 15}},
     {"start t0", "start t1", "FAIL t0: interrupted by SIGTERM", "FAIL t1: interrupted by SIGTERM [partial]"},
     0, false},
    {"the run's time is up: the running test fails, the rest do not run, the run fails", 3,
     {{{0, 1, 2}, false, {start(), pass(0), start(), dump(1, "x"), timed_out(1), out_of_time()}, kKilled}},
     {"start t0", "start t1", "FAIL t1: timed out after 1 s [x]",
      "error: the run stopped before Bazel's TEST_TIMEOUT of 8 s; 1 tests did not run"},
     1, false},
    {"fail fast stops after a failing test process", 3,
     {{{0, 1, 2}, false, {start(), fail(0), start()}, Ending{false, 1}}},
     {"start t0", "start t1", "FAIL t1: the test process ended: _exit(1)"},
     0, true, true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PolicyLives : public testing::TestWithParam<Case> {};

std::string case_name(const testing::TestParamInfo<Case>& param) {
    std::string n;
    for (const char* p = param.param.name; *p != '\0'; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

}  // namespace policy_lives

using namespace policy_lives;

TEST_P(PolicyLives, Table) {
    const Case& c = GetParam();
    Log log;
    std::vector<TestId> order;
    for (TestId id = 0; id < c.tests; ++id) order.push_back(id);
    policy::Policy p(order, c.fail_fast, log);
    for (const Life& life : c.lives) {
        std::optional<policy::Segment> seg = p.next();
        ASSERT_TRUE(seg) << "no test process for a scripted life";
        EXPECT_EQ(seg->ids, life.segment);
        EXPECT_EQ(seg->serial, life.serial);
        for (const Step& s : life.steps) {
            switch (s.kind) {
            case Step::Start: (void)p.on_starting(); break;
            case Step::Pass: (void)p.on_completed(s.id, false); break;
            case Step::Fail: (void)p.on_completed(s.id, true); break;
            case Step::Done: p.on_done(); break;
            case Step::Broken: p.on_broken("test"); break;
            case Step::Dump: p.on_dump(s.id, s.text); break;
            case Step::TimedOut: p.on_timed_out(s.id, s.text); break;
            case Step::OutOfTime: p.on_run_out_of_time(s.text); break;
            }
        }
        p.on_end(life.ending, life.crash, life.interrupted_by);
    }
    EXPECT_FALSE(p.next()) << "a test process too many";
    EXPECT_EQ(log.lines, c.expected);
    EXPECT_EQ(p.end().errors.size(), c.errors);
    EXPECT_EQ(p.end().complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(Monitor, PolicyLives, testing::ValuesIn(kCases), case_name);

// A completed test is never handed to a later test process, and a
// completed result the policy refused does not count as completed.
TEST(MonitorPolicy, CompletedTestsNeverRunAgain) {
    Log log;
    policy::Policy p({0, 1, 2, 3}, false, log);
    ASSERT_TRUE(p.next());
    (void)p.on_starting();
    (void)p.on_starting();
    EXPECT_TRUE(p.on_completed(1, false));
    EXPECT_FALSE(p.on_completed(1, false));
    EXPECT_FALSE(p.on_completed(99, false));
    EXPECT_TRUE(p.broken());
    p.on_end(Ending{true, 9}, std::nullopt, 0);
    const std::optional<policy::Segment> next = p.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->ids, (std::vector<TestId>{2, 3}));
}
