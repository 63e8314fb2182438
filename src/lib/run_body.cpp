// Capture, run, catch, send.
#include "lib/run_body.hpp"

#include "authoring/section.hpp"

#include "rt/capture.hpp"
#include "rt/panic.hpp"

#include <chrono>

namespace zevatest {

std::optional<PanicPayload> fold_err(Outcome returned) {
    if (returned.is_ok()) return std::nullopt;
    return PanicPayload(returned.take_message());
}

void run_body(TestId id, BodyKind kind, TestDesc desc, bool nocapture, bool measure_time, const std::function<Outcome()>& body,
              const ClassifyFn& classify, const rt::ChannelRef<CompletedTest>& tx) {
    auto buf = std::make_shared<rt::CaptureBuffer>();
    if (kind == BodyKind::Test) buf->test_id = id;
    if (!nocapture) rt::set_output_capture(buf);
    const auto start = std::chrono::steady_clock::now();

    // Classifies and sends; shared by the normal path and a thread being
    // cancelled under the body.
    auto complete = [&](std::optional<PanicPayload> panic) {
        const Duration wall_time = std::chrono::steady_clock::now() - start;
        std::optional<TestExecTime> exec_time;
        if (measure_time) exec_time = TestExecTime{wall_time};
        rt::set_output_capture(nullptr);
        TestResult result = classify(desc, panic, exec_time);
        if (buf->thread_panicked.load() && !is_failure(result))
            result = result::FailedWithMessage{"a thread started by the test panicked"};
        std::string failure_message;
        if (panic) {
            if (std::string* text = std::get_if<std::string>(&*panic)) failure_message = std::move(*text);
        }
        panic.reset();
        // Threads the body started may still hold the buffer; what they
        // write from now on goes to the real stream.
        std::string output = rt::take_captured(*buf);
        (void)tx->send(CompletedTest{id, std::move(desc), std::move(result), exec_time, std::move(output), wall_time,
                                     std::move(failure_message)});
    };

    // A test body with sections runs once per leaf path.
    detail::SectionPasses passes(kind == BodyKind::Test, nocapture ? nullptr : buf);
    do {
        passes.begin_pass();
        try {
            Outcome returned = body();
            if (!returned.is_ok()) rt::print_returned_error(returned.message());
            passes.end_pass(fold_err(std::move(returned)), false);
        } catch (...) {
            if (rt::current_exception_is_foreign()) {
                complete(PanicPayload(std::string("thread was cancelled while running the test")));
                throw;
            }
            passes.end_pass(rt::payload_from_current_exception(desc), true);
        }
    } while (passes.more());
    complete(passes.take_failure());
}

}  // namespace zevatest
