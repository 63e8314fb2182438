// Running one test.
#include "run/run_test.hpp"

#include "authoring/death.hpp"
#include "base/error.hpp"
#include "benchmark/measure.hpp"
#include "body/run_body.hpp"
#include "options/hard_limit.hpp"
#include "rt/checks.hpp"
#include "rt/process.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <variant>

namespace zevatest {

namespace {

// Executes a test body once on the calling thread. Panics propagate.
Outcome run_runnable_test(Runnable& runnable) {
    TestFn& fn = runnable.fn;
    ZEVA_INVARIANT(!fn.is_bench());
    if (fn.has_bench_body()) return run_once(fn);
    // Not consumed: a body with sections runs more than once.
    if (auto* boxed = std::get_if<BoxedTestFn>(&fn.fn)) return (*boxed)();
    if (const auto* row = std::get_if<RowTestFn>(&fn.fn)) return row->fn(row->row);
    return std::get<StaticTestFn>(fn.fn)();
}

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace

void run_test_in_process(TestId id, TestDesc desc, bool nocapture, bool report_time, Runnable runnable,
                         const rt::ChannelRef<CompletedTest>& tx, const std::optional<TestTimeOptions>& time_opts) {
    // A fresh failed-check tally for this body; threads it starts share it.
    const rt::CheckScope checks(rt::TestSite{std::string(desc.source_path), static_cast<unsigned>(desc.start_line),
                                             static_cast<unsigned>(desc.start_col)});
    // A benchmark's body run once as a test holds no section, as when it is
    // measured: the one body behaves the same under --test and --bench.
    const BodyKind kind = runnable.fn.has_bench_body() ? BodyKind::Benchmark : BodyKind::Test;
    run_body(
        id, kind, std::move(desc), nocapture, report_time, [&] { return run_runnable_test(runnable); },
        [&](const TestDesc& d, const std::optional<PanicPayload>& panic, const std::optional<TestExecTime>& exec_time) {
            return rt::with_failed_checks(calc_result(d, panic, time_opts, exec_time), checks.failed());
        },
        tx);
}

std::optional<rt::JoinHandle> run_test(const TestOpts& opts, bool force_ignore, TestId id, TestDescAndFn test,
                                       rt::ChannelRef<CompletedTest> tx) {
    if (force_ignore || test.desc.ignore) {
        (void)tx->send(CompletedTest{id, std::move(test.desc), result::Ignored{}, std::nullopt, {}, {}, {}, {}, {}, {}});
        return std::nullopt;
    }

    Runnable runnable = std::move(test.body).into_runnable();
    if (runnable.kind == Runnable::Kind::Bench) {
        benchmark(id, std::move(test.desc), tx, opts.nocapture, runnable.fn);
        return std::nullopt;
    }

    std::string name(test.desc.name.as_slice());
    const std::optional<Duration> limit = test_limit(test.desc, opts.hard_limits);
    std::function<void()> task = [id, desc = std::move(test.desc), nocapture = opts.nocapture,
                                  time_opts = opts.time_options, runnable = std::move(runnable), limit,
                                  tx = std::move(tx)]() mutable {
        // The death tests of the body start their processes for this test.
        const detail::death::BodyScope deaths(std::string(desc.name.as_slice()), limit);
        run_test_in_process(id, std::move(desc), nocapture, time_opts.has_value(), std::move(runnable), tx, time_opts);
    };

    rt::JoinHandle handle;
    const int rc = rt::spawn_named(std::move(name), task, handle);
    if (rc == 0) return handle;
    if (rc == EAGAIN) {
        // No thread to be had right now: run the test here; the scheduler
        // waits for it.
        task();
        return std::nullopt;
    }
    throw FatalError("failed to spawn thread to run test: " + os_error_text(rc));
}

}  // namespace zevatest
