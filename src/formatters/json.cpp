/*
 * Writes a listing or a run as JSON lines, one object a line built by JsonObject in the kLine
 * layout and sent through writeln_message. Test events carry type, name and event, with exec_time,
 * stdout and one extra string member when they apply; a benchmark's result is a separate bench
 * object instead. The suite's discovery and run summaries are filled from the driver's state
 * records.
 */
#include "formatters/json.hpp"

#include "base/json_text.hpp"
#include "base/json_writer.hpp"
#include "base/utf8.hpp"
#include "base/variant.hpp"
#include "formatters/text.hpp"
#include "rt/process.hpp"

namespace zevatest {

// Appends the text as the body of a JSON string, escaped.
void EscapedString::append_to(std::string& out) const { append_json_escaped(out, text); }

namespace {

// One object a line: { "key": value, ... }
constexpr JsonLayout kLine{"{ ", ", ", " }\n"};

// { "type": "test", "event": <event>, "name": <the test's name> }
std::string test_line(std::string_view event, const TestDesc& desc) {
    JsonObject o(kLine);
    o.str("type", "test").str("event", event).str("name", desc.name.as_slice());
    return std::move(o).finish();
}

}  // namespace

JsonFormatter::JsonFormatter(OutputLocation out) : out_(std::move(out)) {}

void JsonFormatter::writeln_message(std::string_view line) {
    // Every message must be a whole non-empty line; kLine's closing " }\n" supplies the newline.
    ZEVA_INVARIANT(!line.empty() && line.back() == '\n');
    // Nothing is flushed here, unlike the human formatters' writes.
    out_.write_all(line);
}

void JsonFormatter::write_event(std::string_view name, std::string_view event,
                                const std::optional<TestExecTime>& exec_time,
                                const std::optional<std::string>& stdout_text, std::optional<StringMember> extra) {
    JsonObject o(kLine);
    // Members come in this order: type, name, event, then the optional ones.
    o.str("type", "test").str("name", name).str("event", event);
    // The time is written in seconds, in fixed notation.
    if (exec_time) o.fixed("exec_time", duration_secs_f64(exec_time->d));
    if (stdout_text) o.str("stdout", *stdout_text);
    if (extra) o.str(extra->key, extra->value);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_discovery_start() {
    writeln_message(std::move(JsonObject(kLine).str("type", "suite").str("event", "discovery")).finish());
}

void JsonFormatter::write_test_discovered(const TestDesc& desc, std::string_view test_type) {
    JsonObject o(kLine);
    o.str("type", test_type)
        .str("event", "discovered")
        .str("name", desc.name.as_slice())
        .boolean("ignore", desc.ignore)
        .str("ignore_message", desc.ignore_message.value_or(""))
        .str("source_path", desc.source_path)
        .integer("start_line", desc.start_line)
        .integer("start_col", desc.start_col)
        .integer("end_line", desc.end_line)
        .integer("end_col", desc.end_col);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_discovery_finish(const ConsoleTestDiscoveryState& state) {
    JsonObject o(kLine);
    o.str("type", "suite")
        .str("event", "completed")
        .integer("tests", state.tests)
        .integer("benchmarks", state.benchmarks)
        .integer("total", state.tests + state.benchmarks)
        .integer("ignored", state.ignored);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    JsonObject o(kLine);
    o.str("type", "suite").str("event", "started").integer("test_count", test_count);
    // The seed member appears only when the driver passes a seed.
    if (shuffle_seed) o.integer("shuffle_seed", *shuffle_seed);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_test_start(const TestDesc& desc) { writeln_message(test_line("started", desc)); }

void JsonFormatter::write_timeout(const TestDesc& desc) { writeln_message(test_line("timeout", desc)); }

void JsonFormatter::write_result(const CompletedTest& test, const ConsoleTestState& state) {
    const TestDesc& desc = test.desc;
    const TestResult& result = test.result;
    const std::optional<TestExecTime>& exec_time = test.exec_time;
    const std::string_view stdout_bytes = test.captured_output;
    std::optional<std::string> stdout_text;
    // Captured output is attached only when there is some and either output is shown or the test
    // did not pass; a failing test with output always carries it. Bytes that are not UTF-8 are
    // replaced in the JSON text.
    if (!stdout_bytes.empty() && (state.options.show_output || !std::holds_alternative<result::Passed>(result)))
        stdout_text = utf8::lossy(stdout_bytes);
    const std::string_view name = desc.name.as_slice();

    // Every non-benchmark result goes through this one helper with the same name, time and output;
    // each case only picks the word and the extra member.
    const auto event = [&](std::string_view word, std::optional<StringMember> extra) {
        write_event(name, word, exec_time, stdout_text, extra);
    };
    std::visit(Overloaded{
                   [&](const result::Passed&) { event("ok", std::nullopt); },
                   [&](const result::Failed&) { event("failed", std::nullopt); },
                   [&](const result::FailedWithMessage& r) { event("failed", StringMember{"message", r.message}); },
                   [&](const result::Ignored&) {
                       // An ignored test gets a message member only when its description has one.
                       event("ignored", desc.ignore_message
                                            ? std::optional(StringMember{"message", *desc.ignore_message})
                                            : std::nullopt);
                   },
                   [&](const result::TimeLimitExceeded&) {
                       // A time limit reads as an ordinary failure with a reason member rather
                       // than a message.
                       event("failed", StringMember{"reason", "time limit exceeded"});
                   },
                   [&](const result::Benchmarked& r) {
                       // A benchmark's line carries no event, time or output.
                       const Summary& s = r.measurement.ns_iter_summary;
                       JsonObject o(kLine);
                       o.str("type", "bench").str("name", name).fixed("median", s.median);
                       // The deviation is the range of the samples: min 90 and max 110 give 20.
                       o.fixed("deviation", s.max - s.min);
                       // The member keeps its fixed name; it holds MB/s (10^6 bytes).
                       const std::size_t mb = r.measurement.mb_per_second;
                       // A zero throughput leaves the member out.
                       if (mb != 0) o.integer("mib_per_second", mb);
                       writeln_message(std::move(o).finish());
                   },
               },
               result);
}

bool JsonFormatter::write_run_finish(const ConsoleTestState& state) {
    JsonObject o(kLine);
    // The event word and the returned verdict both come from state.ok().
    o.str("type", "suite")
        .str("event", state.ok() ? "ok" : "failed")
        .integer("passed", state.passed)
        .integer("failed", state.failed)
        .integer("ignored", state.ignored)
        .integer("measured", state.measured)
        .integer("filtered_out", state.filtered_out);
    // The run's total time is written only when the driver measured it.
    if (state.exec_time) o.fixed("exec_time", duration_secs_f64(state.exec_time->d));
    writeln_message(std::move(o).finish());
    return state.ok();
}

}  // namespace zevatest
