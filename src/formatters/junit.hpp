// The JUnit XML report: the writer that turns collected results into XML,
// the formatter that prints it, and the XML text helpers.
#pragma once

#include "formatters/collecting.hpp"

#include <string>
#include <utility>
#include <vector>

namespace zevatest {

// Writes `<?xml version="1.0" encoding="UTF-8"?>`, without a line end.
void write_junit_declaration(Writer& out);

// Writes the report after the declaration as one line ending in "\n":
// <testsuites><testsuite ...> one <testcase> per result (ignored tests have
// none) </testsuite></testsuites>. Counts come from `state`; captured output
// of passing tests appears only with state.options.show_output. A write
// error ends the report where it happened. Throws IoError.
void write_junit_report(Writer& out, const std::vector<CollectedResult>& results, const ConsoleTestState& state);

// Whether write_junit_report writes the captured output of a test with this
// result: for a failure (not a time limit), and for a pass with
// --show-output.
bool junit_writes_output(const TestResult& result, const ConsoleTestState& state);

// The JUnit report on standard output: the declaration when the run starts,
// the report when it ends.
class JunitFormatter final : public CollectingFormatter {
public:
    explicit JunitFormatter(OutputLocation out) : out_(std::move(out)) {}
    void write_run_start(std::size_t, std::optional<std::uint64_t>) override { write_junit_declaration(out_.writer()); }

private:
    void write_report(const std::vector<CollectedResult>& results, const ConsoleTestState& state) override {
        write_junit_report(out_.writer(), results, state);
    }
    bool writes_output(const TestResult& result, const ConsoleTestState& state) const override {
        return junit_writes_output(result, state);
    }

    OutputLocation out_;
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

// The text as CDATA with its line breaks kept: one section, split in two
// only where the text holds "]]>". Characters XML does not allow are
// replaced first (xml_char_safe).
std::string str_to_cdata_lines(std::string_view s);

// The text as an XML attribute value: & < " and line feed replaced by
// &amp; &lt; &quot; &#xA;, after xml_char_safe.
std::string xml_attr_escape(std::string_view s);

// (class name, test name) of a test, by its test type:
//   Unit:         "a::b::c" -> ("a::b", "c"); "solo" -> (JUNIT_TOP_LEVEL_CLASS, "solo");
//                 a table row's or typed test's name splits after its
//                 table's name (TestDesc::class_name_size):
//                 "t::std::list<int>" -> ("t", "std::list<int>")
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
