#pragma once

#include "../options.hpp"
#include "../rt/channel.hpp"
#include "../rt/thread.hpp"
#include "../test_result.hpp"

#include <optional>

namespace zevatest {

// Starts one test (on a worker thread) or completes it on the calling
// thread (ignored tests, benchmarks, or no thread available). Returns the
// worker's handle when one was started.
std::optional<rt::JoinHandle> run_test(const TestOpts& opts, bool force_ignore, TestId id, TestDescAndFn test,
                                       rt::ChannelRef<CompletedTest> tx);

void run_test_in_process(TestId id, TestDesc desc, bool nocapture, bool report_time, Runnable runnable,
                         const rt::ChannelRef<CompletedTest>& tx, const std::optional<TestTimeOptions>& time_opts);

}  // namespace zevatest
