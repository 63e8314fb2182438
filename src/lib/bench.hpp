// Running benchmarks.
#pragma once

#include "rt/channel.hpp"
#include "model/test_result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zevatest {

namespace detail {
// Collects the samples of one measured benchmark and decides how many
// iterations the next batch runs (0 when sampling is over).
class Sampler {
public:
    Sampler();
    std::uint64_t first_batch() const { return 1; }
    // Records a batch of `iters` iterations that took `ns` nanoseconds and
    // returns the size of the next batch, or 0 when enough was measured.
    std::uint64_t record(std::uint64_t iters, std::uint64_t ns);
    Summary finish() const;
    static std::uint64_t now_ns();

private:
    std::vector<double> samples_;
    std::uint64_t started_ns_;
    std::uint64_t measured_ns_ = 0;
    bool calibrating_ = true;
};
}  // namespace detail

// Calls a benchmark body once with a single-mode Bencher.
Outcome run_once(TestFn& body);

// Runs a benchmark on the calling thread with its output captured (unless
// nocapture) and sends its record.
void benchmark(TestId id, TestDesc desc, const rt::ChannelRef<CompletedTest>& tx, bool nocapture, TestFn& body);

}  // namespace zevatest
