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
// in MB/s (10^6 bytes per second; 0: none).
struct BenchMeasurement {
    Summary ns_iter_summary;
    std::size_t mb_per_second = 0;
    // Lines shown after the result line: `details` (counters, items, label)
    // under --show-output, `note` (the comparison with a baseline) always.
    std::string details;
    std::string note;
};

// Equal when every statistic, the throughput and the texts are equal (a NaN
// statistic equals nothing).
bool operator==(const BenchMeasurement& a, const BenchMeasurement& b);

// The ways one test or benchmark can end, one struct each.
namespace result {
struct Passed {
    bool operator==(const Passed&) const = default;
};
// Failed without a message of its own (the body panicked or returned an
// error where no panic was expected).
struct Failed {
    bool operator==(const Failed&) const = default;
};
struct FailedWithMessage {
    std::string message;
    bool operator==(const FailedWithMessage&) const = default;
};
struct Ignored {
    bool operator==(const Ignored&) const = default;
};
struct Benchmarked {
    BenchMeasurement measurement;
    bool operator==(const Benchmarked&) const = default;
};
struct TimeLimitExceeded {
    bool operator==(const TimeLimitExceeded&) const = default;
};
}  // namespace result

// How one test or benchmark ended, as the console driver and formatters see
// it. The order of the alternatives is the monitor's wire code of each.
using TestResult = std::variant<result::Passed, result::Failed, result::FailedWithMessage, result::Ignored,
                                result::Benchmarked, result::TimeLimitExceeded>;

// Failed, FailedWithMessage and TimeLimitExceeded count as failures.
bool is_failure(const TestResult& r);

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
    // The panic message or returned error of a body that failed; for a body
    // whose only failures were checks, the first failed check's report;
    // empty otherwise.
    std::string failure_message;
    // Where that failure was raised ("file:line"); empty when unknown (the
    // test's own position stands for it).
    std::string failure_at;
    // The type of an exception that escaped the body (not a panic raised by
    // an assertion or zevatest::panic): the failure is an error. Empty
    // otherwise.
    std::string error_type;
    // A benchmark's entries for the ZEVA_BENCH_JSON_FILE export, JSON
    // objects separated by ",\n", whatever its result (a regression that
    // fails it included); empty when no export was asked for, and for tests.
    std::string bench_record;
};

}  // namespace zevatest
