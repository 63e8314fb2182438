// The option table, the help text and the matching of arguments against a
// table.
#include "options/cli.hpp"

#include "base/io.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace zevatest {

// A new table is built on each call. Row order is the order the help lists options in, and
// match_args indexes its values by row. "Z" has no long name, so its messages fall back to "Z".
std::vector<OptGroup> optgroups() {
    using K = OptionKind;
    return {
        {"", "include-ignored", K::Flag, "", "Run ignored and not ignored tests"},
        {"", "ignored", K::Flag, "", "Run only ignored tests"},
        {"", "force-run-in-process", K::Flag, "", "Forces tests to run in-process when panic=abort"},
        {"", "exclude-should-panic", K::Flag, "", "Excludes tests marked as should_panic"},
        {"", "test", K::Flag, "", "Run tests and not benchmarks"},
        {"", "bench", K::Flag, "", "Run benchmarks instead of tests"},
        {"", "list", K::Flag, "", "List all tests and benchmarks"},
        {"", "fail-fast", K::Flag, "", "Don't start new tests after the first failure"},
        {"h", "help", K::Flag, "", "Display this message"},
        {"", "logfile", K::Single, "PATH", "Write logs to the specified file (deprecated)"},
        {"", "no-capture", K::Flag, "", "don't capture stdout/stderr of each task, allow printing directly"},
        {"", "test-threads", K::Single, "n_threads", "Number of threads used for running tests in parallel"},
        {"", "skip", K::Multi, "FILTER",
         "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
        {"q", "quiet", K::Flag, "", "Display one character per test instead of one line. Alias to --format=terse"},
        {"", "exact", K::Flag, "", "Exactly match filters rather than by substring"},
        {"", "color", K::Single, "auto|always|never",
         "Configure coloring of output:\n"
         "            auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
         "            always = always colorize output;\n"
         "            never  = never colorize output;"},
        {"", "format", K::Single, "pretty|terse|json|junit",
         "Configure formatting of output:\n"
         "            pretty = Print verbose output;\n"
         "            terse  = Display one character per test;\n"
         "            json   = Output a json document;\n"
         "            junit  = Output a JUnit document"},
        {"", "show-output", K::Flag, "", "Show captured stdout of successful tests"},
        {"Z", "", K::Single, "unstable-options",
         "Enable nightly-only flags:\n"
         "            unstable-options = Allow use of experimental features"},
        {"", "report-time", K::Flag, "",
         "Show execution time of each test.\n"
         "\n"
         "            Threshold values for colorized output can be configured via\n"
         "            `ZEVA_TEST_TIME_UNIT`, `ZEVA_TEST_TIME_INTEGRATION` and\n"
         "            `ZEVA_TEST_TIME_DOCTEST` environment variables.\n"
         "\n"
         "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
         "            Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
         "            is 0.5 seconds, and the critical time is 2 seconds.\n"
         "\n"
         "            Not available for --format=terse"},
        {"", "ensure-time", K::Flag, "",
         "Treat excess of the test execution time limit as error.\n"
         "\n"
         "            Threshold values for this option can be configured via\n"
         "            `ZEVA_TEST_TIME_UNIT`, `ZEVA_TEST_TIME_INTEGRATION` and\n"
         "            `ZEVA_TEST_TIME_DOCTEST` environment variables.\n"
         "\n"
         "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
         "\n"
         "            `CRITICAL_TIME` here means the limit that should not be exceeded by test.\n"
         "            "},
        {"", "shuffle", K::Flag, "", "Run tests in random order"},
        {"", "shuffle-seed", K::Single, "SEED",
         "Run tests in random order; seed the random number generator with SEED"},
    };
}

namespace {

// ---- Text helpers --------------------------------------------------------

// The Unicode White_Space property.
bool is_unicode_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Byte length of the white space at the start of `s` (0 if none).
std::size_t space_prefix(std::string_view s) {
    // Walks whole UTF-8 characters, so a multi-byte space such as U+3000 is skipped as one unit
    // and the result is always at a character boundary.
    std::size_t i = 0;
    while (i < s.size()) {
        const utf8::Decoded d = utf8::decode_at(s, i);
        if (!is_unicode_space(d.cp)) break;
        i += d.len;
    }
    return i;
}

// The leading space is cut first, then the end is moved past each non-space character: "  ab c \n"
// gives "ab c".
std::string_view trim(std::string_view s) {
    s.remove_prefix(space_prefix(s));
    // Walk forward remembering where the last non-space character ended;
    // decoding backwards is not needed for text this short.
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode_at(s, i);
        i += d.len;
        if (!is_unicode_space(d.cp)) end = i;
    }
    return s.substr(0, end);
}

// ---- Usage listing -------------------------------------------------------

constexpr std::size_t kDescColumn = 24;
// The description column starts at 24 and is at most 54 bytes wide, so rows end by column 78.
constexpr std::size_t kDescWidth = 54;

// Fills the words of `line` into rows of at most `width` bytes, appending
// them to `rows`. A word longer than the width gets a row of its own.
void fill_line(std::string_view line, std::size_t width, std::vector<std::string>& rows) {
    // Greedy filling, example with width 10 and "aa bbb cccc dd": "aa bbb" is 6 bytes, adding "
    // cccc" would make 11, so the row is closed and "cccc dd" starts the next one.
    std::string row;
    while (true) {
        line.remove_prefix(space_prefix(line));
        if (line.empty()) break;
        std::size_t end = 0;
        while (end < line.size()) {
            const utf8::Decoded d = utf8::decode_at(line, end);
            if (is_unicode_space(d.cp)) break;
            end += d.len;
        }
        const std::string_view word = line.substr(0, end);
        line.remove_prefix(end);
        // An empty row takes the word whatever its length, which is how a word longer than the
        // width gets a row to itself.
        if (row.empty()) {
            row.assign(word);
        } else if (row.size() + 1 + word.size() <= width) {
            row += ' ';
            row += word;
        } else {
            rows.push_back(std::move(row));
            row.assign(word);
        }
    }
    if (!row.empty()) rows.push_back(std::move(row));
}

// Wraps a description: trimmed, then each source line filled by itself, so
// rows never run across source lines and empty lines disappear.
std::vector<std::string> wrap_desc(std::string_view desc, std::size_t width) {
    // Splitting on '\n' before filling keeps the line breaks written in a description. A line that
    // is empty after its '\r' is removed adds no row, because fill_line pushes only rows that hold
    // something.
    std::vector<std::string> rows;
    std::string_view rest = trim(desc);
    while (true) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        fill_line(line, width, rows);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return rows;
}

// Builds the left part, then pads or breaks to kDescColumn. Example: "    -h, --help " is 15 bytes
// and is padded to 24 before "Display this message".
std::string format_row(const OptGroup& opt, bool any_short) {
    std::string row = "    ";
    if (!opt.short_name.empty()) {
        row += '-';
        row += opt.short_name;
        // A short-only option such as "Z" is followed by a space, not ", ", because no long name
        // comes after it.
        row += opt.long_name.empty() ? " " : ", ";
    } else if (any_short) {
        // When any row has a short name, a row without one gets four spaces in place of "-x, ", so
        // every "--" lines up in one column.
        row += "    ";
    }
    if (!opt.long_name.empty()) {
        row += "--";
        row += opt.long_name;
        row += ' ';
    }
    // Only options that take a value show their hint; a flag's hint is not printed.
    if (opt.kind != OptionKind::Flag) row += opt.hint;

    const std::string separator = "\n" + std::string(kDescColumn, ' ');
    // A left part that reaches column 24, such as "    --test-threads n_threads", cannot be
    // padded. Its description then starts on a new line indented to column 24.
    if (row.size() < kDescColumn)
        row.resize(kDescColumn, ' ');
    else
        row += separator;

    const std::vector<std::string> lines = wrap_desc(opt.desc, kDescWidth);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each wrapped row after the first goes on its own line, indented to the description
        // column. The row has no trailing newline; usage_listing adds the newlines between rows.
        if (i > 0) row += separator;
        row += lines[i];
    }
    return row;
}

// ---- Attribute block -----------------------------------------------------

struct Attribute {
    std::string_view marker;
    std::string_view text;
};

// The entries are printed in this order under "Test Attributes:" in the help.
constexpr Attribute kAttributes[] = {
    {"`ZEVA_TEST`", "Makes a function a test to be run. The function takes no arguments."},
    {"`ZEVA_BENCH`", "Makes a function a benchmark to be run. The function takes one argument, a `Bencher`."},
    {"`zevatest::should_panic`",
     "Used together with `ZEVA_TEST`: the test passes only if its code panics (an assertion failure or an "
     "explicit panic). A message may be given that the failure text must contain."},
    {"`zevatest::ignore`",
     "On a test, makes the runner skip that test in normal runs. Running with --ignored or --include-ignored "
     "runs these tests."},
};

// Rows of the attribute block are at most this many bytes long.
constexpr std::size_t kAttributeWidth = 80;

std::string attribute_block() {
    std::size_t marker_width = 0;
    for (const Attribute& a : kAttributes) marker_width = std::max(marker_width, a.marker.size());
    // The longest marker, "`zevatest::should_panic`", is 24 bytes, so the text starts at column 31
    // and wraps at 49 bytes to stay within 80.
    const std::size_t text_column = 4 + marker_width + 3;  // after "    ", the marker and " - "
    const std::size_t text_width = kAttributeWidth - text_column;

    std::string out;
    for (const Attribute& a : kAttributes) {
        out += "    ";
        out += a.marker;
        out.append(marker_width - a.marker.size(), ' ');
        out += " - ";
        const std::vector<std::string> rows = wrap_desc(a.text, text_width);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Continuation rows are indented to the text column. Every row ends in a newline,
            // unlike format_row, because this block ends the help text.
            if (i > 0) out.append(text_column, ' ');
            out += rows[i];
            out += '\n';
        }
    }
    return out;
}

// The two leading newlines follow the single one that usage_listing ends with, leaving one blank
// line after the options. The trailing "Test Attributes:" heading and blank line lead into
// attribute_block.
constexpr std::string_view kHelpBody =
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n";

}  // namespace

std::string usage_listing(std::string_view brief, const std::vector<OptGroup>& table) {
    // The short-name column is reserved only when at least one row of this table has a short name.
    const bool any_short =
        std::any_of(table.begin(), table.end(), [](const OptGroup& o) { return !o.short_name.empty(); });
    std::string out(brief);
    out += "\n\nOptions:\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Rows are joined with '\n', and one more is added after the last, so the listing always
        // ends in a newline.
        if (i > 0) out += '\n';
        out += format_row(table[i], any_short);
    }
    out += '\n';
    return out;
}

std::string help_text(std::string_view program_name) {
    std::string brief = "Usage: ";
    brief += program_name;
    brief += " [OPTIONS] [FILTERS...]";
    // The order is fixed: usage line, options, the prose in kHelpBody, then the attribute block.
    std::string out = usage_listing(brief, optgroups());
    out += kHelpBody;
    out += attribute_block();
    return out;
}

void usage(std::string_view program_name) {
    const std::string text = help_text(program_name);
    try {
        StdoutWriter out;
        out.write_all(text);
    } catch (const IoError&) {
        // Help is best effort: a closed or full standard output does not
        // turn a help request into a failure.
    }
}

// ---- Matching ------------------------------------------------------------

namespace {

bool is_one_char(std::string_view name) {
    // A name counts as one character when its first UTF-8 character covers all of it, so a
    // multi-byte character is also a short name.
    return !name.empty() && utf8::decode_at(name, 0).len == name.size();
}

// A name of one character is looked up among short names only, so "--h" finds the same row as
// "-h", and a long name of one character would never be found. The result is a row index, or -1.
int find_in(const std::vector<OptGroup>& table, std::string_view name) {
    if (name.empty()) return -1;
    const bool short_lookup = is_one_char(name);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string_view candidate = short_lookup ? table[i].short_name : table[i].long_name;
        if (!candidate.empty() && candidate == name) return static_cast<int>(i);
    }
    return -1;
}

std::string quoted_msg(std::string_view head, std::string_view name, std::string_view tail) {
    std::string msg(head);
    msg += name;
    msg += tail;
    return msg;
}

std::string unrecognized(std::string_view name) { return quoted_msg("Unrecognized option: '", name, "'"); }
std::string takes_no_argument(std::string_view name) {
    return quoted_msg("Option '", name, "' does not take an argument");
}
std::string argument_missing(std::string_view name) { return quoted_msg("Argument to option '", name, "' missing"); }

}  // namespace

// Looks up in the copy of the table taken at matching time, so its indices match vals_.
int Matches::find(std::string_view name) const { return find_in(table_, name); }

bool Matches::opt_present(std::string_view name) const {
    const int i = find(name);
    // Any occurrence counts, a flag's (which has no value) as well as an option given with a
    // value.
    return i >= 0 && !vals_[static_cast<std::size_t>(i)].empty();
}

std::optional<std::string> Matches::opt_str(std::string_view name) const {
    const int i = find(name);
    if (i < 0) return std::nullopt;
    // Returns the first value given. Duplicates of non-Multi options are refused in match_args, so
    // for those this is the only value.
    for (const Occurrence& o : vals_[static_cast<std::size_t>(i)])
        if (o.value) return o.value;
    return std::nullopt;
}

std::vector<std::string> Matches::opt_strs(std::string_view name) const {
    std::vector<std::string> out;
    const int i = find(name);
    if (i < 0) return out;
    // All values come back in the order they appeared on the command line; flag occurrences add
    // nothing.
    for (const Occurrence& o : vals_[static_cast<std::size_t>(i)])
        if (o.value) out.push_back(*o.value);
    return out;
}

// Arguments are read left to right. Free arguments are collected, long options may carry "=value",
// and short options may be grouped. The first error ends matching with a message in place of the
// partial result.
Result<Matches> match_args(const std::vector<OptGroup>& table, const std::vector<std::string>& args) {
    Matches m;
    m.table_ = table;
    // vals_ holds one vector of occurrences per table row, in the same order as the table, so a
    // row index from find_in also indexes vals_.
    m.vals_.resize(table.size());

    // Records an option that takes a value: the attached value if any, else
    // the next argument, whatever it looks like.
    std::size_t next = 0;
    // The return value is an error message, not the option's value; nullopt means the value was
    // stored. Example: "--skip --exact" stores "--exact" as the skip filter.
    auto take_value = [&](std::size_t opt, std::string_view written,
                          std::optional<std::string_view> attached) -> std::optional<std::string> {
        if (attached) {
            m.vals_[opt].push_back({std::string(*attached)});
            return std::nullopt;
        }
        if (next >= args.size()) return argument_missing(written);
        m.vals_[opt].push_back({args[next]});
        ++next;
        return std::nullopt;
    };

    bool options_ended = false;
    while (next < args.size()) {
        const std::string& arg = args[next++];
        // A bare "-", an empty argument, anything not starting with '-', and everything after "--"
        // are free arguments; this is also how filters are collected.
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            m.free_.push_back(arg);
            continue;
        }
        // "--" itself is consumed and is not kept as a free argument.
        if (arg == "--") {
            options_ended = true;
            continue;
        }

        if (arg.compare(0, 2, "--") == 0) {
            // "--color=never" splits into name "color" and value "never". "--color=" attaches an
            // empty value, which is different from having no value.
            std::string_view body = std::string_view(arg).substr(2);
            std::optional<std::string_view> attached;
            const std::size_t eq = body.find('=');
            std::string_view name = body.substr(0, eq);
            if (eq != std::string_view::npos) attached = body.substr(eq + 1);

            const int found = find_in(table, name);
            if (found < 0) return Failure{unrecognized(name)};
            const auto opt = static_cast<std::size_t>(found);
            if (table[opt].kind == OptionKind::Flag) {
                // A flag written with "=", such as "--list=1", is an error rather than a flag with
                // its value ignored.
                if (attached) return Failure{takes_no_argument(name)};
                m.vals_[opt].push_back({std::nullopt});
            } else if (auto err = take_value(opt, name, attached)) {
                return Failure{std::move(*err)};
            }
            continue;
        }

        // A group of short options.
        std::string_view group = std::string_view(arg).substr(1);
        // Each short name in the group is handled in turn: "-qh" records two flags. The first
        // option that takes a value uses the rest of the group, so "-Zunstable-options" attaches
        // "unstable-options", while "-Z" alone takes the next argument.
        while (!group.empty()) {
            const std::size_t len = utf8::decode_at(group, 0).len;
            const std::string_view name = group.substr(0, len);
            group.remove_prefix(len);
            const int found = find_in(table, name);
            if (found < 0) return Failure{unrecognized(name)};
            const auto opt = static_cast<std::size_t>(found);
            if (table[opt].kind == OptionKind::Flag) {
                m.vals_[opt].push_back({std::nullopt});
                continue;
            }
            std::optional<std::string_view> attached;
            if (!group.empty()) attached = group;
            if (auto err = take_value(opt, name, attached)) return Failure{std::move(*err)};
            // The rest of the group was used as the value, or the next argument was taken, so
            // nothing in this argument is left to read as options.
            break;
        }
    }

    // Duplicates are checked only after all arguments are read, and they include flags: "-q -q"
    // fails with "Option 'quiet' given more than once", and only Multi rows such as --skip may
    // repeat.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].kind != OptionKind::Multi && m.vals_[i].size() > 1) {
            const std::string_view name = table[i].long_name.empty() ? table[i].short_name : table[i].long_name;
            return Failure{quoted_msg("Option '", name, "' given more than once")};
        }
    }
    return m;
}

}  // namespace zevatest
