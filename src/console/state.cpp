// The console driver's state records and the log file.
#include "console/state.hpp"

#include "model/bench_text.hpp"

namespace zevatest {

// keep_successes is set only when output is shown and the format is Pretty or Terse; show_output
// with Json leaves it false.
ConsoleTestState::ConsoleTestState(const TestOpts& opts)
    : keep_successes(opts.options.show_output &&
                     (opts.output_format == OutputFormat::Pretty || opts.output_format == OutputFormat::Terse)),
      options(opts.options) {
    // Without a log file path no file is opened, and write_log then writes nothing.
    if (opts.logfile) log_file = std::make_unique<FileWriter>(*opts.logfile);
}

void ConsoleTestState::write_log(std::string_view text) {
    if (log_file) log_file->write_all(text);
}

// Builds "<verdict> <name>" and then adds " <time>" when a time was measured, and a newline; a
// passing test named a writes "ok a" and then the newline.
void ConsoleTestState::write_log_result(const TestDesc& desc, const TestResult& result,
                                        const std::optional<TestExecTime>& t) {
    std::string line;
    switch (result.kind) {
    case TestResult::Kind::Passed: line = "ok"; break;
    case TestResult::Kind::Failed: line = "failed"; break;
    case TestResult::Kind::FailedWithMessage: line = "failed: " + result.message; break;
    case TestResult::Kind::Ignored:
        if (desc.ignore_message) {
            line = "ignored: ";
            line += *desc.ignore_message;
        } else {
            line = "ignored";
        }
        break;
    // A benchmark's verdict is its sample text, so its line starts with the measurement, not with
    // a status word.
    case TestResult::Kind::Benchmarked: line = fmt_bench_samples(result.bench); break;
    case TestResult::Kind::TimeLimitExceeded: line = "failed (time limit exceeded)"; break;
    }
    line += ' ';
    line += desc.name.as_slice();
    write_log(line);
    // The time is a separate write after the line, so it appears only for a measured test.
    if (t) write_log(" <" + t->to_string() + ">");
    write_log("\n");
}

ConsoleTestDiscoveryState::ConsoleTestDiscoveryState(const TestOpts& opts) {
    if (opts.logfile) log_file = std::make_unique<FileWriter>(*opts.logfile);
}

}  // namespace zevatest
