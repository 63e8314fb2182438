// Running benchmarks and the sampling behind Bencher::iter.
#include "lib/bench.hpp"

#include "model/bench_text.hpp"
#include "rt/capture.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"
#include "rt/short_backtrace.hpp"
#include "model/stats.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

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

}  // namespace detail

namespace {

Outcome call_bench_body(TestFn& body, Bencher& b) {
    switch (body.kind) {
    case TestFn::Kind::StaticBench:
    case TestFn::Kind::StaticBenchAsTest:
        return rt::begin_short_backtrace([&] { return body.static_bench(b); });
    case TestFn::Kind::BoxedBench:
    case TestFn::Kind::BoxedBenchAsTest:
        return rt::begin_short_backtrace([&] { return body.boxed_bench(b); });
    case TestFn::Kind::StaticTest:
    case TestFn::Kind::BoxedTest:
        break;
    }
    rt::fatal("assertion failed: body is a benchmark");
}

}  // namespace

Outcome run_once(const StaticBenchFn* f, const BoxedBenchFn* boxed) {
    Bencher b;
    b.mode = BenchMode::Single;
    return f != nullptr ? (*f)(b) : (*boxed)(b);
}

void benchmark(TestId id, TestDesc desc, const rt::ChannelRef<CompletedTest>& tx, bool nocapture, TestFn& body) {
    Bencher b;
    b.mode = BenchMode::Measure;
    auto buf = std::make_shared<rt::CaptureBuffer>();
    if (!nocapture) rt::set_output_capture(buf);

    bool ok = false;
    try {
        const Outcome returned = call_bench_body(body, b);
        ok = returned.is_ok();
        if (!ok) rt::print_returned_error(returned.message());
    } catch (...) {
        if (rt::current_exception_is_foreign()) {
            rt::set_output_capture(nullptr);
            throw;
        }
        // Prints the report of an exception not thrown through panic().
        (void)rt::payload_from_current_exception(desc);
    }
    rt::set_output_capture(nullptr);

    TestResult result = TestResult::failed();
    if (ok && b.summary) {
        const std::uint64_t ns_iter = std::max<std::uint64_t>(saturating_u64(b.summary->median), 1);
        const std::uint64_t mb_s = b.bytes * 1000 / ns_iter;
        result = TestResult::benchmarked({*b.summary, static_cast<std::size_t>(mb_s)});
    } else if (ok) {
        const double zero = 0.0;
        result = TestResult::benchmarked({Summary::make(&zero, 1), 0});
    }

    std::string output;
    {
        std::lock_guard<std::mutex> g(buf->lock);
        output.swap(buf->bytes);
    }
    tx->send(CompletedTest{id, std::move(desc), std::move(result), std::nullopt, std::move(output)});
}

}  // namespace zevatest
