// Benchmarks: the result rules of benchmark(), run_once, the sampling behind
// Bencher::iter, and the text forms of measurements.
#include "lib/bench.hpp"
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
    m.mib_per_second = 250;
    EXPECT_EQ(fmt_bench_samples(m), "      1,234.50 ns/iter (+/- 100.00) = 250 MB/s");
    // A median wider than the field is not cut.
    m.ns_iter_summary.median = 123456789012.0;
    m.mib_per_second = 0;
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
    EXPECT_EQ(bench->measurement.mib_per_second, 0u);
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
        EXPECT_EQ(bench->measurement.mib_per_second, tc.mb_s) << tc.bytes << " bytes, median " << tc.median;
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
    EXPECT_EQ(thrown.captured_output, "thread '<unnamed>' panicked at benches/b.cpp:4:1:\nfrom the library\n");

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
// of one iteration in the i-th batch after calibration.
template <class F>
std::pair<std::size_t, Summary> drive_sampler(F ns_per_iter, double calibration_ns_per_iter = 10.0) {
    detail::Sampler s;
    std::uint64_t batch = s.first_batch();
    // Calibration: the batch grows until one batch lasts about 1 ms.
    int guard = 0;
    std::uint64_t last = 0;
    while (batch != last && ++guard < 100) {
        last = batch;
        batch = s.record(batch, static_cast<std::uint64_t>(static_cast<double>(batch) * calibration_ns_per_iter));
    }
    EXPECT_GE(static_cast<double>(batch) * calibration_ns_per_iter, 1e6) << "calibration stopped early";
    std::size_t samples = 0;
    while (batch != 0 && samples < 1000) {
        const std::uint64_t same = batch;
        batch = s.record(batch, static_cast<std::uint64_t>(static_cast<double>(batch) * ns_per_iter(samples)));
        ++samples;
        if (batch != 0) {
            EXPECT_EQ(batch, same) << "batch size changed while sampling";
        }
    }
    return {samples, s.finish()};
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
    detail::Sampler s;
    std::this_thread::sleep_for(std::chrono::milliseconds(160));  // as if the first batch ran that long
    EXPECT_EQ(s.record(1, 160'000'000), 0u);
    const Summary sum = s.finish();
    EXPECT_DOUBLE_EQ(sum.median, 160'000'000.0);
}
