// The JUnit XML report: the XML declaration at run start, every result kept
// in memory, and the whole report written as one line at the end.
#pragma once

#include "formatters/formatter.hpp"

#include <utility>

namespace zevatest {

class JunitFormatter final : public OutputFormatter {
public:
    explicit JunitFormatter(OutputLocation out);
    void write_discovery_start() override {}
    void write_test_discovered(const TestDesc&, std::string_view) override {}
    void write_discovery_finish(const ConsoleTestDiscoveryState&) override {}
    void write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void write_test_start(const TestDesc&) override {}
    void write_timeout(const TestDesc&) override {}
    void write_result(const TestDesc& desc, const TestResult& result, const std::optional<TestExecTime>& exec_time,
                      std::string_view stdout_bytes, const ConsoleTestState& state) override;
    bool write_run_finish(const ConsoleTestState& state) override;

private:
    struct Entry {
        TestDesc desc;
        TestResult result;
        Duration exec_time;
        std::string stdout_bytes;
    };
    // Writes the text as it is (always a single line); no flush.
    void write_message(std::string_view text);

    OutputLocation out_;
    std::vector<Entry> results_;
};

// Class name of unit tests whose name has no "::" part: one word standing
// for the whole test program.
inline constexpr std::string_view JUNIT_TOP_LEVEL_CLASS = "main";
// Class name of documentation tests whose name does not split into a class
// and a test name at exactly one " - "; the test name is then the whole name.
inline constexpr std::string_view JUNIT_UNSPLIT_DOC_CLASS = "doc";

// The text with every character that XML 1.0 does not allow (C0 controls
// other than tab, line feed and carriage return; U+FFFE; U+FFFF) replaced by
// U+FFFD, so that a report stays well-formed whatever a test printed.
std::string xml_char_safe(std::string_view s);

// Wraps text in CDATA sections so that it stays on one line: line feeds
// become &#xA; between sections, and no section holds "]]>" or "<?".
// Characters XML does not allow are replaced first (xml_char_safe).
std::string str_to_cdata(std::string_view s);

// The text as an XML attribute value: & < " and line feed replaced by
// &amp; &lt; &quot; &#xA;, after xml_char_safe.
std::string xml_attr_escape(std::string_view s);

// (class name, test name) of a test, by its test type:
//   Unit:         "a::b::c" -> ("a::b", "c"); "solo" -> (JUNIT_TOP_LEVEL_CLASS, "solo")
//   Integration:  ("integration", name)
//   Doc:          "path - item" -> ("path", "item"), both trimmed of ASCII
//                 whitespace;
//                 any other name -> (JUNIT_UNSPLIT_DOC_CLASS, name)
//   Unclassified: ("unknown", name)
std::pair<std::string, std::string> parse_class_name(const TestDesc& desc);
std::pair<std::string, std::string> parse_class_name_unit(std::string_view name);
std::pair<std::string, std::string> parse_class_name_integration(std::string_view name);
std::pair<std::string, std::string> parse_class_name_doc(std::string_view name);

}  // namespace zevatest
