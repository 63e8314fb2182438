/*
 * Turns collected test results into one JUnit XML report line. parse_class_name splits each test's
 * name into a class and a test name according to its test type. xml_char_safe, xml_attr_escape and
 * the CDATA helpers make any text a test printed fit inside attributes and sections.
 * write_junit_report then writes a testsuite element carrying the run's counts, one testcase per
 * result that is not ignored, and the closing tags. Every piece goes straight to
 * Writer::write_all, and the report is meant to follow the declaration that
 * write_junit_declaration writes at run start.
 */
#include "formatters/junit.hpp"

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/variant.hpp"
#include "formatters/text.hpp"

namespace zevatest {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Strips the characters is_space accepts from both ends, so " a\t" becomes "a" and an all-blank
// string becomes empty.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string xml_char_safe(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode_at(s, i);
        // Only a well-formed code point can be disallowed. In "a\x01b" the 0x01 becomes U+FFFD
        // while tab, line feed and carriage return stay as they are.
        const bool disallowed = d.ok && ((d.cp < 0x20 && d.cp != '\t' && d.cp != '\n' && d.cp != '\r') ||
                                         d.cp == 0xFFFE || d.cp == 0xFFFF);
        if (disallowed) {
            out += utf8::REPLACEMENT;
        } else {
            out.append(s.substr(i, d.len));  // ill-formed bytes are left to the caller
        }
        // Advances by the decoded length, so a multi-byte character is copied or replaced as a
        // whole.
        i += d.len;
    }
    return out;
}

namespace {

// The inside of a CDATA section: allowed characters only, "]]>" split
// across two sections.
std::string cdata_body(std::string_view s) { return replace_all(xml_char_safe(s), "]]>", "]]]]><![CDATA[>"); }

}  // namespace

// Splitting "]]>" first matters because the replacements below insert "]]>" themselves and must
// not be split again. For example, "a\nb" becomes "<![CDATA[a]]>&#xA;<![CDATA[b]]>" and "a<?b"
// becomes "a<]]><![CDATA[?b" inside a section.
std::string str_to_cdata(std::string_view s) {
    std::string t = cdata_body(s);
    t = replace_all(t, "<?", "<]]><![CDATA[?");
    t = replace_all(t, "\n", "]]>&#xA;<![CDATA[");
    // Removes empty sections left between consecutive line feeds. For "\n\n" the body
    // "]]>&#xA;<![CDATA[]]>&#xA;<![CDATA[" becomes "]]>&#xA;&#xA;<![CDATA[".
    t = replace_all(t, "<![CDATA[]]>", "");
    return "<![CDATA[" + t + "]]>";
}

// Line feeds stay literal here. "x]]>y" gives "<![CDATA[x]]]]><![CDATA[>y]]>".
std::string str_to_cdata_lines(std::string_view s) {
    return "<![CDATA[" + cdata_body(s) + "]]>";
}

std::string xml_attr_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Works byte by byte on the cleaned text. All four escaped characters are ASCII, so bytes of
    // UTF-8 sequences, which are all 0x80 or above, pass through unchanged. For example, a"<b
    // becomes a&quot;&lt;b.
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
    // A name with no "::" belongs to the top-level class: "solo" gives ("main", "solo").
    if (pieces.size() == 1) return {std::string(JUNIT_TOP_LEVEL_CLASS), std::string(name)};
    std::string class_name;
    // Joins every piece but the last back together, so "a::b::c" gives class "a::b" and test "c".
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
    // Needs exactly two pieces, so "p - x - y" keeps its whole name under the unsplit class.
    if (pieces.size() != 2) return {std::string(JUNIT_UNSPLIT_DOC_CLASS), std::string(name)};
    return {std::string(trim_blanks(pieces[0])), std::string(trim_blanks(pieces[1]))};
}

std::pair<std::string, std::string> parse_class_name(const TestDesc& desc) {
    const std::string_view name = desc.name.as_slice();
    switch (desc.test_type) {
    case TestType::Unit:
        // The recorded class length is used only when it is nonzero, shorter than the name and
        // followed by "::". With "t::std::list<int>" and size 1 this gives ("t",
        // "std::list<int>"), where the generic split would give ("t::std", "list<int>").
        if (desc.class_name_size != 0 && desc.class_name_size < name.size() &&
            name.substr(desc.class_name_size).starts_with("::"))
            return {std::string(name.substr(0, desc.class_name_size)), std::string(name.substr(desc.class_name_size + 2))};
        return parse_class_name_unit(name);
    case TestType::Integration: return parse_class_name_integration(name);
    case TestType::Doc: return parse_class_name_doc(name);
    // Unclassified leaves the switch and falls to the "unknown" class below.
    case TestType::Unclassified: break;
    }
    return {"unknown", std::string(name)};
}

bool junit_writes_output(const TestResult& result, const ConsoleTestState& state) {
    // A pass shows output only under --show-output. Failures always do. Time limits, benchmarks
    // and ignored tests never do.
    if (std::holds_alternative<result::Passed>(result)) return state.options.show_output;
    return std::holds_alternative<result::Failed>(result) || std::holds_alternative<result::FailedWithMessage>(result);
}

void write_junit_declaration(Writer& out) { out.write_all("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }

void write_junit_report(Writer& out, const std::vector<CollectedResult>& results, const ConsoleTestState& state) {
    const auto write = [&](std::string_view text) { out.write_all(text); };
    write("<testsuites>");
    // The tests attribute is state.total, which includes ignored tests even though they get no
    // testcase element below.
    std::string suite = "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"";
    suite += std::to_string(state.run_errors);
    suite += "\" failures=\"";
    suite += std::to_string(state.failed);
    suite += "\" tests=\"";
    suite += std::to_string(state.total);
    suite += "\" skipped=\"";
    suite += std::to_string(state.ignored);
    suite += "\" >";
    write(suite);

    for (const CollectedResult& e : results) {
        // Computed once per result and shared by the lambdas below. Only the names are escaped,
        // not class_prefix.
        const std::pair<std::string, std::string> names = parse_class_name(e.desc);  // (class, test)
        // The opening tag up to its attributes' end, without ">" or "/>".
        const auto testcase = [&](std::string_view class_prefix, double secs) {
            std::string open = "<testcase classname=\"";
            open += class_prefix;
            open += xml_attr_escape(names.first);
            open += "\" name=\"";
            open += xml_attr_escape(names.second);
            open += "\" time=\"";
            open += fmt_f64(secs);
            open += '"';
            return open;
        };
        const auto system_out = [&] {
            write("<system-out>");
            // Captured bytes are made valid UTF-8 first. str_to_cdata then keeps the output on the
            // report's single line.
            write(str_to_cdata(utf8::lossy(e.stdout_bytes)));
            write("</system-out>");
        };
        // A failure's test case: its <failure> element, then the output
        // when `with_output`.
        const auto failed = [&](std::string_view failure, bool with_output) {
            std::string open = testcase("", duration_secs_f64(e.exec_time));
            open += '>';
            write(open);
            write(failure);
            // Output is skipped when it is empty or when the caller passes false, as for a time
            // limit.
            if (with_output && !e.stdout_bytes.empty()) system_out();
            write("</testcase>");
        };
        std::visit(Overloaded{
                       [&](const result::Passed&) {
                           write(testcase("", duration_secs_f64(e.exec_time)));
                           // The same test junit_writes_output gives the collecting formatter.
                           // Without output the element closes itself.
                           if (!e.stdout_bytes.empty() && junit_writes_output(e.result, state)) {
                               write(">");
                               system_out();
                               write("</testcase>");
                           } else {
                               write("/>");
                           }
                       },
                       [&](const result::Failed&) { failed("<failure type=\"assert\"/>", true); },
                       [&](const result::FailedWithMessage& r) {
                           std::string failure = "<failure message=\"";
                           failure += xml_attr_escape(r.message);
                           failure += "\" type=\"assert\"/>";
                           failed(failure, true);
                       },
                       [&](const result::TimeLimitExceeded&) { failed("<failure type=\"timeout\"/>", false); },
                       [&](const result::Benchmarked& r) {
                           // The class gets a "benchmark::" prefix, and the time attribute takes
                           // the measurement's ns_iter_summary.sum. The element has no children.
                           std::string bench = testcase("benchmark::", r.measurement.ns_iter_summary.sum);
                           bench += " />";
                           write(bench);
                       },
                       [](const result::Ignored&) {},
                   },
                   e.result);
    }

    // Empty suite-level output elements, then the closing tags. The final "\n" is the report's
    // only line end.
    write("<system-out/>");
    write("<system-err/>");
    write("</testsuite>");
    write("</testsuites>");
    write("\n");
}

}  // namespace zevatest
