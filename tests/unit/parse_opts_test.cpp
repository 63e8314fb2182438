/*
 * Checks parse_opts, which turns an argument vector, program name first, into an OptRes holding
 * TestOpts on success, an error string, or HelpPrinted. Faults in some environment variables do
 * not come back as strings: they are thrown as FatalError or, under guard_entry, end the process
 * with code 101. The fixture clears the harness's variables, and the helpers prepend a program
 * name, unwrap a result into TestOpts and append -Z unstable-options. Several tests pin the order
 * in which the checks run, because that order decides which error is reported first.
 */
#include "options/parse_opts.hpp"

#include "base/error.hpp"
#include "entry/entry.hpp"
#include "options/cli.hpp"
#include "options/stack.hpp"
#include "scoped_env.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace zevatest;
using zevatest::fakes::ScopedEnv;

namespace {

// These are cleared before each fixture test, so values set in the host environment cannot change
// defaults or error messages.
const char* const kVars[] = {"ZEVAC_BOOTSTRAP",       "ZEVA_TEST_NOCAPTURE",    "ZEVA_TEST_SHUFFLE",
                             "ZEVA_TEST_SHUFFLE_SEED", "ZEVA_TEST_TIME_UNIT",    "ZEVA_TEST_TIME_INTEGRATION",
                             "ZEVA_TEST_TIME_DOCTEST", "ZEVA_TEST_THREADS",      "ZEVA_TEST_FILTER",
                             "ZEVA_TEST_LIST_FORMAT"};

// Every test starts from an environment without the harness's variables.
class ParseOptsTest : public ::testing::Test {
protected:
    // Unsetting happens in the constructor, before the test body sets anything.
    ParseOptsTest() {
        for (const char* v : kVars) env.unset(v);
    }
    // Tests set their variables through this object.
    ScopedEnv env;
};

// parse_opts treats the first element as the program name, so "prog" is put in front of the
// options.
std::vector<std::string> with_program(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    return args;
}

// Records a failure for an error string or printed help, then returns a default TestOpts so the
// caller's checks still run and fail visibly.
TestOpts parse_ok(const std::vector<std::string>& args) {
    OptRes r = parse_opts(with_program(args));
    if (auto* msg = std::get_if<std::string>(&r)) ADD_FAILURE() << "unexpected error: " << *msg;
    if (std::holds_alternative<HelpPrinted>(r)) ADD_FAILURE() << "unexpected help";
    if (auto* opts = std::get_if<TestOpts>(&r)) return std::move(*opts);
    return TestOpts{};
}

// Builds the message for an unstable flag used without -Z unstable-options. --shuffle-seed takes a
// value and its message says "option", so its rows spell the message out.
std::string nightly(std::string_view what) {
    return "The \"" + std::string(what) + "\" flag is only accepted on the nightly compiler with -Z unstable-options";
}

const std::vector<std::string> kUnstable = {"-Z", "unstable-options"};

// Appends the gate after the other arguments; the rows show that its position does not matter.
std::vector<std::string> unstable(std::vector<std::string> args) {
    args.insert(args.end(), kUnstable.begin(), kUnstable.end());
    return args;
}

}  // namespace

// Rows follow the order of the checks. A malformed command line (an unknown or repeated option)
// comes first, even before --help. Next comes -Z, which needs ZEVAC_BOOTSTRAP and a known value.
// Then each unstable flag is reported in a fixed order, whatever the argument order, followed by
// seed values, --ignored with --include-ignored, threads, colour and format.
TEST_F(ParseOptsTest, ErrorMessagesAndTheirOrder) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string message;
    };
    // The unstable gate needs this variable as well as -Z unstable-options. With the variable
    // alone, as in the --force-run-in-process row, unstable flags are still refused.
    const std::map<std::string, std::string> boot = {{"ZEVAC_BOOTSTRAP", "1"}};
    const Case cases[] = {
        // Matching comes first, even before help.
        {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"--list", "--list", "--color=purple"}, {}, "Option 'list' given more than once"},
        {{"-Z", "unstable-options", "-Z", "unstable-options"}, boot, "Option 'Z' given more than once"},
        // The unstable gate.
        {kUnstable, {}, "the option `Z` is only accepted on the nightly compiler"},
        {{"-Zother"}, {}, "the option `Z` is only accepted on the nightly compiler"},
        {{"-Z", "other"}, boot, "Unrecognized option to `Z`"},
        {{"-Z", "other", "--fail-fast"}, boot, "Unrecognized option to `Z`"},
        // Unstable flags, alone and in their order.
        {{"--force-run-in-process"}, boot, nightly("force-run-in-process")},
        {{"--exclude-should-panic"}, {}, nightly("exclude-should-panic")},
        {{"--fail-fast"}, {}, nightly("fail-fast")},
        {{"--report-time"}, {}, nightly("report-time")},
        {{"--ensure-time"}, {}, nightly("ensure-time")},
        {{"--shuffle"}, {}, nightly("shuffle")},
        {{"--shuffle-seed", "1"},
         {},
         "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--fail-fast", "--force-run-in-process"}, {}, nightly("force-run-in-process")},
        {{"--ensure-time", "--exclude-should-panic"}, {}, nightly("exclude-should-panic")},
        {{"--report-time", "--fail-fast"}, {}, nightly("fail-fast")},
        {{"--ensure-time", "--report-time"}, {}, nightly("report-time")},
        {{"--shuffle", "--ensure-time"}, {}, nightly("ensure-time")},
        {{"--shuffle-seed=1", "--shuffle"}, {}, nightly("shuffle")},
        {{"--ignored", "--include-ignored", "--shuffle-seed=x"},
         {},
         "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options"},
        // Seed values.
        {unstable({"--shuffle-seed=-1"}), boot,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {unstable({"--shuffle-seed="}), boot,
         "argument for --shuffle-seed must be a number (error: cannot parse integer from empty string)"},
        {unstable({"--shuffle-seed=18446744073709551616"}), boot,
         "argument for --shuffle-seed must be a number (error: number too large to fit in target type)"},
        {unstable({"--shuffle-seed= 1", "--ignored", "--include-ignored"}), boot,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        // Ignored, then threads, then colour, then format.
        {{"--ignored", "--include-ignored", "--test-threads=0"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--test-threads=0", "--color=x"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads="}, {}, "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)"},
        {{"--test-threads=+"}, {}, "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads=-1"}, {}, "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads=18446744073709551616"},
         {},
         "argument for --test-threads must be a number > 0 (error: number too large to fit in target type)"},
        {{"--color=purple", "--format=x"}, {}, "argument for --color must be auto, always, or never (was purple)"},
        {{"--color=Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
        {{"--color="}, {}, "argument for --color must be auto, always, or never (was )"},
        {{"--format=json"}, boot, "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--format", "junit"}, {}, "The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--format=xml"}, {}, "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"-q", "--format", "Terse"}, {}, "argument for --format must be pretty, terse, json or junit (was Terse)"},
    };
    for (const Case& c : cases) {
        // A per-row ScopedEnv holds the row's variables on top of the fixture's cleared ones.
        ScopedEnv scoped;
        for (const auto& [name, value] : c.env) scoped.set(name, value);
        OptRes r = parse_opts(with_program(c.args));
        // ASSERT makes sure get<std::string> is never called on another alternative.
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.message;
        EXPECT_EQ(std::get<std::string>(r), c.message);
    }
}

// An empty vector with no program name at all is accepted and gives the same defaults.
TEST_F(ParseOptsTest, DefaultsWithAndWithoutArguments) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"prog"}}) {
        OptRes r = parse_opts(args);
        ASSERT_TRUE(std::holds_alternative<TestOpts>(r));
        const TestOpts& o = std::get<TestOpts>(r);
        EXPECT_FALSE(o.list);
        EXPECT_TRUE(o.filters.empty());
        EXPECT_FALSE(o.filter_exact);
        EXPECT_FALSE(o.force_run_in_process);
        EXPECT_FALSE(o.exclude_should_panic);
        EXPECT_EQ(o.run_ignored, RunIgnored::ExcludeIgnored);
        EXPECT_TRUE(o.tests_enabled);
        EXPECT_FALSE(o.run_benchmarks);
        EXPECT_FALSE(o.logfile);
        EXPECT_FALSE(o.nocapture);
        EXPECT_EQ(o.color, ColorConfig::Auto);
        EXPECT_EQ(o.output_format, OutputFormat::Pretty);
        EXPECT_FALSE(o.shuffle_enabled);
        EXPECT_FALSE(o.shuffle_seed);
        EXPECT_FALSE(o.test_threads);
        EXPECT_TRUE(o.skip.empty());
        EXPECT_FALSE(o.time_options);
        EXPECT_FALSE(o.options.show_output);
        EXPECT_FALSE(o.fail_fast);
    }
}

// Bare arguments become filters in order. --skip works both as a separate argument and with =.
// --test-threads takes a leading + as parse_u64 does, and --no-capture is one of two spellings,
// with --nocapture.
TEST_F(ParseOptsTest, StableOptionsFillTheConfiguration) {
    const TestOpts o = parse_ok({"f1", "--list", "--exact", "--skip", "a", "--skip=b", "f2", "--test-threads=+4",
                                 "--color", "never", "--show-output", "--include-ignored", "--no-capture"});
    EXPECT_TRUE(o.list);
    EXPECT_TRUE(o.filter_exact);
    EXPECT_EQ(o.filters, (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(o.skip, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.test_threads, 4u);
    EXPECT_EQ(o.color, ColorConfig::Never);
    EXPECT_TRUE(o.options.show_output);
    EXPECT_EQ(o.run_ignored, RunIgnored::IncludeIgnored);
    EXPECT_TRUE(o.nocapture);

    EXPECT_EQ(parse_ok({"--ignored"}).run_ignored, RunIgnored::OnlyIgnored);
    EXPECT_EQ(parse_ok({"--color=always"}).color, ColorConfig::Always);
    EXPECT_EQ(parse_ok({"--color=auto"}).color, ColorConfig::Auto);
    EXPECT_TRUE(parse_ok({"--nocapture"}).nocapture);
}

// -q gives terse, but an explicit --format overrides it; json and junit need the unstable gate.
TEST_F(ParseOptsTest, FormatAndQuiet) {
    EXPECT_EQ(parse_ok({"-q"}).output_format, OutputFormat::Terse);
    EXPECT_EQ(parse_ok({"--quiet"}).output_format, OutputFormat::Terse);
    EXPECT_EQ(parse_ok({"-q", "--format", "pretty"}).output_format, OutputFormat::Pretty);
    EXPECT_EQ(parse_ok({"--format=terse"}).output_format, OutputFormat::Terse);
    // An empty ZEVAC_BOOTSTRAP counts as set for the gate.
    env.set("ZEVAC_BOOTSTRAP", "");
    EXPECT_EQ(parse_ok(unstable({"--format=json"})).output_format, OutputFormat::Json);
    EXPECT_EQ(parse_ok(unstable({"-q", "--format=junit"})).output_format, OutputFormat::Junit);
}

// ZEVA_TEST_LIST_FORMAT is consulted only when --list is given without -q or --format. An empty
// value means pretty, and a bad value does no harm when it is not consulted. When it is consulted,
// it must be exactly pretty, terse or json, or parse_opts throws FatalError instead of returning
// an error string.
TEST_F(ParseOptsTest, ListFormatFromTheEnvironment) {
    struct Case {
        const char* value;
        std::vector<std::string> args;
        OutputFormat format;
    };
    const Case cases[] = {
        {"json", {"--list"}, OutputFormat::Json},
        {"terse", {"--list"}, OutputFormat::Terse},
        {"pretty", {"--list"}, OutputFormat::Pretty},
        {"", {"--list"}, OutputFormat::Pretty},
        // The command line's format wins; a run does not read the variable.
        {"json", {"--list", "-q"}, OutputFormat::Terse},
        {"json", {"--list", "--format", "pretty"}, OutputFormat::Pretty},
        {"json", {}, OutputFormat::Pretty},
        {"bad", {}, OutputFormat::Pretty},
        {"bad", {"--list", "--format=terse"}, OutputFormat::Terse},
    };
    for (const Case& c : cases) {
        ScopedEnv scoped;
        scoped.set("ZEVA_TEST_LIST_FORMAT", c.value);
        // The message carries the value and the argument count, because several rows share a
        // value.
        EXPECT_EQ(parse_ok(c.args).output_format, c.format) << '"' << c.value << "\" " << c.args.size();
    }
    for (const char* bad : {"JSON", "junit", " json", "json,terse"}) {
        ScopedEnv scoped;
        scoped.set("ZEVA_TEST_LIST_FORMAT", bad);
        try {
            (void)parse_opts(with_program({"--list"}));
            ADD_FAILURE() << "no error for " << bad;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.message(), "ZEVA_TEST_LIST_FORMAT is `" + std::string(bad) + "`, should be pretty, terse or json.");
        }
    }
}

// --bench alone turns tests off, while adding --test keeps both on.
TEST_F(ParseOptsTest, BenchAndTestFlags) {
    const TestOpts bench = parse_ok({"--bench"});
    EXPECT_TRUE(bench.run_benchmarks);
    EXPECT_FALSE(bench.tests_enabled);
    const TestOpts both = parse_ok({"--test", "--bench"});
    EXPECT_TRUE(both.run_benchmarks);
    EXPECT_TRUE(both.tests_enabled);
    const TestOpts test = parse_ok({"--test"});
    EXPECT_FALSE(test.run_benchmarks);
    EXPECT_TRUE(test.tests_enabled);
}

// Every value but "0" sets nocapture, "no" and "" included, while the escaped-byte row leaves it
// off like an unset variable. The flag --no-capture still wins over "0".
TEST_F(ParseOptsTest, NocaptureFromTheEnvironment) {
    struct Case {
        const char* value;
        bool nocapture;
    };
    for (const Case& c : {Case{"0", false}, Case{"no", true}, Case{"", true}, Case{"1", true}, Case{"\xFF", false}}) {
        ScopedEnv scoped;
        scoped.set("ZEVA_TEST_NOCAPTURE", c.value);
        EXPECT_EQ(parse_ok({}).nocapture, c.nocapture) << '"' << c.value << '"';
    }
    env.set("ZEVA_TEST_NOCAPTURE", "0");
    EXPECT_TRUE(parse_ok({"--no-capture"}).nocapture);
}

// An empty bootstrap value opens the gate, and -Z also works joined to its value as
// -Zunstable-options.
TEST_F(ParseOptsTest, UnstableGateNeedsAValidBootstrapVariable) {
    env.set("ZEVAC_BOOTSTRAP", "");
    const TestOpts o = parse_ok(unstable({"--force-run-in-process", "--exclude-should-panic", "--fail-fast"}));
    EXPECT_TRUE(o.force_run_in_process);
    EXPECT_TRUE(o.exclude_should_panic);
    EXPECT_TRUE(o.fail_fast);
    EXPECT_TRUE(std::holds_alternative<TestOpts>(parse_opts(with_program({"-Zunstable-options"}))));

    // A value that is not UTF-8 counts as unset.
    env.set("ZEVAC_BOOTSTRAP", "\xC0\xAF");
    OptRes r = parse_opts(with_program(kUnstable));
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), "the option `Z` is only accepted on the nightly compiler");
}

// The seed variable sets a seed but does not enable shuffling: with ZEVA_TEST_SHUFFLE at "0"
// shuffle stays off although seed 7 is set, while --shuffle-seed on the command line turns it on.
// ZEVA_TEST_SHUFFLE counts any value but "0" as on, the empty one included.
TEST_F(ParseOptsTest, ShuffleFromFlagsAndEnvironment) {
    env.set("ZEVAC_BOOTSTRAP", "1");
    env.set("ZEVA_TEST_SHUFFLE", "1");
    env.set("ZEVA_TEST_SHUFFLE_SEED", "not a number");
    // Without unstable options neither variable is read.
    const TestOpts stable = parse_ok({});
    EXPECT_FALSE(stable.shuffle_enabled);
    EXPECT_FALSE(stable.shuffle_seed);

    // A seed on the command line wins; the variable is not read.
    const TestOpts o = parse_ok(unstable({"--shuffle-seed=+42"}));
    EXPECT_TRUE(o.shuffle_enabled);
    EXPECT_EQ(o.shuffle_seed, 42u);
    // The seed covers the full unsigned 64-bit range.
    EXPECT_EQ(parse_ok(unstable({"--shuffle-seed", "18446744073709551615"})).shuffle_seed, UINT64_MAX);

    env.set("ZEVA_TEST_SHUFFLE_SEED", "7");
    EXPECT_EQ(parse_ok(unstable({})).shuffle_seed, 7u);
    env.set("ZEVA_TEST_SHUFFLE", "0");
    EXPECT_FALSE(parse_ok(unstable({})).shuffle_enabled);
    EXPECT_TRUE(parse_ok(unstable({"--shuffle"})).shuffle_enabled);
    env.set("ZEVA_TEST_SHUFFLE", "");
    EXPECT_TRUE(parse_ok(unstable({})).shuffle_enabled);
}

// The seed variable is read only behind the unstable gate, so -Z unstable-options is needed to
// reach the fault. guard_entry turns the panic into exit code 101 with a "panicked" header, and
// EXPECT_EXIT checks this in a child process.
TEST_F(ParseOptsTest, BadSeedVariableIsFatal) {
    env.set("ZEVAC_BOOTSTRAP", "1");
    env.set("ZEVA_TEST_SHUFFLE_SEED", "abc");
    EXPECT_EXIT(detail::guard_entry([] { (void)parse_opts(with_program(kUnstable)); }), ::testing::ExitedWithCode(101),
                "thread 'main' panicked at .*\nZEVA_TEST_SHUFFLE_SEED is `abc`, should be a number\\.\n");
    // An empty seed is a fault too, unlike the empty values that the shuffle and bootstrap
    // variables accept.
    env.set("ZEVA_TEST_SHUFFLE_SEED", "");
    EXPECT_EXIT(detail::guard_entry([] { (void)parse_opts(with_program(kUnstable)); }), ::testing::ExitedWithCode(101),
                "ZEVA_TEST_SHUFFLE_SEED is ``, should be a number\\.");
}

// Time options exist only when --report-time or --ensure-time is given. ZEVA_TEST_TIME_UNIT
// "500,2000" becomes two millisecond limits, and only --ensure-time sets ensure_time.
TEST_F(ParseOptsTest, TimeOptions) {
    env.set("ZEVAC_BOOTSTRAP", "1");
    EXPECT_FALSE(parse_ok(unstable({})).time_options);

    env.set("ZEVA_TEST_TIME_UNIT", "500,2000");
    const TestOpts report = parse_ok(unstable({"--report-time"}));
    ASSERT_TRUE(report.time_options);
    EXPECT_FALSE(report.time_options->ensure_time);
    EXPECT_EQ(report.time_options->unit_limits,
              (TimeThreshold{std::chrono::milliseconds(500), std::chrono::milliseconds(2000)}));

    const TestOpts ensure = parse_ok(unstable({"--ensure-time"}));
    ASSERT_TRUE(ensure.time_options);
    EXPECT_TRUE(ensure.time_options->ensure_time);

    // Malformed limits are read, and fatal, only when time options are asked for.
    env.set("ZEVA_TEST_TIME_UNIT", "500");
    EXPECT_FALSE(parse_ok(unstable({})).time_options);
    // Once --report-time asks for the limits, the single number is fatal and the process exits
    // with 101.
    EXPECT_EXIT(detail::guard_entry([] { (void)parse_opts(with_program(unstable({"--report-time"}))); }), ::testing::ExitedWithCode(101),
                "Duration variable ZEVA_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 500\n");
}

// -qh contains -h, so help for ./bin is printed and wins over the bad colour, the gated
// --fail-fast and the unknown -Z value; nothing goes to stderr.
TEST_F(ParseOptsTest, HelpWinsOverEveryOtherCheck) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    OptRes r = parse_opts({"./bin", "-qh", "--color=purple", "--fail-fast", "--logfile", "x", "-Z", "bad"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::holds_alternative<HelpPrinted>(r));
    EXPECT_EQ(out, help_text("./bin"));
    EXPECT_EQ(err, "");
}

// The deprecation warning, which has no trailing newline, goes to stderr only after parsing has
// succeeded; a bad --format suppresses it.
TEST_F(ParseOptsTest, LogfileWarnsOnlyAfterEveryCheckPassed) {
    ::testing::internal::CaptureStderr();
    const TestOpts o = parse_ok({"--logfile", "out.txt"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: `--logfile` is deprecated");
    EXPECT_EQ(o.logfile, "out.txt");

    ::testing::internal::CaptureStderr();
    OptRes r = parse_opts(with_program({"--logfile", "out.txt", "--format=bad"}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::holds_alternative<std::string>(r));
}

// Accepts one optional + followed by ASCII digits, with one message for each of the three kinds of
// failure. Overflow is found during the left-to-right scan, so "99999999999999999999x" reports the
// size before reaching the x.
TEST(ParseU64, AcceptsOnlyPlusAndDigits) {
    struct Case {
        std::string_view text;
        std::variant<std::uint64_t, std::string> expected;
    };
    const std::string empty = "cannot parse integer from empty string";
    const std::string digit = "invalid digit found in string";
    const std::string large = "number too large to fit in target type";
    const Case cases[] = {
        {"0", 0u},
        {"+42", 42u},
        {"007", 7u},
        {"18446744073709551615", UINT64_MAX},
        {"", empty},
        {"+", digit},
        {"-", digit},
        {"-0", digit},
        {"++1", digit},
        {" 1", digit},
        {"1 ", digit},
        {"1_000", digit},
        {"\xD9\xA1", digit},  // ARABIC-INDIC DIGIT ONE is not an ASCII digit
        {"18446744073709551616", large},
        {"99999999999999999999999", large},
        // The first fault, reading left to right, decides the message.
        {"99999999999999999999x", large},
        {"1x99999999999999999999", digit},
    };
    for (const Case& c : cases) {
        const Result<std::uint64_t> r = parse_u64(c.text);
        if (std::holds_alternative<std::uint64_t>(c.expected)) {
            ASSERT_TRUE(r.ok()) << '"' << c.text << "\": " << r.error().message;
            EXPECT_EQ(r.value(), std::get<std::uint64_t>(c.expected)) << '"' << c.text << '"';
        } else {
            ASSERT_FALSE(r.ok()) << '"' << c.text << "\" accepted";
            EXPECT_EQ(r.error().message, std::get<std::string>(c.expected)) << '"' << c.text << '"';
        }
    }
}

// Always and Never decide on their own. Auto gives no colour while nocapture is set and otherwise
// follows whether file descriptor 1 is a terminal.
TEST(UseColor, FollowsTheColorConfig) {
    TestOpts o;
    o.color = ColorConfig::Always;
    o.nocapture = true;
    EXPECT_TRUE(o.use_color());
    o.color = ColorConfig::Never;
    EXPECT_FALSE(o.use_color());
    o.color = ColorConfig::Auto;
    EXPECT_FALSE(o.use_color());  // not capturing
    o.nocapture = false;
    EXPECT_EQ(o.use_color(), ::isatty(1) == 1);
}

// The worker stack size: a decimal byte count, else 2 MiB, never an error.
TEST(WorkerStackSize, ReadFromTheEnvironmentWithTheDefaultForAnythingElse) {
    constexpr std::size_t kDefault = 2 * 1024 * 1024;
    const struct {
        const char* value;  // null: unset
        std::size_t expected;
    } cases[] = {
        {nullptr, kDefault},
        {"65536", 65536},
        {"+65536", 65536},
        {"1125899906842624", 1125899906842624},
        {"", kDefault},
        {"-1", kDefault},
        {"64k", kDefault},
        {" 65536", kDefault},
        {"18446744073709551616", kDefault},  // one past the largest size
        {"\xff", kDefault},
    };
    // Each row sets or unsets ZEVA_MIN_STACK in its own ScopedEnv.
    for (const auto& c : cases) {
        ScopedEnv env;
        if (c.value != nullptr) {
            env.set("ZEVA_MIN_STACK", c.value);
        } else {
            env.unset("ZEVA_MIN_STACK");
        }
        // A leading + is accepted and a 16-digit value passes unchanged. A minus sign, a suffix, a
        // leading space, an empty value, overflow or the escaped byte all give the default.
        EXPECT_EQ(worker_stack_size_from_env(), c.expected) << (c.value != nullptr ? c.value : "(unset)");
    }
}
