// Running benchmarks.
#pragma once

#include "rt/channel.hpp"
#include "model/test_result.hpp"

#include <string>

namespace zevatest {

// Calls the body once with a single-mode Bencher.
Outcome run_once(const StaticBenchFn* f, const BoxedBenchFn* boxed);

// Runs a benchmark on the calling thread with its output captured (unless
// nocapture) and sends its record.
void benchmark(TestId id, TestDesc desc, const rt::ChannelRef<CompletedTest>& tx, bool nocapture, TestFn& body);

}  // namespace zevatest
