// zevatest::capture_output: a capture of its own for the calling thread,
// nested inside the test's.
#include "rt/capture.hpp"

#include <zevatest/capture.hpp>

#include <memory>
#include <string>
#include <utility>

namespace zevatest::detail {

void capture_output_into(std::string& out, void (*run)(void* ctx), void* ctx) {
    rt::install_stream_routing();
    auto inner = std::make_shared<rt::CaptureBuffer>();
    rt::CaptureRef around = rt::current_output_capture();
    if (around) inner->test_id = around->test_id;  // a crash or panic inside is still the test's
    inner->enclosing = around;
    rt::CaptureRef previous = rt::set_output_capture(inner);
    try {
        run(ctx);
    } catch (...) {
        const std::string written = rt::take_captured(*inner);
        rt::set_output_capture(std::move(previous));
        rt::write_stream(1, written.data(), written.size());
        throw;
    }
    std::string written = rt::take_captured(*inner);
    rt::set_output_capture(std::move(previous));
    if (out.empty()) {
        out.swap(written);
    } else {
        out += written;
    }
}

}  // namespace zevatest::detail
