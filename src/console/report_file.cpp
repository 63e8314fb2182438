/*
 * Turns the run's completed tests into a JUnit XML report. During the run, record, record_not_run
 * and record_run_errors add entries; record turns each CompletedTest into a Case, choosing its
 * message by result and passing a failure through failure_text for its kind, element and one-line
 * summary. After the run, write hands write_xml to write_file_replacing: a header with counts, the
 * cases ordered by class then name, then the run errors. An IoError there becomes one
 * standard-error line and false. The sidecar lock is a member, so it is held from construction
 * until the ReportFile is destroyed.
 */
#include "console/report_file.hpp"

#include "base/file_replace.hpp"
#include "base/io.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/variant.hpp"
#include "formatters/formatter.hpp"
#include "formatters/junit.hpp"
#include "model/exec_time.hpp"
#include "rt/panic.hpp"

#include <algorithm>
#include <tuple>
#include <unistd.h>

namespace zevatest {

namespace {

// The time is formatted in UTC with no zone suffix; the 19-character result fits easily in the
// 32-byte buffer.
std::string iso_timestamp(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

std::string host_name() {
    char buf[256] = {};
    // One byte is held back and the buffer starts zeroed, so the name stays terminated even when
    // gethostname truncates without a terminator; an error or an empty name gives "localhost".
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
    return buf;
}

std::string_view first_line(std::string_view s) { return s.substr(0, s.find('\n')); }

// How a failed test appears in the report: its kind, whether it is an
// <error> rather than a <failure>, the one-line summary (where, what) and
// the full text.
struct FailureText {
    std::string kind;
    bool error = false;
    std::string summary;
    std::string text;
};

// Failure kinds: an exception that escaped the body is an error of its
// type; a test process that ended under it (a crash) and a test that ran out
// of time are errors "crash" and "timeout"; the rest, assertion failures,
// failed checks and returned failures, are failures "assert" (a test over
// its time limit: "timeout"). Each summary starts with "file:line: ": where
// the failure was raised, or the test's own position.
FailureText failure_text(const CompletedTest& c, std::string message) {
    std::string at = !c.failure_at.empty() ? c.failure_at : rt::test_position(c.desc);
    FailureText f;
    f.kind = "assert";
    std::string what(first_line(message));
    // An exception's type is checked first, so it decides the kind even when the message begins
    // like a crash or timeout text.
    if (!c.error_type.empty()) {
        f.kind = c.error_type;
        f.error = true;
        what = rt::unexpected_exception_text(c.error_type, what);
        if (message.empty()) message = rt::unexpected_exception_text(c.error_type, "");
    } else if (message.starts_with("the test process ended")) {
        f.kind = "crash";
        f.error = true;
    } else if (message.starts_with("timed out after")) {
        f.kind = "timeout";
        f.error = true;
    } else if (std::holds_alternative<result::TimeLimitExceeded>(c.result)) {
        f.kind = "timeout";
    } else if (std::holds_alternative<result::FailedWithMessage>(c.result) && !c.failure_message.empty()) {
        // Failed checks: the count, then the first one.
        const std::string first = utf8::lossy(c.failure_message);
        // The summary gets the first line of the first failed check after the message's own first
        // line, and the text gets that whole check after a blank line.
        what += ", the first: " + std::string(first_line(first));
        message += "\n\n" + first;
    }
    // With no position at all the summary is just what failed; at "t.cpp:12" and what "boom" give
    // "t.cpp:12: boom".
    f.summary = at.empty() ? what : at + ": " + what;
    f.text = std::move(message);
    return f;
}

std::string time_limit_reason(const std::optional<TestTimeOptions>& limits, const TestDesc& desc, Duration took) {
    std::string reason = "test ran " + seconds_text(took, 3) + "s";
    if (limits) reason += ", over its time limit of " + seconds_text(limits->critical_time(desc), 3) + "s";
    return reason;
}

}  // namespace

ReportFile::ReportFile(ReportFileOpts opts, std::optional<TestTimeOptions> time_options)
    : opts_(std::move(opts)),
      time_options_(std::move(time_options)),
      started_(std::time(nullptr)),
      lock_(opts_.path) {
    // lock_ is declared last and built from opts_.path, already filled, not from the moved-from
    // opts; a busy lock only warns, and the report is still written.
    if (lock_.state() == SidecarLock::State::Busy)
        write_stderr("warning: another process is writing the report file " + opts_.path +
                     " at the same time; the last to finish replaces the other's report\n");
}

void ReportFile::record(const CompletedTest& c) {
    auto [class_name, name] = parse_class_name(c.desc);
    // Fields in declaration order: time is the wall time and output the captured text made valid
    // UTF-8; message, summary and kind are filled below.
    Case k{replace_all(class_name, "::", "."), std::move(name), c.result, c.wall_time, {},
           utf8::lossy(c.captured_output), {}, {}, false};
    k.message = std::visit(
        Overloaded{
            [&](const result::Failed&) { return utf8::lossy(c.failure_message); },
            [](const result::FailedWithMessage& r) { return r.message; },
            [&](const result::TimeLimitExceeded&) { return time_limit_reason(time_options_, c.desc, c.wall_time); },
            [&](const result::Ignored&) { return std::string(c.desc.ignore_message.value_or("")); },
            [](const result::Passed&) { return std::string(); },
            [](const result::Benchmarked&) { return std::string(); },
        },
        c.result);
    // For a failure the message chosen above is handed to failure_text and comes back as the
    // element's full text.
    if (is_failure(c.result)) {
        FailureText f = failure_text(c, std::move(k.message));
        k.kind = std::move(f.kind);
        k.error = f.error;
        k.summary = std::move(f.summary);
        k.message = std::move(f.text);
    }
    cases_.push_back(std::move(k));
}

void ReportFile::record_not_run(const TestDesc& desc, const std::string& reason) {
    auto [class_name, name] = parse_class_name(desc);
    // A test that never ran gets zero time and an Ignored result, so it counts as skipped and its
    // message becomes the <skipped> element's.
    cases_.push_back(Case{replace_all(class_name, "::", "."), std::move(name), result::Ignored{}, {},
                          "did not run: " + reason, {}, {}, {}, false});
}

void ReportFile::record_run_errors(const std::vector<std::string>& lines) {
    run_errors_.insert(run_errors_.end(), lines.begin(), lines.end());
}

void ReportFile::write_xml(Writer& file, Duration run_time) const {
    // Sorted through pointers so recorded output is not copied; std::sort is not stable, so equal
    // class and name pairs may come out in either order.
    std::vector<const Case*> sorted;
    sorted.reserve(cases_.size());
    std::size_t failures = 0;
    std::size_t errors = 0;
    std::size_t skipped = 0;
    for (const Case& k : cases_) {
        sorted.push_back(&k);
        if (std::holds_alternative<result::Ignored>(k.result)) ++skipped;
        // Each failure counts once, as an error or a failure by its element; the suite's errors
        // attribute also adds one per run error line.
        if (is_failure(k.result)) ++(k.error ? errors : failures);
    }
    std::sort(sorted.begin(), sorted.end(), [](const Case* a, const Case* b) {
        return std::tie(a->class_name, a->name) < std::tie(b->class_name, b->name);
    });

    const std::string suite = xml_attr_escape(opts_.suite_name);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    out += "<testsuite name=\"" + suite + "\" package=\"" + suite + "\" id=\"0\" tests=\"" +
           std::to_string(cases_.size()) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors + run_errors_.size()) + "\" skipped=\"" +
           std::to_string(skipped) + "\" time=\"" + seconds_text(run_time, 3) + "\" timestamp=\"" +
           iso_timestamp(started_) + "\" hostname=\"" + xml_attr_escape(host_name()) + "\">\n<properties/>\n";
    // Written in blocks of about 64 KiB (or one test case, if larger): the
    // captured output of a whole suite is held once, not twice.
    for (const Case* k : sorted) {
        // The block is flushed before a case is added, so out grows past 64 KiB by at most one
        // case's text.
        if (out.size() >= 64 * 1024) {
            file.write_all(out);
            out.clear();
        }
        out += "<testcase classname=\"" + xml_attr_escape(k->class_name) + "\" name=\"" + xml_attr_escape(k->name) +
               "\" time=\"" + seconds_text(k->time, 3) + "\"";
        const bool failed = is_failure(k->result);
        const bool skipped_case = std::holds_alternative<result::Ignored>(k->result);
        if (!failed && !skipped_case && k->output.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">";
        if (skipped_case) {
            out += "<skipped message=\"" + xml_attr_escape(k->message) + "\"/>";
        } else if (failed) {
            const char* element = k->error ? "error" : "failure";
            out += std::string("<") + element + " message=\"" + xml_attr_escape(k->summary) + "\" type=\"" +
                   xml_attr_escape(k->kind) + "\">";
            if (!k->message.empty()) out += str_to_cdata_lines(k->message);
            out += std::string("</") + element + ">";
        }
        if (!k->output.empty()) out += "<system-out>" + str_to_cdata_lines(k->output) + "</system-out>";
        out += "</testcase>\n";
    }
    out += "<system-out/>\n";
    if (run_errors_.empty()) {
        out += "<system-err/>\n";
    } else {
        std::string lines;
        // Each run error becomes its own "error: " line inside the suite's <system-err>.
        for (const std::string& line : run_errors_) lines += "error: " + line + "\n";
        out += "<system-err>" + str_to_cdata_lines(lines) + "</system-err>\n";
    }
    out += "</testsuite>\n</testsuites>\n";
    file.write_all(out);
}

bool ReportFile::write(Duration run_time) const {
    try {
        write_file_replacing(opts_.path, [&](Writer& file) { write_xml(file, run_time); });
    } catch (const IoError& e) {
        const std::string line = "error: failed to write the report file " + opts_.path + ": " + e.message() + "\n";
        write_stderr(line);
        return false;
    }
    return true;
}

}  // namespace zevatest
