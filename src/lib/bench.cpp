// Running benchmarks and the sampling behind Bencher::iter.
#include "lib/bench.hpp"

#include "lib/run_body.hpp"
#include "model/bench_text.hpp"
#include "model/stats.hpp"
#include "rt/process.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <variant>

namespace zevatest {

namespace detail {

namespace {
constexpr std::uint64_t kBatchTargetNs = 1'000'000;  // one batch lasts about 1 ms
constexpr std::uint64_t kMaxBatch = std::uint64_t{1} << 40;
constexpr std::size_t kMinSamples = 20;
constexpr std::uint64_t kMinMeasuredNs = 20'000'000;
constexpr double kMaxMadPct = 1.0;
constexpr std::size_t kMaxSamples = 100;
constexpr std::uint64_t kMaxTotalNs = 150'000'000;
}  // namespace

Sampler::Sampler() : started_ns_(now_ns()) { samples_.reserve(kMaxSamples); }

std::uint64_t Sampler::now_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::uint64_t Sampler::record(std::uint64_t iters, std::uint64_t ns) {
    const std::uint64_t elapsed = now_ns() - started_ns_;
    if (calibrating_) {
        // Grow the batch until one lasts about kBatchTargetNs; these batches
        // also warm the code up and are not kept.
        if (ns < kBatchTargetNs && elapsed < kMaxTotalNs && iters < kMaxBatch) {
            const std::uint64_t factor = ns == 0 ? 10 : std::clamp<std::uint64_t>(kBatchTargetNs / ns, 2, 10);
            return std::min(iters * factor, kMaxBatch);
        }
        calibrating_ = false;
        // Code so slow that calibration used up the budget: keep this batch
        // as the only sample rather than run it again.
        if (elapsed < kMaxTotalNs) return iters;
    }
    samples_.push_back(static_cast<double>(ns) / static_cast<double>(iters));
    measured_ns_ += ns;
    if (samples_.size() >= kMaxSamples || elapsed >= kMaxTotalNs) return 0;
    if (samples_.size() >= kMinSamples && measured_ns_ >= kMinMeasuredNs &&
        stats::median_abs_dev_pct(samples_.data(), samples_.size()) <= kMaxMadPct)
        return 0;
    return iters;
}

Summary Sampler::finish() const {
    if (samples_.empty()) {
        const double zero = 0.0;
        return Summary::make(&zero, 1);
    }
    return Summary::make(samples_);
}

void measure(Bencher& b, void (*run)(void* ctx, std::uint64_t iterations), void* ctx) {
    Sampler sampler;
    std::uint64_t batch = sampler.first_batch();
    while (batch != 0) {
        const std::uint64_t t0 = Sampler::now_ns();
        run(ctx, batch);
        const std::uint64_t t1 = Sampler::now_ns();
        batch = sampler.record(batch, t1 - t0);
    }
    b.summary = sampler.finish();
}

}  // namespace detail

namespace {

Outcome call_bench_body(TestFn& body, Bencher& b) {
    ZEVA_INVARIANT(body.has_bench_body());
    if (auto* boxed = std::get_if<BoxedBenchFn>(&body.fn)) return (*boxed)(b);
    if (const auto* row = std::get_if<RowBenchFn>(&body.fn)) return row->fn(b, row->row);
    return std::get<StaticBenchFn>(body.fn)(b);
}

// The result of a benchmark whose body succeeded: its measurement, or a
// single sample of 0 and no throughput when the body never measured.
TestResult measured(const Bencher& b) {
    if (!b.summary) {
        const double zero = 0.0;
        return result::Benchmarked{{Summary::make(&zero, 1), 0}};
    }
    const std::uint64_t ns_iter = std::max<std::uint64_t>(saturating_u64(b.summary->median), 1);
    const std::uint64_t mb_s = b.bytes * 1000 / ns_iter;
    return result::Benchmarked{{*b.summary, static_cast<std::size_t>(mb_s)}};
}

}  // namespace

Outcome run_once(TestFn& body) {
    Bencher b;
    b.mode = BenchMode::Single;
    return call_bench_body(body, b);
}

void benchmark(TestId id, TestDesc desc, const rt::ChannelRef<CompletedTest>& tx, bool nocapture, TestFn& body) {
    Bencher b;
    b.mode = BenchMode::Measure;
    // A panic or a returned error fails the benchmark without a message; a
    // benchmark never carries an execution time.
    run_body(
        id, BodyKind::Benchmark, std::move(desc), nocapture, false, [&] { return call_bench_body(body, b); },
        [&](const TestDesc&, const std::optional<PanicPayload>& panic, const std::optional<TestExecTime>&) {
            return panic ? TestResult{result::Failed{}} : measured(b);
        },
        tx);
}

}  // namespace zevatest
