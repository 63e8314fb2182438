// The one path every test and benchmark body takes: capture its output, run
// it, catch its panic, classify how it ended, send the record.
#pragma once

#include "model/test_result.hpp"
#include "rt/channel.hpp"

#include <functional>
#include <optional>

namespace zevatest {

// How a returned Outcome reaches classification: an error message becomes a
// text payload, success stays success (no payload).
std::optional<PanicPayload> fold_err(Outcome returned);

// What classification decides: the record's result and, for a benchmark,
// its export entries (CompletedTest::bench_record).
struct Classified {
    Classified(TestResult r) : result(std::move(r)) {}  // NOLINT(google-explicit-constructor): a test's result
    Classified(TestResult r, std::string record) : result(std::move(r)), bench_record(std::move(record)) {}
    TestResult result;
    std::string bench_record;
};

// Decides the record's result from the test's description, how its body
// ended (no payload: success) and the measured duration, if any.
using ClassifyFn = std::function<Classified(const TestDesc& desc, const std::optional<PanicPayload>& panic,
                                            const std::optional<TestExecTime>& exec_time)>;

// What runs through run_body: a test's body may hold sections (it runs once
// per leaf path); a benchmark's body, measured or run once as a test, may
// not (a section met there fails it).
enum class BodyKind { Test, Benchmark };

// Runs `body` once on the calling thread: with its output captured into a
// fresh buffer (unless `nocapture`), with a returned error printed as
// "Error: <message>", a panic caught (the report
// of a panic not thrown through zevatest::panic is printed into the capture)
// and, with `measure_time`, its duration measured. Then stops capturing,
// classifies and sends exactly one CompletedTest on `tx`; a send that fails
// because the run has ended is ignored. A thread cancelled or exiting under
// the body still sends its record, as a panic "thread was cancelled while
// running the test", before it unwinds on, so the scheduler never waits for
// a record that cannot come. A test whose result is not a failure but one of
// whose threads panicked fails with "a thread started by the test panicked".
void run_body(TestId id, BodyKind kind, TestDesc desc, bool nocapture, bool measure_time, const std::function<Outcome()>& body,
              const ClassifyFn& classify, const rt::ChannelRef<CompletedTest>& tx);

}  // namespace zevatest
