/*
 * Checks the command-line layer: how match_args splits arguments against an option table, the
 * exact error messages it gives, and the text of the usage listing and the full help. Most
 * matching tests use parser_table, which is optgroups plus a deprecated `nocapture` flag. The
 * OptionKinds tests loop over two hand-kept lists, kFlags and kValueOptions, and a coverage test
 * fails when a table row is in neither list. Listing tests compare whole strings or search for
 * exact blocks, so any change to padding, wrapping or wording shows up here.
 */
#include "options/cli.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace zevatest;

namespace {

// The added row has no short name and no value hint, so matching accepts `--nocapture` as a flag.
// HelpText.FramesTheListing checks that the help text never contains "nocapture".
std::vector<OptGroup> parser_table() {
    std::vector<OptGroup> t = optgroups();
    t.push_back({"", "nocapture", OptionKind::Flag, "", "Deprecated, use `--no-capture`"});
    return t;
}

// getline drops each '\n', and a final newline adds no empty last element: "a\nb\n" gives {"a",
// "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// For arguments the test expects to be accepted. A refusal is recorded as a non-fatal failure that
// carries the parser's own message, so the rest of the test still runs.
Matches match_ok(const std::vector<std::string>& args) {
    auto r = match_args(parser_table(), args);
    if (!r.ok()) ADD_FAILURE() << "unexpected error: " << r.error().message;
    return std::move(r).value();
}

}  // namespace

// ---- What each option does with the arguments after it ---------------------

namespace {

// The long name of every flag of the table, and the deprecated `nocapture`.
const std::vector<std::string> kFlags = {
    "include-ignored", "ignored",     "force-run-in-process", "exclude-should-panic", "test",
    "bench",           "list",        "fail-fast",            "help",                 "no-capture",
    "nocapture",       "quiet",       "exact",                "show-output",          "report-time",
    "ensure-time",     "shuffle",
};

// Every option that takes a value, and whether it may be given again.
struct ValueOption {
    // As typed on the command line, dashes included, so it can be passed straight to match_args.
    std::string spelling;
    // True only for `--skip`, whose second occurrence adds a value instead of being refused.
    bool repeatable;
};
// `-Z` has only a short spelling, so name_of turns it into "Z", which is also the name the parser
// reports.
const std::vector<ValueOption> kValueOptions = {
    {"--logfile", false}, {"--test-threads", false}, {"--skip", true},          {"--color", false},
    {"--format", false},  {"-Z", false},             {"--shuffle-seed", false},
};

// Drops the leading dashes: "--test-threads" gives "test-threads" and "-Z" gives "Z".
std::string name_of(const std::string& spelling) { return spelling.substr(spelling.find_first_not_of('-')); }

// "(accepted)" cannot equal any expected error, so an argument list that wrongly passes fails with
// a readable value.
std::string error_of(const std::vector<std::string>& args) {
    auto r = match_args(parser_table(), args);
    return r.ok() ? std::string("(accepted)") : r.error().message;
}

}  // namespace

// A flag must not take "a::b" as a value: the flag is present and "a::b" is left as the only free
// argument. An attached "=1" is refused with the exact message.
TEST(OptionKinds, AFlagLeavesTheNextArgumentAFilterAndRefusesAValue) {
    for (const std::string& flag : kFlags) {
        SCOPED_TRACE(flag);
        const Matches m = match_ok({"--" + flag, "a::b"});
        EXPECT_TRUE(m.opt_present(flag));
        EXPECT_EQ(m.free(), std::vector<std::string>{"a::b"});
        EXPECT_EQ(error_of({"--" + flag + "=1"}), "Option '" + flag + "' does not take an argument");
    }
    // The short flags as well.
    for (const char* flag : {"-h", "-q"}) {
        const Matches m = match_ok({flag, "a::b"});
        // `flag + 1` skips the '-' of the C string, so the lookup uses the short name "h" or "q".
        // opt_present answers to short names as well as long ones.
        EXPECT_TRUE(m.opt_present(flag + 1)) << flag;
        EXPECT_EQ(m.free(), std::vector<std::string>{"a::b"}) << flag;
    }
}

// The next argument is taken as the value even when it is "--list", so `list` stays unset and only
// "a::b" is free. When the option is the last argument, the missing-value error names it without
// its dashes.
TEST(OptionKinds, AValueOptionTakesTheNextArgumentEvenOneThatLooksLikeAnOption) {
    for (const ValueOption& o : kValueOptions) {
        SCOPED_TRACE(o.spelling);
        const std::string name = name_of(o.spelling);
        const Matches m = match_ok({o.spelling, "--list", "a::b"});
        EXPECT_EQ(m.opt_str(name), "--list");
        EXPECT_FALSE(m.opt_present("list"));
        EXPECT_EQ(m.free(), std::vector<std::string>{"a::b"});
        EXPECT_EQ(error_of({"a::b", o.spelling}), "Argument to option '" + name + "' missing");
    }
}

// `--skip` given twice collects both values in order. Every other value option refuses a second
// occurrence.
TEST(OptionKinds, OnlyARepeatableOptionMayBeGivenTwice) {
    for (const ValueOption& o : kValueOptions) {
        SCOPED_TRACE(o.spelling);
        const std::string name = name_of(o.spelling);
        const std::vector<std::string> twice = {o.spelling, "one", o.spelling, "two"};
        if (o.repeatable) {
            EXPECT_EQ(match_ok(twice).opt_strs(name), (std::vector<std::string>{"one", "two"}));
        } else {
            EXPECT_EQ(error_of(twice), "Option '" + name + "' given more than once");
        }
    }
    // Flags cannot repeat either, and this includes the deprecated `nocapture`.
    for (const std::string& flag : kFlags) {
        EXPECT_EQ(error_of({"--" + flag, "--" + flag}), "Option '" + flag + "' given more than once") << flag;
    }
}

// Every row of parser_table must be named in kFlags or kValueOptions. This is what makes the loops
// above reach each option.
TEST(OptionKinds, TheCasesAboveCoverEveryOptionOfTheTable) {
    // A new option gets its kind tested by joining one of the lists.
    std::vector<std::string> listed = kFlags;
    for (const ValueOption& o : kValueOptions) listed.push_back(name_of(o.spelling));
    for (const OptGroup& o : parser_table()) {
        // A short-only row such as `-Z` has an empty long name, so its short name is used. This
        // matches what name_of gives for "-Z".
        const std::string name(o.long_name.empty() ? o.short_name : o.long_name);
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " has no case";
    }
}

// Each line after a '\n' inside a description must be indented by exactly twelve spaces. The check
// covers optgroups, the table without the deprecated row.
TEST(OptGroups, ContinuationLinesStartWithTwelveSpaces) {
    for (const OptGroup& o : optgroups()) {
        SCOPED_TRACE(o.long_name.empty() ? o.short_name : o.long_name);
        const std::string desc(o.desc);
        for (std::size_t nl = desc.find('\n'); nl != std::string::npos; nl = desc.find('\n', nl + 1)) {
            const std::string rest = desc.substr(nl + 1);
            if (rest.empty() || rest[0] == '\n') continue;  // an empty line
            EXPECT_EQ(rest.substr(0, 12), std::string(12, ' '));
            // A thirteenth space would mean the indent is deeper than twelve. Equality alone
            // cannot catch that.
            EXPECT_NE(rest[12], ' ');
        }
    }
}

// ---- Usage listing -------------------------------------------------------

TEST(UsageListing, HelpShowsTheDocumentedRows) {
    const std::string help = help_text("prog");
    // "--include-ignored" starts in column 8 and its end plus one space reaches column 26, past
    // the 24-column first cell. So the row keeps a trailing space and the description moves to the
    // next line at column 24.
    const std::string block =
        "        --include-ignored \n"
        "                        Run ignored and not ignored tests\n";
    EXPECT_NE(help.find(block), std::string::npos);
    // "-Z unstable-options" ends at column 23, and with one space it just fills the 24 columns, so
    // its description stays on the same line. The `--color` row wraps its long description over
    // several 24-column-indented lines.
    const std::string rows[] = {
        "    -h, --help          Display this message\n",
        "        --no-capture    don't capture stdout/stderr of each task, allow\n"
        "                        printing directly\n",
        "    -Z unstable-options Enable nightly-only flags:\n"
        "                        unstable-options = Allow use of experimental features\n",
        "        --color auto|always|never\n"
        "                        Configure coloring of output:\n"
        "                        auto = colorize if stdout is a tty and tests are run\n"
        "                        on serially (default);\n"
        "                        always = always colorize output;\n"
        "                        never = never colorize output;\n",
    };
    for (const std::string& r : rows) EXPECT_NE(help.find(r), std::string::npos) << r;
}

// Checks the lines after the `--report-time` row against the description width of 54 bytes.
// "Threshold values for colorized output can be" is 44 bytes, and adding " configured" would make
// 55, so "configured via" starts a new line.
TEST(UsageListing, ReportTimeRefillsEachSourceLineAlone) {
    const std::vector<std::string> lines = lines_of(help_text("prog"));
    const std::string indent(24, ' ');
    const std::string vars = "`ZEVA_TEST_TIME_UNIT`, `ZEVA_TEST_TIME_INTEGRATION`";
    // The length pins the wrapping. "configured via " plus 51 bytes is 66, so the variables take a
    // line of their own, and 51 plus " and" is 55, one byte over the limit, so "and" falls to the
    // next line.
    ASSERT_EQ(vars.size(), 51u);
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != "        --report-time   Show execution time of each test.") ++i;
    // This also fails when the row was never found, since the loop then leaves i at lines.size().
    ASSERT_LT(i + 4, lines.size());
    EXPECT_EQ(lines[i + 1], indent + "Threshold values for colorized output can be");
    EXPECT_EQ(lines[i + 2], indent + "configured via");
    EXPECT_EQ(lines[i + 3], indent + vars);
    EXPECT_EQ(lines[i + 4], indent + "and");
}

// A description of 54 bytes stays on one line, while 55 bytes wraps at the last space. A single
// 60-byte word is put on a line of its own and never split.
TEST(UsageListing, RowsWrapAtFiftyFourBytes) {
    const std::string w50(50, 'a');
    const std::string w60(60, 'c');
    const std::vector<OptGroup> table = {
        {"", "fits", OptionKind::Flag, "", ""},
        {"", "wraps", OptionKind::Flag, "", ""},
        {"", "long", OptionKind::Flag, "", ""},
    };
    std::vector<OptGroup> t = table;
    const std::string fits = w50 + " bbb";    // 54 bytes
    const std::string wraps = w50 + " bbbb";  // 55 bytes
    const std::string long_word = "x " + w60 + " y";
    t[0].desc = fits;
    t[1].desc = wraps;
    t[2].desc = long_word;
    const std::string pad = std::string(24, ' ');
    EXPECT_EQ(usage_listing("B", t),
              "B\n\nOptions:\n"
              "    --fits              " + fits + "\n"
              "    --wraps             " + w50 + "\n" + pad + "bbbb\n"
              "    --long              x\n" + pad + w60 + "\n" + pad + "y\n");
}

// Whether any row of the table has a short name decides where long-only rows start. Without short
// names they start at column 4; with one they move to column 8, where "-x, " would end.
TEST(UsageListing, ShortNamesAndHintsDecideTheFirstColumn) {
    const std::vector<OptGroup> no_short = {{"", "alpha", OptionKind::Flag, "", "one"},
                                            {"", "beta", OptionKind::Multi, "V", "two"}};
    // A Multi option prints its hint after the long name. A Single option with an empty hint
    // prints none.
    EXPECT_EQ(usage_listing("B", no_short),
              "B\n\nOptions:\n"
              "    --alpha             one\n"
              "    --beta V            two\n");
    const std::vector<OptGroup> with_short = {{"x", "", OptionKind::Flag, "", "one"},
                                              {"", "twenty-characters-xx", OptionKind::Single, "", "two"},
                                              {"y", "why", OptionKind::Flag, "", ""}};
    // A row with an empty description still pads out to column 24, so it ends in spaces.
    // "--twenty-characters-xx" ends at column 30, so its description wraps.
    EXPECT_EQ(usage_listing("B", with_short),
              "B\n\nOptions:\n"
              "    -x                  one\n"
              "        --twenty-characters-xx \n"
              "                        two\n"
              "    -y, --why           \n");
}

// Leading and trailing Unicode and ASCII white space is trimmed, each "\r" before "\n" is dropped,
// and blank lines vanish instead of becoming empty rows.
TEST(UsageListing, TrimsUnicodeSpaceAndDropsCarriageReturns) {
    // U+3000 and U+00A0 are white space; "\r\n" ends a line like "\n".
    const std::vector<OptGroup> t = {
        {"", "opt", OptionKind::Flag, "", "\xE3\x80\x80 first line\r\nsecond\xC2\xA0word\r\n\r\n\n  third \t\n "}};
    EXPECT_EQ(usage_listing("B", t),
              "B\n\nOptions:\n"
              "    --opt               first line\n"
              "                        second word\n"
              "                        third\n");
}

// The program name goes into the usage line as given, spaces included. The listing ends with the
// `--shuffle-seed` row's text followed by two empty lines before the filter paragraph.
TEST(HelpText, FramesTheListing) {
    const std::string help = help_text("...");
    EXPECT_TRUE(help.starts_with("Usage: ... [OPTIONS] [FILTERS...]\n\nOptions:\n"));
    EXPECT_EQ(help.find("nocapture"), std::string::npos);
    EXPECT_NE(help.find("generator with SEED\n\n\nThe FILTER string is tested"), std::string::npos);
    EXPECT_NE(help.find("Logging is not captured by default.\n\nTest Attributes:\n\n    `ZEVA_TEST`"),
              std::string::npos);
    EXPECT_EQ(help.back(), '\n');
    EXPECT_NE(help_text("my prog").find("Usage: my prog [OPTIONS]"), std::string::npos);
}

// Every line after "Test Attributes:" must fit in 80 bytes. Marker lines put their " - " in one
// shared column, and continuation lines start three columns past it, under the text that follows
// the dash.
TEST(HelpText, AttributeBlockLinesUpItsColumns) {
    const std::string help = help_text("prog");
    const std::string head = "Test Attributes:\n\n";
    const std::size_t start = help.find(head);
    ASSERT_NE(start, std::string::npos);
    const std::vector<std::string> lines = lines_of(help.substr(start + head.size()));
    const std::vector<std::string> markers = {"`ZEVA_TEST`", "`ZEVA_BENCH`", "`zevatest::should_panic`",
                                              "`zevatest::ignore`"};
    std::vector<std::string> seen;
    std::size_t dash_column = std::string::npos;
    for (const std::string& line : lines) {
        ASSERT_LE(line.size(), 80u) << line;
        if (line.starts_with("    `")) {
            const std::size_t close = line.find('`', 5);
            ASSERT_NE(close, std::string::npos);
            // Takes the marker from its opening backtick at index 4 through the closing one at
            // `close`: the length is close - 4 + 1.
            seen.push_back(line.substr(4, close - 3));
            const std::size_t dash = line.find(" - ");
            if (dash_column == std::string::npos) dash_column = dash;
            EXPECT_EQ(dash, dash_column) << line;
            // Between the marker and the dash there may be spaces only.
            EXPECT_EQ(line.find_first_not_of(' ', close + 1), dash + 1) << line;
        } else {
            // A continuation line before any marker line has no column to line up with, so the
            // test stops.
            ASSERT_NE(dash_column, std::string::npos);
            EXPECT_EQ(line.find_first_not_of(' '), dash_column + 3) << line;
        }
    }
    EXPECT_EQ(seen, markers);
    EXPECT_NE(help.find("a `Bencher`"), std::string::npos);
}

// ---- Matching ------------------------------------------------------------

TEST(MatchArgs, Failures) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // "--Z", "--q" and "-qZ" show that one-letter names also work with two dashes and inside a
    // group. A repetition is reported by the long name whatever spelling was used, as with "-q"
    // then "--quiet". The last case reports `list` although `show-output` repeats first, so `list`
    // must come before it in the table.
    const Case cases[] = {
        {{"-5"}, "Unrecognized option: '5'"},
        {{"-qx"}, "Unrecognized option: 'x'"},
        {{"-\xC3\xA9"}, "Unrecognized option: '\xC3\xA9'"},  // a whole character, not a byte
        {{"--foo=bar"}, "Unrecognized option: 'foo'"},
        {{"--foo"}, "Unrecognized option: 'foo'"},
        {{"--=x"}, "Unrecognized option: ''"},
        {{"--Include-ignored"}, "Unrecognized option: 'Include-ignored'"},
        {{"--list=x"}, "Option 'list' does not take an argument"},
        {{"--list="}, "Option 'list' does not take an argument"},
        {{"--q=1"}, "Option 'q' does not take an argument"},
        {{"--nocapture=1"}, "Option 'nocapture' does not take an argument"},
        {{"--color"}, "Argument to option 'color' missing"},
        {{"-Z"}, "Argument to option 'Z' missing"},
        {{"--Z"}, "Argument to option 'Z' missing"},
        {{"-qZ"}, "Argument to option 'Z' missing"},
        {{"--list", "--list"}, "Option 'list' given more than once"},
        {{"-q", "--quiet"}, "Option 'quiet' given more than once"},
        {{"-qq"}, "Option 'quiet' given more than once"},
        {{"-Zunstable-options", "-Z", "x"}, "Option 'Z' given more than once"},
        {{"--color=auto", "--color", "never"}, "Option 'color' given more than once"},
        // Repetitions are checked after all arguments, in table order.
        {{"--list", "--list", "--bogus"}, "Unrecognized option: 'bogus'"},
        {{"--show-output", "--show-output", "--list", "--list"}, "Option 'list' given more than once"},
    };
    for (const Case& c : cases) {
        auto r = match_args(parser_table(), c.args);
        // Stops at the first accepted case; the expected message identifies which one it was.
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.error().message, c.message);
    }
}

// "" and "-" are free arguments. "--" ends option parsing, so "--exact" and "-q" after it are free
// too, and "--" itself is kept nowhere.
TEST(MatchArgs, FreeArgumentsStandAnywhere) {
    const Matches m = match_ok({"a", "--list", "", "-", "b", "--", "--exact", "-q"});
    EXPECT_EQ(m.free(), (std::vector<std::string>{"a", "", "-", "b", "--exact", "-q"}));
    EXPECT_TRUE(m.opt_present("list"));
    EXPECT_FALSE(m.opt_present("exact"));
    EXPECT_FALSE(m.opt_present("quiet"));
}

// An attached value is split at the first '=' only, so "--logfile=x=y" gives "x=y".
// "--test-threads=" gives an empty value rather than a missing one. A separate value may look like
// an option ("--list", "-q"). An absent option yields nullopt from opt_str and an empty list from
// opt_strs.
TEST(MatchArgs, ValuesComeAttachedOrFromTheNextArgument) {
    const Matches m = match_ok({"--skip", "a", "--skip=b", "--skip", "--list", "--logfile=x=y", "--color", "-q",
                                "--test-threads=", "-Zunstable-options"});
    EXPECT_EQ(m.opt_strs("skip"), (std::vector<std::string>{"a", "b", "--list"}));
    EXPECT_FALSE(m.opt_present("list"));
    EXPECT_EQ(m.opt_str("logfile"), "x=y");
    EXPECT_EQ(m.opt_str("color"), "-q");
    EXPECT_FALSE(m.opt_present("quiet"));
    EXPECT_EQ(m.opt_str("test-threads"), "");
    EXPECT_EQ(m.opt_str("Z"), "unstable-options");
    EXPECT_EQ(m.opt_str("format"), std::nullopt);
    EXPECT_TRUE(m.opt_strs("format").empty());
    EXPECT_TRUE(m.free().empty());
}

// "-qh" sets two flags at once, and each can be queried by its short or its long name. "--h"
// reaches the short-only `-h` through the long syntax.
TEST(MatchArgs, ShortGroupsAndOneLetterLongNames) {
    const Matches qh = match_ok({"-qh"});
    EXPECT_TRUE(qh.opt_present("quiet"));
    EXPECT_TRUE(qh.opt_present("q"));
    EXPECT_TRUE(qh.opt_present("help"));

    const Matches qz = match_ok({"-qZ", "unstable-options", "--h"});
    EXPECT_TRUE(qz.opt_present("quiet"));
    EXPECT_EQ(qz.opt_str("Z"), "unstable-options");
    EXPECT_TRUE(qz.opt_present("help"));

    // The value option ends the group: the rest is its value.
    const Matches zq = match_ok({"-Zqh"});
    EXPECT_EQ(zq.opt_str("Z"), "qh");
    EXPECT_FALSE(zq.opt_present("quiet"));

    // `no-capture` and `nocapture` are separate rows, so giving both is not a repetition.
    const Matches both = match_ok({"--no-capture", "--nocapture"});
    EXPECT_TRUE(both.opt_present("no-capture"));
    EXPECT_TRUE(both.opt_present("nocapture"));
}
