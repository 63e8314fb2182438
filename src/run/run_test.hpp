// Running one test: completing an ignored test, running a benchmark on the
// calling thread, or starting a worker thread for a test.
#pragma once

#include "options/options.hpp"
#include "rt/channel.hpp"
#include "rt/thread.hpp"
#include "model/test_result.hpp"

#include <optional>

namespace zevatest {

// Starts one test (on a worker thread named after it) or completes it on
// the calling thread (ignored tests, benchmarks, or when no thread can be
// started for lack of resources). Returns the worker's handle when one was
// started. Every path sends exactly one CompletedTest on `tx`.
std::optional<rt::JoinHandle> run_test(const TestOpts& opts, bool force_ignore, TestId id, TestDescAndFn test,
                                       rt::ChannelRef<CompletedTest> tx);

// Runs a test body on the calling thread through run_body, its outcome
// classified by calc_result; measures its duration with report_time.
void run_test_in_process(TestId id, TestDesc desc, bool nocapture, bool report_time, Runnable runnable,
                         const rt::ChannelRef<CompletedTest>& tx, const std::optional<TestTimeOptions>& time_opts);

}  // namespace zevatest
