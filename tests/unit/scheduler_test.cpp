// The scheduler and the running of one test: event order in serial and
// concurrent runs, long-test warnings, fail-fast, benchmarks, identities,
// joins, callback errors, capture and timing of one test, and volume.
#include "run/shuffle.hpp"
#include "base/io.hpp"
#include "base/variant.hpp"
#include "body/run_body.hpp"
#include "run/run_test.hpp"
#include "run/scheduler.hpp"
#include "rt/capture.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <typeinfo>
#include <variant>
#include <vector>

using namespace zevatest;
using namespace std::chrono_literals;

namespace {

// Builds a test entry whose name is moved into an owned TestName. The optional flag marks it
// ignored, so the scheduler reports it as started and then "ignored" without running the body (see
// keep::d below).
TestDescAndFn boxed_test(std::string name, BoxedTestFn f, bool ignore = false) {
    TestDescAndFn t;
    t.desc.name = TestName::owned_name(std::move(name));
    t.desc.ignore = ignore;
    t.body = TestFn::make_boxed_test(std::move(f));
    return t;
}

// Same as boxed_test but with a benchmark body and no ignore flag. Whether it runs as a benchmark
// depends on run_benchmarks and tests_enabled, as the tests below show.
TestDescAndFn boxed_bench(std::string name, BoxedBenchFn f) {
    TestDescAndFn t;
    t.desc.name = TestName::owned_name(std::move(name));
    t.body = TestFn::make_boxed_bench(std::move(f));
    return t;
}

TestDescAndFn passing(std::string name) {
    return boxed_test(std::move(name), [] { return ok(); });
}

// fail("no") is recorded as a plain "failed" result, not "failed-msg", in
// SerialRunReportsEveryStepInOrder.
TestDescAndFn failing(std::string name) {
    return boxed_test(std::move(name), [] { return fail("no"); });
}

// The duration is captured by value, so the body stays valid after this helper returns. Paired
// with a SchedulerClock threshold shorter than d, it makes a test that counts as long.
TestDescAndFn sleeping(std::string name, std::chrono::milliseconds d) {
    return boxed_test(std::move(name), [d] {
        std::this_thread::sleep_for(d);
        return ok();
    });
}

// A test held until the caller releases it (at most 30 s): a run that
// waited for it finds it finished.
struct Held {
    // Both flags sit behind shared_ptr and are copied into the body. A worker abandoned by a run
    // that returned early can still read and write them.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);

    TestDescAndFn test(std::string name) const {
        return boxed_test(std::move(name), [release = release, finished = finished] {
            // 3000 polls of 10 ms give the 30 s cap, so an unreleased body still ends rather than
            // hanging its worker forever.
            for (int i = 0; i < 3000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            *finished = true;
            return ok();
        });
    }
    // Sets release, then spins until the body has set finished. Tests call it last, so the held
    // worker has returned before the test ends.
    void release_and_wait() const {
        *release = true;
        while (!*finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

// Maps each TestResult alternative to the short tag used in event strings. std::visit needs a
// handler for every alternative, so a new result kind must be named here before this compiles.
const char* result_name(const TestResult& r) {
    return std::visit(Overloaded{
                          [](const result::Passed&) { return "ok"; },
                          [](const result::Failed&) { return "failed"; },
                          [](const result::FailedWithMessage&) { return "failed-msg"; },
                          [](const result::Ignored&) { return "ignored"; },
                          [](const result::Benchmarked&) { return "bench"; },
                          [](const result::TimeLimitExceeded&) { return "time"; },
                      },
                      r);
}

// Every event, as text: "filtered 3", "planned 2", "start a", "timeout a",
// "done a#0 ok". Completed records are kept whole as well.
struct Recorder {
    // One text entry per notification, in the order the callbacks arrived.
    std::vector<std::string> events;
    // Completed records moved out of their events, for checks on ids, results and output.
    std::vector<CompletedTest> completed;
    // Descriptors from Starting events, kept to check name form and padding.
    std::vector<TestDesc> started;

    // The lambda captures this, so the Recorder must outlive every run that uses it. A Planned
    // event with a seed becomes, for example, "planned 9 seed 12345".
    NotifyFn fn() {
        return [this](TestEvent&& e) {
            if (const auto* f = std::get_if<event::FilteredOut>(&e)) {
                events.push_back("filtered " + std::to_string(f->count));
            } else if (const auto* p = std::get_if<event::Planned>(&e)) {
                events.push_back("planned " + std::to_string(p->count) +
                                 (p->shuffle_seed ? " seed " + std::to_string(*p->shuffle_seed) : ""));
            } else if (const auto* st = std::get_if<event::Starting>(&e)) {
                events.push_back("start " + std::string(st->desc.name.as_slice()));
                started.push_back(st->desc);
            } else if (const auto* t = std::get_if<event::Timeout>(&e)) {
                events.push_back("timeout " + std::string(t->desc.name.as_slice()));
            } else {
                // Any event not matched above is taken to be CompletedTest. std::get throws
                // bad_variant_access if the variant holds something else.
                CompletedTest& c = std::get<CompletedTest>(e);
                events.push_back("done " + std::string(c.desc.name.as_slice()) + "#" + std::to_string(c.id) + " " +
                                 result_name(c.result));
                // The record is moved only after its name and result have been formatted into the
                // text entry.
                completed.push_back(std::move(c));
            }
        };
    }
    // Returns events.size() when the event is absent, so a missing event sorts after every present
    // one in the EXPECT_LT checks.
    std::size_t index_of(const std::string& ev) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i] == ev) return i;
        return events.size();
    }
    // Counts exact matches only. The bool comparison adds 0 or 1.
    std::size_t count_of(const std::string& ev) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e == ev;
        return n;
    }
};

TestOpts opts_with_threads(std::size_t n) {
    TestOpts o;
    o.test_threads = n;
    return o;
}

TestList list_of(std::vector<TestDescAndFn> tests) {
    TestList l;
    l.tests = std::move(tests);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- serial

TEST(Scheduler, SerialRunReportsEveryStepInOrder) {
    // The filter keeps names containing "keep", so the two drop:: tests are reported as "filtered
    // 2" and three are planned.
    TestOpts opts = opts_with_threads(1);
    opts.filters = {"keep"};
    std::vector<TestDescAndFn> tests;
    tests.push_back(passing("keep::a"));
    tests.push_back(passing("drop::b"));
    tests.push_back(failing("keep::c"));
    tests.push_back(boxed_test("keep::d", [] { return ok(); }, true));
    tests.push_back(passing("drop::e"));
    Recorder r;
    run_tests(opts, list_of(std::move(tests)), r.fn());
    // Ids are numbered after filtering: keep::c is third in the list but gets id 1. The ignored
    // keep::d still gets a start and a done.
    EXPECT_EQ(r.events, (std::vector<std::string>{"filtered 2", "planned 3", "start keep::a", "done keep::a#0 ok",
                                                  "start keep::c", "done keep::c#1 failed", "start keep::d",
                                                  "done keep::d#2 ignored"}));
}

TEST(Scheduler, EmptyListReportsOnlyTheCounts) {
    Recorder r;
    // Even with no tests and three threads, both count events are sent and nothing else.
    run_tests(opts_with_threads(3), TestList{}, r.fn());
    EXPECT_EQ(r.events, (std::vector<std::string>{"filtered 0", "planned 0"}));
}

TEST(Scheduler, SerialRunNeverWarnsAboutLongTests) {
    Recorder r;
    std::vector<TestDescAndFn> tests;
    tests.push_back(sleeping("slow", 100ms));
    // SchedulerClock{10ms} sets the long-test threshold. The test sleeps 100 ms, yet the serial
    // run emits no timeout event.
    run_tests(opts_with_threads(1), list_of(std::move(tests)), r.fn(), SchedulerClock{10ms});
    EXPECT_EQ(r.events, (std::vector<std::string>{"filtered 0", "planned 1", "start slow", "done slow#0 ok"}));
}

TEST(Scheduler, SerialFailFastStopsAfterTheFirstFailure) {
    TestOpts opts = opts_with_threads(1);
    // With fail_fast, nothing after the first failure starts: not c, and not the benchmark d,
    // although the plan counted all four.
    opts.fail_fast = true;
    opts.run_benchmarks = true;
    std::vector<TestDescAndFn> tests;
    tests.push_back(passing("a"));
    tests.push_back(failing("b"));
    tests.push_back(passing("c"));
    tests.push_back(boxed_bench("d", [](Bencher&) { return ok(); }));
    Recorder r;
    run_tests(opts, list_of(std::move(tests)), r.fn());
    EXPECT_EQ(r.events, (std::vector<std::string>{"filtered 0", "planned 4", "start a", "done a#0 ok", "start b",
                                                  "done b#1 failed"}));
}

// ---------------------------------------------------------------- concurrent

TEST(Scheduler, ConcurrentRunStartsUpToTheLimitAndCompletesInCompletionOrder) {
    // "first" cannot finish before the scheduler has reported "second" as
    // completed: completion order differs from start order.
    auto second_reported = std::make_shared<std::atomic<bool>>(false);
    std::vector<TestDescAndFn> tests;
    // Spins until the wrapped notify below has passed second's completion on. This forces second
    // to be reported done before first can finish.
    tests.push_back(boxed_test("first", [second_reported] {
        while (!*second_reported) std::this_thread::sleep_for(1ms);
        return ok();
    }));
    tests.push_back(passing("second"));
    tests.push_back(passing("third"));
    Recorder r;
    NotifyFn record = r.fn();
    // Records the event first and only then releases first, so "done second" is already in the log
    // when first finishes.
    NotifyFn notify = [&](TestEvent&& e) {
        const auto* c = std::get_if<CompletedTest>(&e);
        const bool second_done = c != nullptr && c->desc.name.as_slice() == "second";
        record(std::move(e));
        if (second_done) *second_reported = true;
    };
    // Two threads: first and second start together, and third needs a free slot.
    run_tests(opts_with_threads(2), list_of(std::move(tests)), notify);
    // Eight events: two counts, plus a start and a done for each of the three tests.
    ASSERT_EQ(r.events.size(), 8u);
    EXPECT_EQ(r.events[0], "filtered 0");
    EXPECT_EQ(r.events[1], "planned 3");
    EXPECT_EQ(r.events[2], "start first");
    EXPECT_EQ(r.events[3], "start second");
    // With two slots taken, "third" waits for a completion.
    EXPECT_EQ(r.events[4], "done second#1 ok");
    EXPECT_EQ(r.events[5], "start third");
    EXPECT_LT(r.index_of("start third"), r.index_of("done third#2 ok"));
    EXPECT_LT(r.index_of("done second#1 ok"), r.index_of("done first#0 ok"));
}

TEST(Scheduler, ConcurrentRunStartsInListOrderAndNeverPastTheLimit) {
    // Short tests, some ignored and some slower, so that workers and the
    // scheduler both start tests.
    constexpr std::size_t kTests = 300;
    constexpr std::size_t kThreads = 3;
    std::vector<TestDescAndFn> tests;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kTests; ++i) {
        // Zero-padded to three digits, for example "t007", "t042", "t123", so list order and name
        // order agree.
        std::string name = "t" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
        names.push_back(name);
        // Ignored takes precedence. For example, i = 38 satisfies both 38 % 7 == 3 and 38 % 11 ==
        // 5 and is ignored, not sleeping.
        if (i % 7 == 3) {
            tests.push_back(boxed_test(name, [] { return ok(); }, true));
        } else if (i % 11 == 5) {
            tests.push_back(sleeping(name, 1ms));
        } else {
            tests.push_back(passing(name));
        }
    }
    Recorder r;
    run_tests(opts_with_threads(kThreads), list_of(std::move(tests)), r.fn());

    std::vector<std::string> started_order;
    std::vector<int> done(kTests, 0);
    std::size_t running = 0;
    std::size_t most = 0;
    // Replays the log to track how many tests are between start and done; most is the peak, to
    // compare with the thread limit.
    for (const std::string& e : r.events) {
        if (e.rfind("start ", 0) == 0) {
            started_order.push_back(e.substr(6));
            most = std::max(most, ++running);
        } else if (e.rfind("done ", 0) == 0) {
            ASSERT_GT(running, 0u) << e;
            --running;
        }
    }
    for (const CompletedTest& c : r.completed) {
        // at() throws for an id outside 0..kTests-1, and done counts how often each id completed.
        ++done.at(c.id);
        const std::string name(c.desc.name.as_slice());
        EXPECT_LT(r.index_of("start " + name), r.index_of("done " + name + "#" + std::to_string(c.id) + " " +
                                                           result_name(c.result)));
        // Nothing is filtered, so each id equals the list index and id % 7 == 3 picks out exactly
        // the ignored ones.
        EXPECT_EQ(result_name(c.result), c.id % 7 == 3 ? std::string("ignored") : std::string("ok")) << name;
    }
    EXPECT_EQ(started_order, names);
    EXPECT_LE(most, kThreads);
    EXPECT_EQ(std::count(done.begin(), done.end(), 1), static_cast<long>(kTests));
}

TEST(Scheduler, LongTestIsWarnedAboutExactlyOnceBeforeItCompletes) {
    std::vector<TestDescAndFn> tests;
    tests.push_back(sleeping("slow::one", 800ms));
    tests.push_back(sleeping("slow::two", 800ms));
    tests.push_back(passing("quick"));
    Recorder r;
    // Three threads run all tests at once. The 200 ms threshold is passed by both 800 ms sleepers
    // but not by quick.
    run_tests(opts_with_threads(3), list_of(std::move(tests)), r.fn(), SchedulerClock{200ms});
    EXPECT_EQ(r.count_of("timeout slow::one"), 1u);
    EXPECT_EQ(r.count_of("timeout slow::two"), 1u);
    EXPECT_EQ(r.count_of("timeout quick"), 0u);
    // Warnings come in start order, each between its test's start and end.
    EXPECT_LT(r.index_of("timeout slow::one"), r.index_of("timeout slow::two"));
    EXPECT_LT(r.index_of("start slow::one"), r.index_of("timeout slow::one"));
    EXPECT_LT(r.index_of("timeout slow::one"), r.index_of("done slow::one#0 ok"));
    EXPECT_LT(r.index_of("timeout slow::two"), r.index_of("done slow::two#1 ok"));
    // Ten events: two counts, a start and a done for each of three tests, and one timeout for each
    // slow test.
    EXPECT_EQ(r.events.size(), 2u + 3u * 2u + 2u);
}

TEST(Scheduler, ConcurrentFailFastReturnsWithoutWaitingForRunningTests) {
    TestOpts opts = opts_with_threads(2);
    opts.fail_fast = true;
    opts.run_benchmarks = true;
    // Holds the first test on its worker until released, so it is still running when the other
    // test fails.
    Held slow;
    std::vector<TestDescAndFn> tests;
    tests.push_back(slow.test("slow"));
    tests.push_back(failing("fails"));
    tests.push_back(passing("never"));
    tests.push_back(boxed_bench("bench", [](Bencher&) { return ok(); }));
    Recorder r;
    run_tests(opts, list_of(std::move(tests)), r.fn());
    // run_tests has returned while slow is still held, so the run did not join it.
    EXPECT_FALSE(*slow.finished);
    EXPECT_EQ(r.events, (std::vector<std::string>{"filtered 0", "planned 4", "start slow", "start fails",
                                                  "done fails#1 failed"}));
    // The abandoned worker later fails to deliver its record and ends quietly.
    slow.release_and_wait();
}

TEST(Scheduler, CallbackErrorEndsTheRunAtOnce) {
    Held slow;
    std::vector<TestDescAndFn> tests;
    tests.push_back(slow.test("slow"));
    tests.push_back(passing("second"));
    tests.push_back(passing("third"));
    std::vector<std::string> seen;
    NotifyFn notify = [&](TestEvent&& e) {
        if (const auto* st = std::get_if<event::Starting>(&e)) {
            seen.push_back(std::string(st->desc.name.as_slice()));
            // Throws on the second Starting event. The check below expects EPIPE to come out as
            // the BrokenPipe kind.
            if (seen.size() == 2) throw IoError::from_errno(EPIPE);
        }
    };
    try {
        run_tests(opts_with_threads(4), list_of(std::move(tests)), notify);
        // Reached only if run_tests returned normally despite the thrown error.
        ADD_FAILURE() << "the callback's error did not propagate";
    } catch (const IoError& e) {
        EXPECT_EQ(e.kind(), IoError::Kind::BrokenPipe);
    }
    EXPECT_FALSE(*slow.finished);
    // third never starts: the exception ends the run before a third Starting event.
    EXPECT_EQ(seen, (std::vector<std::string>{"slow", "second"}));
    slow.release_and_wait();
}

// ---------------------------------------------------------------- identities and benchmarks

TEST(Scheduler, ShuffledTestsKeepTheirIdsAndBenchmarksRunLastInFilteredOrder) {
    // The list is built twice because the first copy is consumed by run_tests; the second is used
    // to compute the expected order.
    auto make = [] {
        std::vector<TestDescAndFn> tests;
        tests.push_back(boxed_bench("b::1", [](Bencher&) { return ok(); }));
        for (int i = 0; i < 6; ++i) tests.push_back(passing("t::" + std::to_string(i)));
        tests.push_back(boxed_bench("b::2", [](Bencher&) { return ok(); }));
        tests.push_back(passing("t::6"));
        return tests;
    };
    TestOpts opts = opts_with_threads(1);
    opts.run_benchmarks = true;
    opts.shuffle_seed = 12345;
    Recorder r;
    run_tests(opts, list_of(make()), r.fn());

    // The expected test order: the same shuffle applied to the filtered
    // tests, each paired with its identity from before shuffling.
    std::vector<std::pair<TestId, TestDescAndFn>> expected;
    // Ids count benchmarks too: b::1 is 0, t::0 to t::5 are 1 to 6, b::2 is 7, and t::6 is 8.
    TestId id = 0;
    for (TestDescAndFn& t : make()) {
        // Applies the body's padding so the names match the aligned names the scheduler reports.
        t.desc.name = std::move(t.desc.name).with_padding(t.body.padding());
        if (t.body.is_bench()) {
            ++id;
        } else {
            expected.emplace_back(id++, std::move(t));
        }
    }
    // Only the non-benchmark entries are shuffled, with the same seed the run used.
    shuffle_tests(12345, expected);
    std::vector<std::string> want = {"filtered 0", "planned 9 seed 12345"};
    for (auto& [tid, t] : expected) {
        want.push_back("start " + std::string(t.desc.name.as_slice()));
        want.push_back("done " + std::string(t.desc.name.as_slice()) + "#" + std::to_string(tid) + " ok");
    }
    // Benchmarks come after every test, in list order, keeping their pre-shuffle ids 0 and 7.
    want.insert(want.end(), {"start b::1", "done b::1#0 bench", "start b::2", "done b::2#7 bench"});
    EXPECT_EQ(r.events, want);

    // Names are aligned: benchmarks padded on the right, tests not.
    for (const TestDesc& d : r.started) {
        EXPECT_EQ(d.name.form(), TestName::Form::Aligned);
        // A "b:" prefix identifies the benchmarks in this list; only they are expected to be
        // padded on the right.
        EXPECT_EQ(d.name.padding(),
                  d.name.as_slice().substr(0, 2) == "b:" ? NamePadding::PadRight : NamePadding::Unpadded);
    }
}

TEST(Scheduler, BenchOnlyRunIgnoresTestsAndWithoutBenchBenchmarksRunOnceAsTests) {
    auto make = [](std::shared_ptr<std::atomic<int>> iterations) {
        std::vector<TestDescAndFn> tests;
        tests.push_back(passing("a"));
        tests.push_back(boxed_bench("b", [iterations](Bencher& bencher) {
            // Counts iterations through the shared counter, to tell benchmark mode (many) from
            // single mode (once).
            bencher.iter([&] { ++*iterations; });
            return ok();
        }));
        return tests;
    };
    {
        TestOpts opts = opts_with_threads(2);
        opts.run_benchmarks = true;
        // With tests disabled and benchmarks on, a is reported ignored while b runs as a
        // benchmark.
        opts.tests_enabled = false;
        auto iterations = std::make_shared<std::atomic<int>>(0);
        Recorder r;
        run_tests(opts, list_of(make(iterations)), r.fn());
        EXPECT_EQ(r.events, (std::vector<std::string>{"filtered 0", "planned 2", "start a", "done a#0 ignored",
                                                      "start b", "done b#1 bench"}));
        EXPECT_GT(iterations->load(), 1);
    }
    {
        auto iterations = std::make_shared<std::atomic<int>>(0);
        Recorder r;
        // Default options: b is run as an ordinary test and reported "ok" rather than "bench".
        run_tests(opts_with_threads(2), list_of(make(iterations)), r.fn());
        EXPECT_EQ(r.count_of("done b#1 ok"), 1u);
        EXPECT_EQ(iterations->load(), 1);  // single mode: once
    }
}

// ---------------------------------------------------------------- join

TEST(RunningTestJoin, ExceptionAfterReportingSuccessFailsTheTest) {
    rt::install_stream_routing();
    auto buf = std::make_shared<rt::CaptureBuffer>();
    // Runs in its own thread, so the spawn hook and capture buffer apply only there and end with
    // the thread.
    std::thread([buf] {
        // Workers inherit this buffer, so the late exception's report is
        // recorded rather than printed.
        rt::register_capture_spawn_hook();
        rt::set_output_capture(buf);
        // Only a Passed record becomes FailedWithMessage after a late exception; Failed and
        // Ignored records keep their result.
        const struct {
            TestResult reported;
            bool throws;
            TestResult expected;
        } cases[] = {
            {result::Passed{}, true, result::FailedWithMessage{"panicked after reporting success"}},
            {result::Failed{}, true, result::Failed{}},
            {result::Ignored{}, true, result::Ignored{}},
            {result::Passed{}, false, result::Passed{}},
        };
        for (const auto& c : cases) {
            std::function<void()> task = [throws = c.throws] {
                if (throws) throw 7;
            };
            rt::JoinHandle h;
            // spawn_named is expected to return 0 when the thread is created.
            ASSERT_EQ(rt::spawn_named("late", task, h), 0);
            CompletedTest rec;
            rec.result = c.reported;
            // A temporary RunningTest takes the handle; join waits for the thread and may rewrite
            // rec.result.
            RunningTest{std::move(h)}.join(rec);
            EXPECT_TRUE(rec.result == c.expected) << result_name(c.reported) << " throws=" << c.throws;
        }
        CompletedTest rec;
        RunningTest{}.join(rec);  // no handle: nothing to do
        EXPECT_TRUE(rec.result == TestResult{result::Passed{}});
        // Clears the capture before the thread ends.
        rt::set_output_capture(nullptr);
    }).join();
}

// ---------------------------------------------------------------- one test

namespace {

// Uses a fresh channel and fixed id 3. The record is received first and the worker joined after.
// No handle means no worker thread was left to join.
CompletedTest run_one(const TestOpts& opts, TestDescAndFn t, bool* had_handle = nullptr) {
    auto ch = std::make_shared<rt::Channel<CompletedTest>>();
    std::optional<rt::JoinHandle> h = run_test(opts, false, 3, std::move(t), ch);
    if (had_handle) *had_handle = h.has_value();
    CompletedTest c = ch->recv();
    if (h) h->join();
    return c;
}

}  // namespace

TEST(RunTest, IgnoredTestCompletesAtOnceWithoutRunning) {
    bool ran = false;
    bool had_handle = true;
    // Ignored: the body never runs, no worker handle is returned, and the record carries id 3, no
    // time and no output.
    CompletedTest c = run_one(TestOpts{}, boxed_test("ign", [&] { ran = true; return ok(); }, true), &had_handle);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(had_handle);
    EXPECT_TRUE(c.result == TestResult{result::Ignored{}});
    EXPECT_EQ(c.id, 3u);
    EXPECT_FALSE(c.exec_time.has_value());
    EXPECT_EQ(c.captured_output, "");
}

TEST(RunTest, WorkerIsNamedAfterTheTestAndCapturesItsOutput) {
    rt::install_stream_routing();
    auto name = std::make_shared<std::string>();
    bool had_handle = false;
    CompletedTest c = run_one(TestOpts{}, boxed_test("mod::hello", [name] {
        *name = rt::current_thread_name();
        std::cout << "hello";
        return ok();
    }), &had_handle);
    EXPECT_TRUE(had_handle);
    EXPECT_EQ(*name, "mod::hello");
    EXPECT_TRUE(c.result == TestResult{result::Passed{}});
    EXPECT_EQ(c.captured_output, "hello");
    // TestOpts{} has no time options, so exec_time stays empty even for a test that ran.
    EXPECT_FALSE(c.exec_time.has_value());  // no time options, no time
}

TEST(RunTest, NocaptureLeavesTheRecordEmpty) {
    rt::install_stream_routing();
    TestOpts opts;
    // With nocapture, output is not collected, so the record's output stays empty.
    opts.nocapture = true;
    CompletedTest c = run_one(opts, boxed_test("quiet", [] {
        std::clog << "";  // reaches the real stream, not the record
        return ok();
    }));
    EXPECT_EQ(c.captured_output, "");
}

TEST(RunTest, PanicReportEndsTheOutputAndDecidesTheResult) {
    rt::install_stream_routing();
    TestDescAndFn t = boxed_test("boom", [] {
        std::cout << "before\n";
        zevatest::panic("went wrong", detail::Location{"t.cpp", 3, 4});
        // Never reached, since panic throws; it only gives the lambda its return type.
        return ok();
    });
    CompletedTest c = run_one(TestOpts{}, std::move(t));
    EXPECT_TRUE(c.result == TestResult{result::Failed{}});
    // The panic report is appended after the text printed before it, and the result is plain
    // Failed.
    EXPECT_EQ(c.captured_output, "before\nthread 'boom' panicked at t.cpp:3:4:\nwent wrong\n");

    TestDescAndFn expected = boxed_test("boom", []() -> Outcome { throw std::runtime_error("big boom here"); });
    // The thrown message "big boom here" contains "boom", so an expected panic counts as a pass.
    expected.desc.should_panic = ShouldPanic::containing("boom");
    EXPECT_TRUE(run_one(TestOpts{}, std::move(expected)).result == TestResult{result::Passed{}});

    // A returned error counts as a panic for a should-panic test, and its
    // message is left in the output.
    TestDescAndFn returned = boxed_test("ret", [] { return fail("why"); });
    returned.desc.should_panic = ShouldPanic::any();
    CompletedTest r = run_one(TestOpts{}, std::move(returned));
    EXPECT_TRUE(r.result == TestResult{result::Passed{}});
    // The returned error is written as "Error: why" to the test's output and still counts as the
    // expected panic.
    EXPECT_EQ(r.captured_output, "Error: why\n");
}

TEST(RunTest, TimeIsMeasuredOnlyWithTimeOptions) {
    TestOpts opts;
    opts.time_options = TestTimeOptions{};
    CompletedTest c = run_one(opts, sleeping("timed", 20ms));
    ASSERT_TRUE(c.exec_time.has_value());
    // At least the 20 ms slept; the 5 s bound only rejects absurd values on a slow machine.
    EXPECT_GE(c.exec_time->d, 20ms);
    EXPECT_LT(c.exec_time->d, 5s);
}

TEST(RunTest, ThreadsStartedByTheBodyWriteIntoTheTestsOutput) {
    rt::install_stream_routing();
    CompletedTest c;
    std::thread([&] {
        // As the harness's main thread: marked, so workers and the threads
        // their bodies start are marked too.
        rt::register_capture_spawn_hook();
        c = run_one(TestOpts{}, boxed_test("spawner", [] {
            std::cout << "body\n";
            // Written from a plain std::thread started by the body; it still lands in the test's
            // output after "body".
            std::thread([] { std::cerr << "from a std::thread\n"; }).join();
            return ok();
        }));
    }).join();
    EXPECT_EQ(c.captured_output, "body\nfrom a std::thread\n");
}

TEST(RunTest, CancelledWorkerStillDeliversARecord) {
    // The worker thread exits without returning an Outcome, yet a Failed record still reaches the
    // channel.
    CompletedTest c = run_one(TestOpts{}, boxed_test("cancelled", []() -> Outcome { pthread_exit(nullptr); }));
    EXPECT_TRUE(c.result == TestResult{result::Failed{}});
}

TEST(RunTestDeathTest, NoThreadAvailableRunsTheTestOnTheCallingThread) {
    // The threadsafe style re-executes the test binary for the child, so the stack-size setting
    // affects only that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rt::set_worker_stack_size(1125899906842624);  // no thread can get 1 PiB of stack
            auto caller = std::this_thread::get_id();
            auto ran_on = std::make_shared<std::thread::id>();
            bool had_handle = true;
            CompletedTest c = run_one(TestOpts{}, boxed_test("inline", [ran_on] {
                *ran_on = std::this_thread::get_id();
                return ok();
            }), &had_handle);
            std::_Exit(!had_handle && *ran_on == caller && c.result == TestResult{result::Passed{}} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An empty Outcome folds to no payload, and fail("returned") folds to the text payload "returned".
TEST(FoldErr, ErrorsBecomeTextPayloads) {
    EXPECT_FALSE(fold_err(Outcome()).has_value());
    std::optional<PanicPayload> e = fold_err(fail("returned"));
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(std::holds_alternative<std::string>(*e));
    EXPECT_EQ(std::get<std::string>(*e), "returned");
    // A panic keeps its payload on the way to classification: a non-text
    // one is still non-text there.
    rt::install_stream_routing();
    TestDescAndFn t = boxed_test("value", []() -> Outcome { throw 42; });
    // The body throws an int, so the "x" substring check cannot apply, and the test fails with a
    // message naming the type.
    t.desc.should_panic = ShouldPanic::containing("x");
    CompletedTest kept = run_one(TestOpts{}, std::move(t));
    const auto* failed_with = std::get_if<result::FailedWithMessage>(&kept.result);
    ASSERT_TRUE(failed_with != nullptr);
    // rfind(..., 0) == 0 is a prefix check: the message must start with this text.
    EXPECT_EQ(failed_with->message.rfind("expected panic with string value,\n found non-string value: `" +
                                            type_id_debug(typeid(int).name()) + "`",
                                        0),
              0u)
        << failed_with->message;
}

// ---------------------------------------------------------------- volume

TEST(Scheduler, TenThousandTrivialTestsAllComplete) {
    constexpr std::size_t kTests = 10000;
    std::vector<TestDescAndFn> tests;
    tests.reserve(kTests);
    // Names t0 to t9999, all passing, run on four threads to check that none is lost or reported
    // twice.
    for (std::size_t i = 0; i < kTests; ++i) tests.push_back(passing("t" + std::to_string(i)));
    std::vector<int> seen(kTests, 0);
    std::size_t passed = 0;
    NotifyFn notify = [&](TestEvent&& e) {
        const auto* c = std::get_if<CompletedTest>(&e);
        if (c == nullptr) return;
        ++seen.at(c->id);
        passed += c->result == TestResult{result::Passed{}};
    };
    const auto t0 = std::chrono::steady_clock::now();
    run_tests(opts_with_threads(4), list_of(std::move(tests)), notify);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(passed, kTests);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(kTests));
    // Integer microseconds per test, recorded as a test property rather than asserted, so timing
    // cannot fail the test.
    RecordProperty("microseconds_per_test", static_cast<int>(us / static_cast<long>(kTests)));
}

// ---------------------------------------------------------------- plans

// The monitor restarts a run from the rest of its plan: run_plan runs
// exactly the entries it is given, in their order, with their identities,
// and announces nothing about the run as a whole.
TEST(Scheduler, RunPlanRunsTheGivenPartOfAPlanInItsOrder) {
    // Checked with one thread and with three, since run_plan may take a serial or a concurrent
    // path.
    for (std::size_t threads : {1u, 3u}) {
        TestOpts opts = opts_with_threads(threads);
        opts.shuffle_seed = 7;
        opts.shuffle_enabled = true;
        std::vector<TestDescAndFn> tests;
        for (const char* n : {"t::a", "t::b", "t::c", "t::d", "t::e"}) tests.push_back(passing(n));
        RunPlan plan = plan_run(opts, list_of(std::move(tests)));
        ASSERT_EQ(plan.total(), 5u);
        ASSERT_EQ(plan.shuffle_seed, std::optional<std::uint64_t>(7));
        // Removes the second entry, then the entry now third (fourth originally), leaving three of
        // the five shuffled entries.
        plan.tests.erase(plan.tests.begin() + 1);
        plan.tests.erase(plan.tests.begin() + 2);
        std::vector<std::string> expected_starts;
        for (const auto& [id, t] : plan.tests) expected_starts.push_back("start " + std::string(t.desc.name.as_slice()));
        std::vector<TestId> ids;
        for (const auto& e : plan.tests) ids.push_back(e.first);

        Recorder r;
        run_plan(opts, std::move(plan), r.fn());
        std::vector<std::string> starts;
        for (const auto& e : r.events) {
            // run_plan sends only start and done events, with no filtered or planned counts.
            ASSERT_TRUE(e.rfind("start ", 0) == 0 || e.rfind("done ", 0) == 0) << e;
            if (e.rfind("start ", 0) == 0) starts.push_back(e);
        }
        EXPECT_EQ(starts, expected_starts);
        std::vector<TestId> done;
        for (const auto& c : r.completed) done.push_back(c.id);
        // Sorted because with three threads completion order can differ from start order.
        std::sort(done.begin(), done.end());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(done, ids);
    }
}

// A caller that batches events is told when the scheduler starts waiting
// for a test, after everything it was told before.
TEST(Scheduler, OnIdleIsCalledWhileATestRuns) {
    for (std::size_t threads : {1u, 2u}) {
        std::vector<TestDescAndFn> tests;
        tests.push_back(sleeping("slow", 50ms));
        Recorder r;
        std::vector<std::size_t> seen_at_idle;
        SchedulerClock clock;
        // idle_after 1 ms is well inside the 50 ms sleep, so the scheduler is waiting when on_idle
        // fires.
        clock.idle_after = 1ms;
        clock.on_idle = [&] { seen_at_idle.push_back(r.events.size()); };
        run_tests(opts_with_threads(threads), list_of(std::move(tests)), r.fn(), clock);
        ASSERT_FALSE(seen_at_idle.empty()) << threads;
        // The first idle call sees three events (filtered, planned, start slow), which is index 2
        // plus 1.
        EXPECT_EQ(seen_at_idle.front(), r.index_of("start slow") + 1) << threads;
    }
}
