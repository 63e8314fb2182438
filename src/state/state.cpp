// The console driver's state records and the log file.
#include "state/state.hpp"

#include "base/variant.hpp"
#include "model/bench_text.hpp"

namespace zevatest {

// Successes are kept only with show_output in the pretty or terse format. The options are copied
// into the state.
ConsoleTestState::ConsoleTestState(const TestOpts& opts)
    : keep_successes(opts.options.show_output &&
                     (opts.output_format == OutputFormat::Pretty || opts.output_format == OutputFormat::Terse)),
      options(opts.options) {
    // The log file is opened here, honouring logfile_append, so an unopenable path fails before
    // any result is logged.
    if (opts.logfile) log_file = std::make_unique<FileWriter>(*opts.logfile, opts.logfile_append);
}

void ConsoleTestState::write_log(std::string_view text) {
    if (log_file) log_file->write_all(text);
}

void ConsoleTestState::write_log_result(const TestDesc& desc, const TestResult& result,
                                        const std::optional<TestExecTime>& t) {
    // Each result kind becomes the start of the line. For example, an ignored test named a::b with
    // the message "slow" logs "ignored: slow a::b".
    std::string line = std::visit(
        Overloaded{
            [](const result::Passed&) -> std::string { return "ok"; },
            [](const result::Failed&) -> std::string { return "failed"; },
            [](const result::FailedWithMessage& r) { return "failed: " + r.message; },
            [&](const result::Ignored&) {
                return desc.ignore_message ? "ignored: " + std::string(*desc.ignore_message) : "ignored";
            },
            [](const result::Benchmarked& r) { return fmt_bench_samples(r.measurement); },
            [](const result::TimeLimitExceeded&) -> std::string { return "failed (time limit exceeded)"; },
        },
        result);
    line += ' ';
    line += desc.name.as_slice();
    write_log(line);
    // The time, when given, goes between the name and the newline, as " <time>".
    if (t) write_log(" <" + t->to_string() + ">");
    write_log("\n");
}

ConsoleTestDiscoveryState::ConsoleTestDiscoveryState(const TestOpts& opts) {
    // Discovery opens the same path but passes no append flag.
    if (opts.logfile) log_file = std::make_unique<FileWriter>(*opts.logfile);
}

}  // namespace zevatest
