// Capture, run, catch, send.
#include "body/run_body.hpp"

#include "authoring/section.hpp"

#include "rt/capture.hpp"
#include "rt/checks.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"

#include <chrono>

namespace zevatest {

std::optional<PanicPayload> fold_err(Outcome returned) {
    if (returned.is_ok()) return std::nullopt;
    return PanicPayload(returned.take_message());
}

void run_body(TestId id, BodyKind kind, TestDesc desc, bool nocapture, bool measure_time, const std::function<Outcome()>& body,
              const ClassifyFn& classify, const rt::ChannelRef<CompletedTest>& tx) {
    auto buf = std::make_shared<rt::CaptureBuffer>();
    buf->test_id = id;  // a crash, a dump or an exit() names the test or benchmark
    if (!nocapture) {
        rt::register_running_capture(*buf);
        rt::set_output_capture(buf);
    }
    const auto start = std::chrono::steady_clock::now();
    rt::enter_body();

    // Classifies and sends; shared by the normal path and a thread being
    // cancelled under the body.
    rt::FailureSource source;
    auto complete = [&](std::optional<PanicPayload> panic) {
        rt::leave_body();
        const Duration wall_time = std::chrono::steady_clock::now() - start;
        std::optional<TestExecTime> exec_time;
        if (measure_time) exec_time = TestExecTime{wall_time};
        rt::set_output_capture(nullptr);
        Classified classified = classify(desc, panic, exec_time);
        TestResult& result = classified.result;
        if (buf->thread_panicked.load() && !is_failure(result))
            result = result::FailedWithMessage{"a thread started by the test panicked"};
        std::string failure_message;
        if (panic) {
            if (std::string* text = std::get_if<std::string>(&*panic)) failure_message = std::move(*text);
        } else if (const rt::TallyRef tally = rt::current_tally(); tally && tally->failed.load() != 0) {
            rt::FailedCheck first = tally->first_failure();
            failure_message = std::move(first.message);
            source.at = std::move(first.at);
        }
        panic.reset();
        // Threads the body started may still hold the buffer; what they
        // write from now on goes to the real stream.
        std::string output = rt::take_captured(*buf);
        (void)tx->send(CompletedTest{id, std::move(desc), std::move(result), exec_time, std::move(output), wall_time,
                                     std::move(failure_message), std::move(source.at), std::move(source.error_type),
                                     std::move(classified.bench_record)});
    };

    // A test body with sections runs once per leaf path; the failure
    // reported (and where it was raised) is the first failing pass's.
    detail::SectionPasses passes(kind == BodyKind::Test, nocapture ? nullptr : buf);
    bool failed_before = false;
    do {
        passes.begin_pass();
        try {
            Outcome returned = body();
            if (!returned.is_ok()) {
                rt::print_returned_error(returned.message());
                if (!failed_before) source.at = rt::test_position(desc);
                failed_before = true;
            }
            passes.end_pass(fold_err(std::move(returned)), false);
        } catch (...) {
            if (rt::current_exception_is_foreign()) {
                complete(PanicPayload(std::string("thread was cancelled while running the test")));
                throw;
            }
            if (!failed_before) source = rt::failure_source_of_current_exception(desc);
            failed_before = true;
            passes.end_pass(rt::payload_from_current_exception(desc), true);
        }
    } while (passes.more());
    complete(passes.take_failure());
}

}  // namespace zevatest
