#include "formatters/junit.hpp"

namespace zevatest {

namespace {

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

// Splits at every occurrence of `sep`, left to right.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = s.find(sep, pos);
        if (hit == std::string_view::npos) break;
        pieces.push_back(s.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
    pieces.push_back(s.substr(pos));
    return pieces;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string xml_char_safe(std::string_view s) {
    constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += REPLACEMENT;
        } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF)) {
            out += REPLACEMENT;  // U+FFFE and U+FFFF are not XML characters either
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string str_to_cdata(std::string_view s) {
    std::string t = replace_all(xml_char_safe(s), "]]>", "]]]]><![CDATA[>");
    t = replace_all(t, "<?", "<]]><![CDATA[?");
    t = replace_all(t, "\n", "]]>&#xA;<![CDATA[");
    t = replace_all(t, "<![CDATA[]]>", "");
    return "<![CDATA[" + t + "]]>";
}

std::string xml_attr_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : xml_char_safe(s)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#xA;"; break;
        default: out += c;
        }
    }
    return out;
}

std::pair<std::string, std::string> parse_class_name_unit(std::string_view name) {
    const std::vector<std::string_view> pieces = split(name, "::");
    if (pieces.size() == 1) return {std::string(JUNIT_TOP_LEVEL_CLASS), std::string(name)};
    std::string class_name;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i != 0) class_name += "::";
        class_name += pieces[i];
    }
    return {std::move(class_name), std::string(pieces.back())};
}

std::pair<std::string, std::string> parse_class_name_integration(std::string_view name) {
    return {"integration", std::string(name)};
}

std::pair<std::string, std::string> parse_class_name_doc(std::string_view name) {
    const std::vector<std::string_view> pieces = split(name, " - ");
    if (pieces.size() != 2) return {std::string(JUNIT_UNSPLIT_DOC_CLASS), std::string(name)};
    return {std::string(trim(pieces[0])), std::string(trim(pieces[1]))};
}

std::pair<std::string, std::string> parse_class_name(const TestDesc& desc) {
    const std::string_view name = desc.name.as_slice();
    switch (desc.test_type) {
    case TestType::Unit: return parse_class_name_unit(name);
    case TestType::Integration: return parse_class_name_integration(name);
    case TestType::Doc: return parse_class_name_doc(name);
    case TestType::Unclassified: break;
    }
    return {"unknown", std::string(name)};
}

JunitFormatter::JunitFormatter(OutputLocation out) : out_(std::move(out)) {}

void JunitFormatter::write_message(std::string_view text) { out_.write_all(text); }

void JunitFormatter::write_run_start(std::size_t, std::optional<std::uint64_t>) {
    write_message("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void JunitFormatter::write_result(const TestDesc& desc, const TestResult& result,
                                  const std::optional<TestExecTime>& exec_time, std::string_view stdout_bytes,
                                  const ConsoleTestState&) {
    results_.push_back(Entry{desc, result, exec_time ? exec_time->d : Duration::zero(), std::string(stdout_bytes)});
}

bool JunitFormatter::write_run_finish(const ConsoleTestState& state) {
    write_message("<testsuites>");
    write_message("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
                  std::to_string(state.failed) + "\" tests=\"" + std::to_string(state.total) + "\" skipped=\"" +
                  std::to_string(state.ignored) + "\" >");

    // The entries leave the formatter here; after a write error the rest are
    // dropped with this local list.
    std::vector<Entry> results = std::move(results_);
    results_.clear();
    for (const Entry& e : results) {
        auto [class_name, test_name] = parse_class_name(e.desc);
        const std::string open = "<testcase classname=\"" + xml_attr_escape(class_name) + "\" name=\"" +
                                 xml_attr_escape(test_name) + "\" time=\"" + fmt_f64(duration_secs_f64(e.exec_time)) +
                                 "\"";
        switch (e.result.kind) {
        case TestResult::Kind::Passed:
            write_message(open);
            if (!e.stdout_bytes.empty() && state.options.show_output) {
                write_message("><system-out>");
                write_message(str_to_cdata(utf8_lossy(e.stdout_bytes)));
                write_message("</system-out>");
                write_message("</testcase>");
            } else {
                write_message("/>");
            }
            break;
        case TestResult::Kind::Failed:
        case TestResult::Kind::FailedWithMessage:
            write_message(open + ">");
            if (e.result.kind == TestResult::Kind::Failed) {
                write_message("<failure type=\"assert\"/>");
            } else {
                write_message("<failure message=\"" + xml_attr_escape(e.result.message) + "\" type=\"assert\"/>");
            }
            if (!e.stdout_bytes.empty()) {
                write_message("<system-out>");
                write_message(str_to_cdata(utf8_lossy(e.stdout_bytes)));
                write_message("</system-out>");
            }
            write_message("</testcase>");
            break;
        case TestResult::Kind::TimeLimitExceeded:
            write_message(open + ">");
            write_message("<failure type=\"timeout\"/>");
            write_message("</testcase>");
            break;
        case TestResult::Kind::Benchmarked:
            write_message("<testcase classname=\"benchmark::" + xml_attr_escape(class_name) + "\" name=\"" +
                          xml_attr_escape(test_name) + "\" time=\"" + fmt_f64(e.result.bench.ns_iter_summary.sum) +
                          "\" />");
            break;
        case TestResult::Kind::Ignored: break;
        }
    }

    write_message("<system-out/>");
    write_message("<system-err/>");
    write_message("</testsuite>");
    write_message("</testsuites>");
    write_message("\n");
    return state.failed == 0;
}

}  // namespace zevatest
