// The formatter interface and the output sink. The state records lent to
// formatters are the console driver's (state/state.hpp).
#pragma once

#include "base/io.hpp"
#include "state/state.hpp"
#include "model/test_result.hpp"
#include "options/options.hpp"
#include "term/term.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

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

// What the console driver tells a formatter, in order: a listing is
// discovery_start, test_discovered per test, discovery_finish; a run is
// run_start, then test_start / timeout / result per test, then run_finish.
// Every call does nothing by default, so a formatter overrides only what it
// writes. Every call throws IoError on a write failure.
class OutputFormatter {
public:
    virtual ~OutputFormatter() = default;

    virtual void write_discovery_start() {}
    // `test_type` is "test" or "benchmark".
    virtual void write_test_discovered(const TestDesc& /*desc*/, std::string_view /*test_type*/) {}
    virtual void write_discovery_finish(const ConsoleTestDiscoveryState& /*state*/) {}

    virtual void write_run_start(std::size_t /*test_count*/, std::optional<std::uint64_t> /*shuffle_seed*/) {}
    virtual void write_test_start(const TestDesc& /*desc*/) {}
    virtual void write_timeout(const TestDesc& /*desc*/) {}
    // Called before the driver counts the result into `state`.
    virtual void write_result(const CompletedTest& /*test*/, const ConsoleTestState& /*state*/) {}
    // The run's verdict: true when no test failed.
    virtual bool write_run_finish(const ConsoleTestState& state) { return state.failed == 0; }
};

}  // namespace zevatest
