// Running benchmarks.
#pragma once

#include "rt/channel.hpp"
#include "model/test_result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zevatest {

struct BenchCounter {
    std::string name;
    double value = 0;
    Counter kind = Counter::Value;
};

namespace detail {
// What a benchmark left beside its summary: the samples, their CPU time,
// the calls made, its counters and label.
struct BenchNotes {
    std::vector<double> samples;        // nanoseconds per iteration, one per kept batch
    std::vector<double> cpu_samples;    // thread CPU nanoseconds per iteration, likewise
    std::vector<std::uint64_t> iters;   // iterations of each kept batch
    // Where each repetition's samples end (one entry per repetition).
    std::vector<std::size_t> repetition_ends;
    std::uint64_t calls = 0;            // every call of the measured code, warm-up included
    std::vector<BenchCounter> counters;
    std::string label;
};

// How long the sampler measures: at least `min_measured_ns` of kept batches
// after `warm_up_ns` of discarded ones, each batch about `batch_ns` long.
struct SamplingPlan {
    std::uint64_t min_measured_ns = 20'000'000;
    std::uint64_t warm_up_ns = 5'000'000;
    std::uint64_t batch_ns = 1'000'000;
    std::uint64_t max_total_ns = 150'000'000;
    // The plan for a least measured time of `seconds` (0: the default).
    static SamplingPlan for_min_time(double seconds);
};

// Collects the samples of one repetition of a measured benchmark, after
// those already in the notes, and decides how many iterations the next
// batch runs (0 when sampling is over).
class Sampler {
public:
    Sampler(BenchNotes& notes, SamplingPlan plan);
    std::uint64_t first_batch() const { return 1; }
    // Records a batch of `iters` iterations whose measured code took `ns`
    // nanoseconds (and `cpu_ns` of thread CPU time) in `wall_ns` (the same
    // but for untimed set-up) and returns the size of the next batch, or 0
    // when enough was measured. Batches grow until their wall time reaches
    // the plan's batch time.
    std::uint64_t record(std::uint64_t iters, std::uint64_t ns, std::uint64_t cpu_ns, std::uint64_t wall_ns);
    Summary finish() const;
    static std::uint64_t now_ns();

private:
    BenchNotes& notes_;
    SamplingPlan plan_;
    std::uint64_t started_ns_;
    std::uint64_t measured_ns_ = 0;
    std::uint64_t warmed_ns_ = 0;
    std::size_t first_;  // the first of this repetition's samples
    bool calibrating_ = true;
};

// Thread CPU time in nanoseconds.
std::uint64_t thread_cpu_ns();
// The cost of one clock_ns() pair around nothing, as measure_timed takes off.
std::uint64_t clock_pair_overhead_ns();
}  // namespace detail

// Calls a benchmark body once with a single-mode Bencher.
Outcome run_once(TestFn& body);

// Runs a benchmark on the calling thread with its output captured (unless
// nocapture) and sends its record.
void benchmark(TestId id, TestDesc desc, const rt::ChannelRef<CompletedTest>& tx, bool nocapture, TestFn& body);

}  // namespace zevatest
