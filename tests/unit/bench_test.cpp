// Benchmarks: the result rules of benchmark(), run_once, the sampling behind
// Bencher::iter, and the text forms of measurements.
#include "benchmark/measure.hpp"
#include "model/bench_text.hpp"
#include "rt/capture.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <pthread.h>
#include <thread>

using namespace zevatest;

namespace {

TestDesc bench_desc() {
    TestDesc d;
    d.name = TestName::static_name("b::one");
    d.source_path = "benches/b.cpp";
    d.start_line = 4;
    d.start_col = 1;
    return d;
}

// Runs `body` through benchmark() on a fresh thread (benchmark() sets and
// clears the calling thread's capture buffer) and returns its record.
CompletedTest run_bench(BoxedBenchFn body, bool nocapture = false) {
    rt::install_stream_routing();
    auto ch = std::make_shared<rt::Channel<CompletedTest>>();
    std::thread([&] {
        TestFn fn = TestFn::make_boxed_bench(std::move(body));
        benchmark(9, bench_desc(), ch, nocapture, fn);
    }).join();
    auto c = ch->recv_timeout(std::chrono::seconds(0));
    EXPECT_TRUE(c.has_value());
    return c ? std::move(*c) : CompletedTest{};
}

Summary summary_with_median(double median) {
    Summary s;
    s.median = median;
    return s;
}

}  // namespace

TEST(FmtThousandsSep, GroupsAndDecimals) {
    const struct {
        double n;
        const char* text;
    } cases[] = {
        {5.0, "5.00"},
        {0.0, "0.00"},
        {999.5, "999.50"},
        {1005.5, "1,005.50"},
        {1234567.891, "1,234,567.89"},
        {1000000.0, "1,000,000.00"},
        {1000000005.25, "1,000,000,005.25"},
        {1e12, "1000,000,000,000.00"},  // leading digits beyond 10^9 share the first group
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_thousands_sep(c.n, ','), c.text) << c.n;
    EXPECT_EQ(fmt_thousands_sep(1234567.0, '_'), "1_234_567.00");
}

TEST(FmtBenchSamples, MedianPaddedDeviationAndThroughput) {
    BenchMeasurement m;
    m.ns_iter_summary.median = 1234.5;
    m.ns_iter_summary.min = 1200;
    m.ns_iter_summary.max = 1300;
    EXPECT_EQ(fmt_bench_samples(m), "      1,234.50 ns/iter (+/- 100.00)");
    m.mb_per_second = 250;
    EXPECT_EQ(fmt_bench_samples(m), "      1,234.50 ns/iter (+/- 100.00) = 250 MB/s");
    // A median wider than the field is not cut.
    m.ns_iter_summary.median = 123456789012.0;
    m.mb_per_second = 0;
    EXPECT_EQ(fmt_bench_samples(m).substr(0, 20), "123,456,789,012.00 n");
}

TEST(Benchmark, BodyThatNeverIteratesGivesASingleZeroSample) {
    CompletedTest c = run_bench([](Bencher&) { return ok(); });
    const auto* bench = std::get_if<result::Benchmarked>(&c.result);
    ASSERT_TRUE(bench != nullptr);
    const Summary& s = bench->measurement.ns_iter_summary;
    // One sample of 0 (some percentages of it are NaN, so compare fields).
    EXPECT_EQ(s.sum, 0.0);
    EXPECT_EQ(s.min, 0.0);
    EXPECT_EQ(s.max, 0.0);
    EXPECT_EQ(s.median, 0.0);
    EXPECT_EQ(s.var, 0.0);
    EXPECT_EQ(bench->measurement.mb_per_second, 0u);
    EXPECT_EQ(c.id, 9u);
    EXPECT_EQ(c.desc.name.as_slice(), "b::one");
    EXPECT_FALSE(c.exec_time.has_value());
}

TEST(Benchmark, ThroughputFromBytesAndTheMedianFlooredAtOneNanosecond) {
    const struct {
        std::uint64_t bytes;
        double median;
        std::size_t mb_s;
    } cases[] = {
        {1024, 512.0, 2000},
        {1024, 0.4, 1024000},  // below 1 ns counts as 1 ns
        {1024, std::numeric_limits<double>::quiet_NaN(), 1024000},
        {1024, -3.0, 1024000},
        {0, 512.0, 0},
        {1000, 3.9, 333333},  // the fraction of the median is dropped
    };
    for (const auto& tc : cases) {
        CompletedTest c = run_bench([&](Bencher& b) {
            b.bytes = tc.bytes;
            b.summary = summary_with_median(tc.median);
            return ok();
        });
        const auto* bench = std::get_if<result::Benchmarked>(&c.result);
        ASSERT_TRUE(bench != nullptr) << tc.median;
        EXPECT_EQ(bench->measurement.mb_per_second, tc.mb_s) << tc.bytes << " bytes, median " << tc.median;
    }
}

TEST(Benchmark, PanicOrReturnedErrorFailsWithoutMessageAndKeepsTheOutput) {
    CompletedTest panicked = run_bench([](Bencher& b) -> Outcome {
        b.summary = summary_with_median(5);
        std::cout << "before\n";
        zevatest::panic("bench broke", detail::Location{"benches/b.cpp", 10, 9});
    });
    EXPECT_TRUE(panicked.result == TestResult{result::Failed{}});
    EXPECT_EQ(panicked.captured_output, "before\nthread '<unnamed>' panicked at benches/b.cpp:10:9:\nbench broke\n");

    CompletedTest thrown = run_bench([](Bencher&) -> Outcome { throw std::runtime_error("from the library"); });
    EXPECT_TRUE(thrown.result == TestResult{result::Failed{}});
    EXPECT_EQ(thrown.captured_output,
              "thread '<unnamed>' panicked at benches/b.cpp:4:1:\nunexpected exception std::runtime_error: from the library\n");

    CompletedTest errored = run_bench([](Bencher&) { return fail("bad input"); });
    EXPECT_TRUE(errored.result == TestResult{result::Failed{}});
    EXPECT_EQ(errored.captured_output, "Error: bad input\n");
}

TEST(Benchmark, CancelledBodyStillDeliversAFailedRecord) {
    // The thread unwinds on afterwards; the scheduler must not wait for a
    // record that never comes.
    CompletedTest c = run_bench([](Bencher&) -> Outcome {
        std::cout << "before";
        pthread_exit(nullptr);
    });
    EXPECT_TRUE(c.result == TestResult{result::Failed{}});
    EXPECT_EQ(c.captured_output, "before");
}

TEST(Benchmark, NocaptureLeavesTheRecordsOutputEmpty) {
    CompletedTest c = run_bench([](Bencher&) { return ok(); }, true);
    EXPECT_EQ(c.captured_output, "");
    // With capture the calling thread stops capturing afterwards.
    std::thread([] {
        rt::install_stream_routing();
        auto ch = std::make_shared<rt::Channel<CompletedTest>>();
        TestFn fn = TestFn::make_boxed_bench([](Bencher&) { return ok(); });
        benchmark(0, bench_desc(), ch, false, fn);
        EXPECT_EQ(rt::current_output_capture(), nullptr);
    }).join();
}

TEST(Benchmark, IterMeasuresWithinTheBudget) {
    const auto t0 = std::chrono::steady_clock::now();
    CompletedTest c = run_bench([](Bencher& b) {
        b.iter([] {
            double x = 1.0;
            for (int i = 0; i < 100; ++i) x = std::sqrt(black_box(x) + i);
            return x;
        });
        return ok();
    });
    const auto took = std::chrono::steady_clock::now() - t0;
    const auto* bench = std::get_if<result::Benchmarked>(&c.result);
    ASSERT_TRUE(bench != nullptr);
    const Summary& s = bench->measurement.ns_iter_summary;
    const double samples = std::round(s.sum / s.mean);
    // At least 20 samples, unless the 150 ms budget ran out first (a busy
    // machine slows every batch down).
    if (took < std::chrono::milliseconds(150)) {
        EXPECT_GE(samples, 20.0);
    }
    EXPECT_GE(samples, 1.0);
    EXPECT_LE(samples, 100.0);
    EXPECT_GT(s.min, 0.0);
    EXPECT_LE(s.min, s.median);
    EXPECT_LE(s.median, s.max);
    EXPECT_LT(took, std::chrono::seconds(2));  // about 150 ms of hard budget
}

TEST(RunOnce, CallsTheBodyOnceInSingleMode) {
    int calls = 0;
    int iterations = 0;
    TestFn body = TestFn::make_boxed_bench([&](Bencher& b) {
        ++calls;
        EXPECT_EQ(b.mode, BenchMode::Single);
        b.iter([&] { ++iterations; });
        return ok();
    });
    EXPECT_TRUE(run_once(body).is_ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(iterations, 1);

    TestFn failing = TestFn::make_boxed_bench([](Bencher&) { return fail("nope"); });
    Outcome o = run_once(failing);
    EXPECT_FALSE(o.is_ok());
    EXPECT_EQ(o.message(), "nope");

    static std::size_t row_seen = 0;
    TestFn plain = TestFn::make_static_bench([](Bencher& b) {
        EXPECT_EQ(b.mode, BenchMode::Single);
        return b.bytes == 0 ? ok() : fail("a fresh Bencher");
    });
    EXPECT_TRUE(run_once(plain).is_ok());

    // A table row's body gets its row.
    TestFn row = TestFn::make_row_bench(
        [](Bencher& b, std::size_t i) {
            EXPECT_EQ(b.mode, BenchMode::Single);
            row_seen = i;
            return ok();
        },
        5);
    EXPECT_TRUE(run_once(row).is_ok());
    EXPECT_EQ(row_seen, 5u);
}

// Drives the sampler with synthetic timings: `ns_per_iter(i)` is the cost
// of one iteration in the i-th batch after calibration (warm-up batches
// included). Returns the samples kept and their summary.
template <class F>
std::pair<std::size_t, Summary> drive_sampler(F ns_per_iter, double calibration_ns_per_iter = 10.0) {
    detail::BenchNotes notes;
    detail::Sampler s(notes, detail::SamplingPlan{});
    std::uint64_t batch = s.first_batch();
    const auto feed = [&](std::uint64_t n, double per_iter) {
        const auto ns = static_cast<std::uint64_t>(static_cast<double>(n) * per_iter);
        return s.record(n, ns, ns, ns);
    };
    // Calibration: the batch grows until one batch lasts about 1 ms.
    int guard = 0;
    std::uint64_t last = 0;
    while (batch != last && ++guard < 100) {
        last = batch;
        batch = feed(batch, calibration_ns_per_iter);
    }
    EXPECT_GE(static_cast<double>(batch) * calibration_ns_per_iter, 1e6) << "calibration stopped early";
    std::size_t calls = 0;
    while (batch != 0 && calls < 1000) {
        const std::uint64_t same = batch;
        batch = feed(batch, ns_per_iter(calls));
        ++calls;
        if (batch != 0) {
            EXPECT_EQ(batch, same) << "batch size changed while sampling";
        }
    }
    EXPECT_EQ(notes.samples.size(), notes.iters.size());
    EXPECT_EQ(notes.samples.size(), notes.cpu_samples.size());
    return {notes.samples.size(), s.finish()};
}

TEST(Sampler, StableTimingsStopAtTheMinimumSampleCount) {
    auto [samples, summary] = drive_sampler([](std::size_t) { return 10.0; });
    EXPECT_EQ(samples, 20u);
    EXPECT_DOUBLE_EQ(summary.median, 10.0);
    EXPECT_DOUBLE_EQ(summary.sum / summary.mean, 20.0);  // calibration batches are not kept
}

TEST(Sampler, NoisyTimingsRunToTheSampleLimit) {
    const double cost[] = {10.0, 12.0, 14.0};
    auto [samples, summary] = drive_sampler([&](std::size_t i) { return cost[i % 3]; });
    EXPECT_EQ(samples, 100u);
    EXPECT_DOUBLE_EQ(summary.min, 10.0);
    EXPECT_DOUBLE_EQ(summary.max, 14.0);
}

TEST(Sampler, SlowCodeIsSampledOnceWhenCalibrationUsesTheBudget) {
    detail::BenchNotes notes;
    detail::Sampler s(notes, detail::SamplingPlan{});
    std::this_thread::sleep_for(std::chrono::milliseconds(160));  // as if the first batch ran that long
    EXPECT_EQ(s.record(1, 160'000'000, 160'000'000, 160'000'000), 0u);
    const Summary sum = s.finish();
    EXPECT_DOUBLE_EQ(sum.median, 160'000'000.0);
}

TEST(Sampler, WarmUpBatchesAreNotKept) {
    // Calibration ends after about 1.1 ms; the next three 1 ms batches, 10 %
    // slower, fall in the 5 ms warm-up and must not reach the samples.
    auto [samples, summary] = drive_sampler([](std::size_t i) { return i < 3 ? 11.0 : 10.0; });
    EXPECT_EQ(samples, 20u);
    EXPECT_DOUBLE_EQ(summary.max, 10.0);
}

TEST(SamplingPlan, MinimumTimeStretchesBatchesAndBudget) {
    const detail::SamplingPlan d = detail::SamplingPlan::for_min_time(0);
    EXPECT_EQ(d.min_measured_ns, 20'000'000u);
    EXPECT_EQ(d.batch_ns, 1'000'000u);
    EXPECT_EQ(d.max_total_ns, 150'000'000u);
    const detail::SamplingPlan p = detail::SamplingPlan::for_min_time(1.0);
    EXPECT_EQ(p.min_measured_ns, 1'000'000'000u);
    EXPECT_EQ(p.batch_ns, 50'000'000u);
    EXPECT_EQ(p.max_total_ns, 2'100'000'000u);
}

TEST(Bencher, MinTimeIsMeasuredAtLeast) {
    detail::BenchNotes notes;
    Bencher b;
    b.notes = &notes;
    b.min_time = 0.25;
    b.iter([] {
        double x = 1.0;
        for (int i = 0; i < 50; ++i) x = std::sqrt(black_box(x) + i);
        return x;
    });
    double measured = 0;
    for (std::size_t i = 0; i < notes.samples.size(); ++i) measured += notes.samples[i] * static_cast<double>(notes.iters[i]);
    // Enough time measured, unless the 100-sample cap came first; the
    // default plan would stop near 20 ms.
    EXPECT_TRUE(measured >= 0.25e9 || notes.samples.size() == 100) << measured;
    EXPECT_GT(measured, 0.1e9);
    EXPECT_GT(notes.calls, 0u);
    EXPECT_GT(notes.cpu_samples.front(), 0.0);
}

// A callable that counts its calls in itself; `Pad` bytes make it larger
// than what a batch moves to its own frame.
template <std::size_t Pad>
struct CountingBody {
    std::uint64_t calls = 0;
    char pad[Pad] = {};
    std::uint64_t operator()() { return ++calls + static_cast<std::uint64_t>(pad[0]); }
};

TEST(Bencher, StateInTheCallableLastsAcrossBatches) {
    // Each batch may run on a copy of the callable: what the calls did to
    // it must be back in the caller's object when iter returns, small or
    // large, every call counted once.
    const auto check = [](auto body) {
        detail::BenchNotes notes;
        Bencher b;
        b.notes = &notes;
        b.iter(body);
        EXPECT_GT(notes.iters.size(), 1u);
        EXPECT_EQ(body.calls, notes.calls);
    };
    check(CountingBody<1>{});
    check(CountingBody<256>{});
}

namespace {

// Spins on the clock for `ns`: a body of known length.
void spin_for(std::int64_t ns) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns);
    while (std::chrono::steady_clock::now() < until) {
    }
}

}  // namespace

TEST(IterWithSetup, SetupTimeIsLeftOut) {
    // A set-up of 300 us before a body of 10 us: the median is the body's,
    // within +25 % (a preempted spin runs long; the set-up would add 3000 %).
    int setups = 0;
    CompletedTest c = run_bench([&](Bencher& b) {
        b.iter_with_setup(
            [&] {
                ++setups;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            },
            [] { spin_for(10'000); });
        return ok();
    });
    const auto* bench = std::get_if<result::Benchmarked>(&c.result);
    ASSERT_TRUE(bench != nullptr);
    EXPECT_GE(bench->measurement.ns_iter_summary.median, 10'000.0);
    EXPECT_LE(bench->measurement.ns_iter_summary.median, 12'500.0);
    EXPECT_GT(setups, 20);
}

TEST(IterWithSetup, ClockCostIsTakenOffEachCallAndNeverBelowZero) {
    // The run reports per call the clock's own cost plus a known body time,
    // so the correction is checked without timing anything real.
    const std::uint64_t overhead = detail::clock_pair_overhead_ns();
    ASSERT_GT(overhead, 0u);
    struct Case {
        std::uint64_t reported_per_call;
        double expected_median;
    };
    for (const Case& c : {Case{overhead + 7, 7.0}, Case{overhead, 0.0}, Case{overhead / 2, 0.0}}) {
        detail::BenchNotes notes;
        Bencher b;
        b.notes = &notes;
        std::uint64_t per_call = c.reported_per_call;
        detail::measure_timed(
            b, [](void* p, std::uint64_t n) { return n * *static_cast<std::uint64_t*>(p); }, &per_call);
        ASSERT_TRUE(b.summary.has_value());
        EXPECT_DOUBLE_EQ(b.summary->median, c.expected_median) << c.reported_per_call << " with overhead " << overhead;
        EXPECT_DOUBLE_EQ(b.summary->max, c.expected_median);
    }
}

TEST(IterWithSetup, TheSetupValueReachesTheBodyAndSingleModeCallsEachOnce) {
    std::vector<std::size_t> sizes;
    BoxedBenchFn body = [&](Bencher& b) {
        int n = 0;
        b.iter_with_setup([&] { return std::vector<int>(static_cast<std::size_t>(++n % 5 + 1), 7); },
                          [&](std::vector<int>&& v) { sizes.push_back(v.size()); });
        return ok();
    };
    TestFn once = TestFn::make_boxed_bench(body);
    EXPECT_TRUE(run_once(once).is_ok());
    EXPECT_EQ(sizes, std::vector<std::size_t>{2});
    sizes.clear();
    CompletedTest c = run_bench(body);
    ASSERT_TRUE(std::holds_alternative<result::Benchmarked>(c.result));
    // Each call got the value of its own set-up: 2, 3, 4, 5, 1, 2, ...
    ASSERT_GT(sizes.size(), 20u);
    for (std::size_t i = 0; i < sizes.size(); ++i) ASSERT_EQ(sizes[i], (i + 1) % 5 + 1) << i;
}

TEST(BencherCounters, LastValueWinsAndNoNotesIgnoresThem) {
    detail::BenchNotes notes;
    Bencher b;
    b.notes = &notes;
    b.counter("hits", 1);
    b.counter(std::string("misses"), 2, Counter::PerSecond);
    b.counter("hits", 5, Counter::PerIteration);
    b.label(std::string("a"));
    b.label("b");
    ASSERT_EQ(notes.counters.size(), 2u);
    EXPECT_EQ(notes.counters[0].name, "hits");
    EXPECT_EQ(notes.counters[0].value, 5);
    EXPECT_EQ(notes.counters[0].kind, Counter::PerIteration);
    EXPECT_EQ(notes.counters[1].name, "misses");
    EXPECT_EQ(notes.label, "b");
    Bencher plain;  // no notes: nothing to keep, nothing breaks
    plain.counter("x", 1);
    plain.label("y");
}
