// In-memory sinks for formatter tests: a plain writer and a terminal whose
// colour calls show up in the recorded text as "{fg:N}" and "{reset}".
#pragma once

#include "formatters/formatter.hpp"

#include <zevatest/types.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevatest::fakes {

// What a fake sink received.
struct Recording {
    std::string text;                 // every byte and marker, in order
    std::vector<std::string> pieces;  // the text between flushes
    std::vector<std::string> writes;  // the bytes of each write call
    std::string pending;

    void add(std::string_view s) {
        text += s;
        pending += s;
    }
    void flushed() {
        if (!pending.empty()) pieces.push_back(pending);
        pending.clear();
    }
};

// Accepts every byte, or at most `max_per_write` bytes per call; after
// `fail_after` accepted bytes every write throws `error`.
class MemWriter final : public Writer {
public:
    explicit MemWriter(std::shared_ptr<Recording> rec) : rec_(std::move(rec)) {}
    std::size_t max_per_write = static_cast<std::size_t>(-1);
    std::size_t fail_after = static_cast<std::size_t>(-1);
    IoError error = IoError::from_errno(EPIPE);

    std::size_t write(const char* data, std::size_t len) override {
        if (accepted_ >= fail_after) throw error;
        std::size_t n = std::min({len, max_per_write, fail_after - accepted_});
        accepted_ += n;
        rec_->add(std::string_view(data, n));
        rec_->writes.emplace_back(data, n);
        return n;
    }
    void flush() override { rec_->flushed(); }

private:
    std::shared_ptr<Recording> rec_;
    std::size_t accepted_ = 0;
};

class FakeTerminal final : public Terminal {
public:
    explicit FakeTerminal(std::shared_ptr<Recording> rec) : rec_(std::move(rec)) {}
    std::size_t write(const char* data, std::size_t len) override {
        rec_->add(std::string_view(data, len));
        rec_->writes.emplace_back(data, len);
        return len;
    }
    void flush() override { rec_->flushed(); }
    bool fg(std::uint32_t color) override {
        rec_->add("{fg:" + std::to_string(color) + "}");
        return true;
    }
    bool reset() override {
        rec_->add("{reset}");
        return true;
    }

private:
    std::shared_ptr<Recording> rec_;
};

inline OutputLocation raw_sink(const std::shared_ptr<Recording>& rec) {
    return OutputLocation::raw(std::make_unique<MemWriter>(rec));
}
inline OutputLocation term_sink(const std::shared_ptr<Recording>& rec) {
    return OutputLocation::terminal(std::make_unique<FakeTerminal>(rec));
}

// A unit test description with the given (program-lifetime) name.
inline TestDesc desc_named(std::string_view name) {
    TestDesc d;
    d.name = TestName::static_name(name);
    return d;
}

// A benchmark's description: its name is right-padded in a run.
inline TestDesc bench_desc_named(std::string_view name) {
    TestDesc d;
    d.name = TestName::static_name(name).with_padding(NamePadding::PadRight);
    return d;
}

inline TestResult bench_result(double median, double min, double max, std::size_t mib, double sum = 0) {
    BenchMeasurement m;
    m.ns_iter_summary.median = median;
    m.ns_iter_summary.min = min;
    m.ns_iter_summary.max = max;
    m.ns_iter_summary.sum = sum;
    m.mb_per_second = mib;
    return result::Benchmarked{m};
}

// A completed test as the console driver hands it to a formatter.
inline CompletedTest completed_test(TestDesc desc, TestResult result, std::optional<TestExecTime> exec_time = std::nullopt,
                                    std::string_view output = {}) {
    CompletedTest c;
    c.desc = std::move(desc);
    c.result = std::move(result);
    c.exec_time = exec_time;
    c.captured_output = std::string(output);
    return c;
}

}  // namespace zevatest::fakes
