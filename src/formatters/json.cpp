#include "formatters/json.hpp"

#include "base/json_text.hpp"

#include "base/utf8.hpp"
#include "base/variant.hpp"
#include "formatters/text.hpp"
#include "rt/process.hpp"

namespace zevatest {

void EscapedString::append_to(std::string& out) const { append_json_escaped(out, text); }

namespace {

// Builds "{ "key": value, ... }\n" member by member.
class JsonObject {
public:
    JsonObject& str(std::string_view key, std::string_view value) {
        begin(key);
        text_ += '"';
        EscapedString{value}.append_to(text_);
        text_ += '"';
        return *this;
    }
    JsonObject& num(std::string_view key, std::uint64_t value) {
        begin(key);
        text_ += std::to_string(value);
        return *this;
    }
    JsonObject& f64(std::string_view key, double value) {
        begin(key);
        text_ += fmt_f64(value);
        return *this;
    }
    JsonObject& boolean(std::string_view key, bool value) {
        begin(key);
        text_ += value ? "true" : "false";
        return *this;
    }
    // A member already written as `"key": value`.
    JsonObject& member(std::string_view text) {
        separate();
        text_ += text;
        return *this;
    }
    std::string finish() && {
        text_ += " }\n";
        return std::move(text_);
    }

private:
    void separate() {
        if (!first_) text_ += ", ";
        first_ = false;
    }
    void begin(std::string_view key) {
        separate();
        text_ += '"';
        text_ += key;
        text_ += "\": ";
    }
    std::string text_ = "{ ";
    bool first_ = true;
};

std::string string_member(std::string_view key, std::string_view value) {
    std::string m = "\"";
    m += key;
    m += "\": \"";
    EscapedString{value}.append_to(m);
    m += '"';
    return m;
}

}  // namespace

JsonFormatter::JsonFormatter(OutputLocation out) : out_(std::move(out)) {}

void JsonFormatter::writeln_message(std::string_view line) {
    ZEVA_INVARIANT(!line.empty() && line.back() == '\n');
    out_.write_all(line);
}

void JsonFormatter::write_event(std::string_view name, std::string_view event,
                                const std::optional<TestExecTime>& exec_time,
                                const std::optional<std::string>& stdout_text, const std::optional<std::string>& extra) {
    JsonObject o;
    o.str("type", "test").str("name", name).str("event", event);
    if (exec_time) o.f64("exec_time", duration_secs_f64(exec_time->d));
    if (stdout_text) o.str("stdout", *stdout_text);
    if (extra) o.member(*extra);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_discovery_start() {
    writeln_message(std::move(JsonObject().str("type", "suite").str("event", "discovery")).finish());
}

void JsonFormatter::write_test_discovered(const TestDesc& desc, std::string_view test_type) {
    JsonObject o;
    o.str("type", test_type)
        .str("event", "discovered")
        .str("name", desc.name.as_slice())
        .boolean("ignore", desc.ignore)
        .str("ignore_message", desc.ignore_message.value_or(""))
        .str("source_path", desc.source_path)
        .num("start_line", desc.start_line)
        .num("start_col", desc.start_col)
        .num("end_line", desc.end_line)
        .num("end_col", desc.end_col);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_discovery_finish(const ConsoleTestDiscoveryState& state) {
    JsonObject o;
    o.str("type", "suite")
        .str("event", "completed")
        .num("tests", state.tests)
        .num("benchmarks", state.benchmarks)
        .num("total", state.tests + state.benchmarks)
        .num("ignored", state.ignored);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    JsonObject o;
    o.str("type", "suite").str("event", "started").num("test_count", test_count);
    if (shuffle_seed) o.num("shuffle_seed", *shuffle_seed);
    writeln_message(std::move(o).finish());
}

void JsonFormatter::write_test_start(const TestDesc& desc) {
    writeln_message(
        std::move(JsonObject().str("type", "test").str("event", "started").str("name", desc.name.as_slice())).finish());
}

void JsonFormatter::write_timeout(const TestDesc& desc) {
    writeln_message(
        std::move(JsonObject().str("type", "test").str("event", "timeout").str("name", desc.name.as_slice())).finish());
}

void JsonFormatter::write_result(const CompletedTest& test, const ConsoleTestState& state) {
    const TestDesc& desc = test.desc;
    const TestResult& result = test.result;
    const std::optional<TestExecTime>& exec_time = test.exec_time;
    const std::string_view stdout_bytes = test.captured_output;
    std::optional<std::string> stdout_text;
    if (!stdout_bytes.empty() && (state.options.show_output || !std::holds_alternative<result::Passed>(result)))
        stdout_text = utf8::lossy(stdout_bytes);
    const std::string_view name = desc.name.as_slice();

    const auto event = [&](std::string_view word, const std::optional<std::string>& extra) {
        write_event(name, word, exec_time, stdout_text, extra);
    };
    std::visit(Overloaded{
                   [&](const result::Passed&) { event("ok", std::nullopt); },
                   [&](const result::Failed&) { event("failed", std::nullopt); },
                   [&](const result::FailedWithMessage& r) { event("failed", string_member("message", r.message)); },
                   [&](const result::Ignored&) {
                       event("ignored", desc.ignore_message
                                            ? std::optional(string_member("message", *desc.ignore_message))
                                            : std::nullopt);
                   },
                   [&](const result::TimeLimitExceeded&) {
                       event("failed", std::string("\"reason\": \"time limit exceeded\""));
                   },
                   [&](const result::Benchmarked& r) {
                       const Summary& s = r.measurement.ns_iter_summary;
                       JsonObject o;
                       o.str("type", "bench").str("name", name).f64("median", s.median);
                       o.f64("deviation", s.max - s.min);
                       // The member keeps its fixed name; it holds MB/s (10^6 bytes).
                       const std::size_t mb = r.measurement.mb_per_second;
                       if (mb != 0) o.num("mib_per_second", mb);
                       writeln_message(std::move(o).finish());
                   },
               },
               result);
}

bool JsonFormatter::write_run_finish(const ConsoleTestState& state) {
    JsonObject o;
    o.str("type", "suite")
        .str("event", state.ok() ? "ok" : "failed")
        .num("passed", state.passed)
        .num("failed", state.failed)
        .num("ignored", state.ignored)
        .num("measured", state.measured)
        .num("filtered_out", state.filtered_out);
    if (state.exec_time) o.f64("exec_time", duration_secs_f64(state.exec_time->d));
    writeln_message(std::move(o).finish());
    return state.ok();
}

}  // namespace zevatest
