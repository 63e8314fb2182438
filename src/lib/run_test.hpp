// Running one test: completing an ignored test, running a benchmark on the
// calling thread, or starting a worker thread for a test.
#pragma once

#include "options/options.hpp"
#include "rt/channel.hpp"
#include "rt/thread.hpp"
#include "model/test_result.hpp"

#include <optional>
#include <variant>

namespace zevatest {

// Starts one test (on a worker thread named after it) or completes it on
// the calling thread (ignored tests, benchmarks, or when no thread can be
// started for lack of resources). Returns the worker's handle when one was
// started. Every path sends exactly one CompletedTest on `tx`.
std::optional<rt::JoinHandle> run_test(const TestOpts& opts, bool force_ignore, TestId id, TestDescAndFn test,
                                       rt::ChannelRef<CompletedTest> tx);

// Runs a test body on the calling thread with its output captured (unless
// nocapture), its panic caught and, with report_time, its duration
// measured; classifies the outcome and sends the record. A send that fails
// because the run has ended is ignored.
void run_test_in_process(TestId id, TestDesc desc, bool nocapture, bool report_time, Runnable runnable,
                         const rt::ChannelRef<CompletedTest>& tx, const std::optional<TestTimeOptions>& time_opts);

// How a body ended before folding: what it returned, or its panic's payload.
using CaughtOutcome = std::variant<Outcome, PanicPayload>;

// An error message returned by the body becomes a text payload; a panic
// keeps its payload; success stays success.
BodyOutcome fold_err(CaughtOutcome caught);

}  // namespace zevatest
