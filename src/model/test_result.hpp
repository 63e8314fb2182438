// The outcome of one test or benchmark, and its completion record.
#pragma once

#include "model/exec_time.hpp"

#include <zevatest/types.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>

namespace zevatest {

// A test's identity in one run: 0, 1, 2, ... in filtered order.
using TestId = std::size_t;

// What a benchmark measured: nanoseconds per iteration, and the throughput
// in MB/s (0: none).
struct BenchMeasurement {
    Summary ns_iter_summary;
    std::size_t mib_per_second = 0;
};

// How one test or benchmark ended, as the console driver and formatters see
// it. `message` is set for FailedWithMessage only, `bench` for Benchmarked
// only; Failed, FailedWithMessage and TimeLimitExceeded count as failures.
struct TestResult {
    enum class Kind : std::uint8_t { Passed, Failed, FailedWithMessage, Ignored, Benchmarked, TimeLimitExceeded };
    Kind kind = Kind::Passed;
    std::string message;          // FailedWithMessage
    BenchMeasurement bench;       // Benchmarked

    static TestResult passed() { return {}; }
    static TestResult failed() { return {Kind::Failed, {}, {}}; }
    static TestResult failed_msg(std::string m) { return {Kind::FailedWithMessage, std::move(m), {}}; }
    static TestResult ignored() { return {Kind::Ignored, {}, {}}; }
    static TestResult benchmarked(BenchMeasurement b) { return {Kind::Benchmarked, {}, b}; }
    static TestResult time_limit_exceeded() { return {Kind::TimeLimitExceeded, {}, {}}; }

    bool is_failure() const {
        return kind == Kind::Failed || kind == Kind::FailedWithMessage || kind == Kind::TimeLimitExceeded;
    }
    bool operator==(const TestResult& o) const;
};

// A panic's payload as the harness keeps it: text (a panic message, or an
// error message the body returned, which fold_err turns into one), or, for a
// thrown value of any other type, only that type.
using PanicPayload = std::variant<std::string, std::type_index>;

// "TypeId(0x<32 hex digits>)" for a payload type.
std::string type_id_debug(const std::string& mangled_type_name);
// Debug form of a text: quoted and escaped.
std::string debug_str(std::string_view s);

// Decides a test's result from how its body ended (no payload: success), its
// expectation and, when time limits are enforced, its duration.
TestResult calc_result(const TestDesc& desc, const std::optional<PanicPayload>& panic,
                       const std::optional<TestTimeOptions>& time_opts,
                       const std::optional<TestExecTime>& exec_time);

// The record a finished test or benchmark sends to the scheduler:
// `exec_time` is present only when time reporting was on for a test, and
// `captured_output` holds what the body wrote while its output was captured.
struct CompletedTest {
    TestId id = 0;
    TestDesc desc;
    TestResult result;
    std::optional<TestExecTime> exec_time;
    std::string captured_output;  // raw bytes, in the order written
    // Always measured (exec_time only when asked for): the body's wall time.
    Duration wall_time{};
    // The panic message or returned error of a body that failed; empty
    // otherwise.
    std::string failure_message;
};

}  // namespace zevatest
