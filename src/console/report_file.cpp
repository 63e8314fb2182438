#include "console/report_file.hpp"

#include "base/file_replace.hpp"
#include "base/io.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/variant.hpp"
#include "formatters/formatter.hpp"
#include "formatters/junit.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <unistd.h>

namespace zevatest {

namespace {

// Seconds with three decimals, whatever C locale a test has set.
std::string seconds(Duration d) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, duration_secs_f64(d), std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

std::string iso_timestamp(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

std::string host_name() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
    return buf;
}

std::string_view first_line(std::string_view s) { return s.substr(0, s.find('\n')); }

std::string time_limit_reason(const std::optional<TestTimeOptions>& limits, const TestDesc& desc, Duration took) {
    std::string reason = "test ran " + seconds(took) + "s";
    if (limits) reason += ", over its time limit of " + seconds(limits->critical_time(desc)) + "s";
    return reason;
}

}  // namespace

ReportFile::ReportFile(ReportFileOpts opts, std::optional<TestTimeOptions> time_options)
    : opts_(std::move(opts)), time_options_(std::move(time_options)), started_(std::time(nullptr)) {}

void ReportFile::record(const CompletedTest& c) {
    auto [class_name, name] = parse_class_name(c.desc);
    Case k{replace_all(class_name, "::", "."), std::move(name), c.result, c.wall_time, {},
           utf8::lossy(c.captured_output)};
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
    cases_.push_back(std::move(k));
}

void ReportFile::write_xml(Writer& file, Duration run_time) const {
    std::vector<const Case*> sorted;
    sorted.reserve(cases_.size());
    std::size_t failures = 0;
    std::size_t skipped = 0;
    for (const Case& k : cases_) {
        sorted.push_back(&k);
        if (std::holds_alternative<result::Ignored>(k.result)) ++skipped;
        if (is_failure(k.result)) ++failures;
    }
    std::sort(sorted.begin(), sorted.end(), [](const Case* a, const Case* b) {
        return std::tie(a->class_name, a->name) < std::tie(b->class_name, b->name);
    });

    const std::string suite = xml_attr_escape(opts_.suite_name);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    out += "<testsuite name=\"" + suite + "\" package=\"" + suite + "\" id=\"0\" tests=\"" +
           std::to_string(cases_.size()) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
           std::to_string(skipped) + "\" time=\"" + seconds(run_time) + "\" timestamp=\"" + iso_timestamp(started_) +
           "\" hostname=\"" + xml_attr_escape(host_name()) + "\">\n<properties/>\n";
    // Written in blocks of about 64 KiB (or one test case, if larger): the
    // captured output of a whole suite is held once, not twice.
    for (const Case* k : sorted) {
        if (out.size() >= 64 * 1024) {
            file.write_all(out);
            out.clear();
        }
        out += "<testcase classname=\"" + xml_attr_escape(k->class_name) + "\" name=\"" + xml_attr_escape(k->name) +
               "\" time=\"" + seconds(k->time) + "\"";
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
            const char* type = std::holds_alternative<result::TimeLimitExceeded>(k->result) ? "timeout" : "assert";
            out += "<failure message=\"" + xml_attr_escape(first_line(k->message)) + "\" type=\"" + type + "\">";
            if (!k->message.empty()) out += str_to_cdata_lines(k->message);
            out += "</failure>";
        }
        if (!k->output.empty()) out += "<system-out>" + str_to_cdata_lines(k->output) + "</system-out>";
        out += "</testcase>\n";
    }
    out += "<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n";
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
