// Running one test.
#include "lib/run_test.hpp"

#include "lib/bench.hpp"
#include "rt/capture.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"
#include "rt/short_backtrace.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

namespace zevatest {

namespace {

// Executes a test body once on the calling thread. Panics propagate.
Outcome run_runnable_test(Runnable& runnable) {
    // The boxed kinds are moved out of the runnable, so each body is consumed by this one call.
    TestFn& fn = runnable.fn;
    switch (fn.kind) {
    case TestFn::Kind::StaticTest:
        return rt::begin_short_backtrace([&] { return fn.static_test(); });
    case TestFn::Kind::BoxedTest: {
        BoxedTestFn f = std::move(fn.boxed_test);
        return rt::begin_short_backtrace([&] { return f(); });
    }
    case TestFn::Kind::StaticBenchAsTest:
        // A benchmark run as a test executes its body once instead of being measured.
        return rt::begin_short_backtrace([&] { return run_once(&fn.static_bench, nullptr); });
    case TestFn::Kind::BoxedBenchAsTest: {
        BoxedBenchFn f = std::move(fn.boxed_bench);
        return rt::begin_short_backtrace([&] { return run_once(nullptr, &f); });
    }
    // Pure benchmarks never get here because run_test hands them to benchmark first; reaching the
    // end is fatal.
    case TestFn::Kind::StaticBench:
    case TestFn::Kind::BoxedBench:
        break;
    }
    rt::fatal("assertion failed: runnable is a test");
}

// The strerror text followed by the numeric code in parentheses.
std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace

// A panic keeps its payload, success becomes no payload, and a returned error becomes a text
// payload holding its message.
BodyOutcome fold_err(CaughtOutcome caught) {
    if (auto* p = std::get_if<PanicPayload>(&caught)) return std::move(*p);
    Outcome& o = std::get<Outcome>(caught);
    if (o.is_ok()) return std::nullopt;
    PanicPayload p;
    p.is_text = true;
    p.text = o.take_message();
    return p;
}

void run_test_in_process(TestId id, TestDesc desc, bool nocapture, bool report_time, Runnable runnable,
                         const rt::ChannelRef<CompletedTest>& tx, const std::optional<TestTimeOptions>& time_opts) {
    // Shared ownership because threads started by the body may still write to the buffer after
    // this function returns.
    auto buf = std::make_shared<rt::CaptureBuffer>();
    buf->test_id = id;
    if (!nocapture) rt::set_output_capture(buf);
    // The clock is read only when a duration will be reported.
    const auto start = report_time ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};

    // Classifies and sends; shared by the normal path and a thread being
    // cancelled under the body, so the scheduler never waits for a record
    // that cannot come.
    auto complete = [&](BodyOutcome outcome) {
        std::optional<TestExecTime> exec_time;
        if (report_time) exec_time = TestExecTime{std::chrono::steady_clock::now() - start};
        // Capture is switched off before classifying, so anything printed from here on goes to the
        // real stream.
        rt::set_output_capture(nullptr);
        TestResult result = calc_result(desc, outcome, time_opts, exec_time);
        // The payload is released before the record is built and sent.
        outcome.reset();
        // A panic on a thread the body started turns only a non-failing result into a failure; an
        // existing failure keeps its own message.
        if (buf->thread_panicked.load() && !result.is_failure())
            result = TestResult::failed_msg("a thread started by the test panicked");
        std::string output;
        {
            // Threads the body started may still hold the buffer; what they
            // write from now on is not part of the record.
            std::lock_guard<std::mutex> g(buf->lock);
            // Swapping under the buffer's lock takes the bytes in one step while other threads may
            // still be writing.
            output.swap(buf->bytes);
        }
        (void)tx->send(CompletedTest{id, std::move(desc), std::move(result), exec_time, std::move(output)});
    };

    CaughtOutcome caught;
    try {
        Outcome returned = run_runnable_test(runnable);
        // A returned error is printed as it happens, then folded into a text payload below.
        if (!returned.is_ok()) rt::print_returned_error(returned.message());
        caught = std::move(returned);
    } catch (...) {
        // A foreign exception, such as thread cancellation, still sends a record and is then
        // rethrown so the unwinding carries on.
        if (rt::current_exception_is_foreign()) {
            PanicPayload p;
            p.is_text = true;
            p.text = "thread was cancelled while running the test";
            complete(std::move(p));
            throw;
        }
        caught = rt::payload_from_current_exception(desc);
    }
    complete(fold_err(std::move(caught)));
}

std::optional<rt::JoinHandle> run_test(const TestOpts& opts, bool force_ignore, TestId id, TestDescAndFn test,
                                       rt::ChannelRef<CompletedTest> tx) {
    // Ignored tests send their record at once without running the body, and no thread is started.
    if (force_ignore || test.desc.ignore) {
        (void)tx->send(CompletedTest{id, std::move(test.desc), TestResult::ignored(), std::nullopt, {}});
        return std::nullopt;
    }

    Runnable runnable = std::move(test.body).into_runnable();
    // Benchmarks run on the calling thread, so no handle is returned.
    if (runnable.kind == Runnable::Kind::Bench) {
        benchmark(id, std::move(test.desc), tx, opts.nocapture, runnable.fn);
        return std::nullopt;
    }

    // The name is copied first because the descriptor is moved into the task below.
    std::string name(test.desc.name.as_slice());
    // Everything the task needs is captured by value; mutable lets it move the descriptor and
    // runnable onward.
    std::function<void()> task = [id, desc = std::move(test.desc), nocapture = opts.nocapture,
                                  time_opts = opts.time_options, runnable = std::move(runnable),
                                  tx = std::move(tx)]() mutable {
        run_test_in_process(id, std::move(desc), nocapture, time_opts.has_value(), std::move(runnable), tx, time_opts);
    };

    rt::JoinHandle handle;
    // The task is passed without std::move, so it stays callable here if no thread was started.
    const int rc = rt::spawn_named(std::move(name), task, handle);
    if (rc == 0) return handle;
    // EAGAIN means resources are short right now, so the test runs on this thread instead; any
    // other error code is fatal.
    if (rc == EAGAIN) {
        // No thread to be had right now: run the test here; the scheduler
        // waits for it.
        task();
        return std::nullopt;
    }
    rt::fatal("failed to spawn thread to run test: " + os_error_text(rc));
}

}  // namespace zevatest
