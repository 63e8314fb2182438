// The outcome of one test or benchmark, and its completion record.
#pragma once

#include "model/exec_time.hpp"

#include <zevatest/types.hpp>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

namespace zevatest {

using TestId = std::size_t;

struct BenchMeasurement {
    Summary ns_iter_summary;
    std::size_t mib_per_second = 0;
};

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

// What a body ended with, after fold_err: success, or a panic payload.
// A payload is text (message set) or a value of another type (type_name
// holds the mangled name of its type).
struct PanicPayload {
    bool is_text = false;
    std::string text;
    std::string type_name;
};
using BodyOutcome = std::optional<PanicPayload>;  // nullopt: success

// "TypeId(0x<32 hex digits>)" for a payload type.
std::string type_id_debug(const std::string& mangled_type_name);
// Debug form of a text: quoted and escaped.
std::string debug_str(std::string_view s);

TestResult calc_result(const TestDesc& desc, const BodyOutcome& outcome,
                       const std::optional<TestTimeOptions>& time_opts,
                       const std::optional<TestExecTime>& exec_time);

struct CompletedTest {
    TestId id = 0;
    TestDesc desc;
    TestResult result;
    std::optional<TestExecTime> exec_time;
    std::string captured_output;  // raw bytes
};

}  // namespace zevatest
