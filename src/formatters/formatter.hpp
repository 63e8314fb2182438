// The formatter interface, the output sink, and the text helpers the
// formatters share. The state records lent to formatters are the console
// driver's (console/state.hpp).
#pragma once

#include "base/io.hpp"
#include "console/state.hpp"
#include "model/test_result.hpp"
#include "options/options.hpp"
#include "term/term.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevatest {

// Where a formatter writes: a colour terminal, or a plain writer (standard
// output, or memory in tests).
class OutputLocation {
public:
    static OutputLocation terminal(std::unique_ptr<Terminal> t) { return OutputLocation(std::move(t), nullptr); }
    static OutputLocation raw(std::unique_ptr<Writer> w) { return OutputLocation(nullptr, std::move(w)); }

    Terminal* term() { return term_.get(); }
    Writer& writer() { return term_ ? static_cast<Writer&>(*term_) : *raw_; }
    void write_all(std::string_view bytes) { writer().write_all(bytes); }
    void flush() { writer().flush(); }

private:
    OutputLocation(std::unique_ptr<Terminal> t, std::unique_ptr<Writer> w) : term_(std::move(t)), raw_(std::move(w)) {}
    std::unique_ptr<Terminal> term_;
    std::unique_ptr<Writer> raw_;
};

// Every operation throws IoError on a write failure.
class OutputFormatter {
public:
    virtual ~OutputFormatter() = default;
    virtual void write_discovery_start() = 0;
    virtual void write_test_discovered(const TestDesc& desc, std::string_view test_type) = 0;
    virtual void write_discovery_finish(const ConsoleTestDiscoveryState& state) = 0;
    virtual void write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual void write_test_start(const TestDesc& desc) = 0;
    virtual void write_timeout(const TestDesc& desc) = 0;
    virtual void write_result(const TestDesc& desc, const TestResult& result,
                              const std::optional<TestExecTime>& exec_time, std::string_view stdout_bytes,
                              const ConsoleTestState& state) = 0;
    virtual bool write_run_finish(const ConsoleTestState& state) = 0;
};

// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Basic terminal colour numbers used by the human-readable formatters.
namespace color {
inline constexpr std::uint32_t RED = 1;
inline constexpr std::uint32_t GREEN = 2;
inline constexpr std::uint32_t YELLOW = 3;
inline constexpr std::uint32_t CYAN = 6;
}  // namespace color

// The two writing routines of the human-readable formatters. Both flush the
// sink after every piece, so a test's name is visible while it runs.
//
// write_plain: writes the text as it is.
void write_plain(OutputLocation& out, std::string_view text);
// write_pretty: writes a word; on a terminal sink and with `colored` on, the
// word is wrapped in the terminal's fg(color) and reset sequences (their
// boolean results are ignored, their errors are not).
void write_pretty(OutputLocation& out, bool colored, std::string_view word, std::uint32_t color);

// The shortest decimal text that reads back as the same double, never in
// exponent notation and without a fraction for integral values: 2.0 -> "2",
// 0.0015 -> "0.0015".
std::string fmt_f64(double v);

}  // namespace zevatest
