// Turns the matched command line and the environment into a TestOpts. Each
// get_* step reads the matches and returns its value or an error message;
// parse_opts runs them in a fixed order so that the first failing check
// decides the message a user sees.
#include "options/parse_opts.hpp"

#include "base/error.hpp"
#include "options/bench_env.hpp"
#include "options/cli.hpp"
#include "options/env.hpp"
#include "rt/capture.hpp"


namespace zevatest {
namespace {

// A step's value, or the message of its failed check.
template <typename T>
using Step = Result<T>;

Failure unstable_flag_msg(std::string_view flag) {
    return {"The \"" + std::string(flag) + "\" flag is only accepted on the nightly compiler with -Z unstable-options"};
}

// Unstable options may be enabled only when the bootstrap variable is set
// (to anything, also the empty string).
bool is_nightly() { return env_var("ZEVAC_BOOTSTRAP").has_value(); }

Step<bool> get_allow_unstable(const Matches& m) {
    const std::optional<std::string> z = m.opt_str("Z");
    if (!z) return false;
    if (!is_nightly()) return Failure{"the option `Z` is only accepted on the nightly compiler"};
    if (*z == "unstable-options") return true;
    return Failure{"Unrecognized option to `Z`"};
}

// An unstable flag: its presence, or an error when unstable options are not
// allowed.
Step<bool> get_unstable_flag(const Matches& m, bool allow_unstable, std::string_view name) {
    const bool present = m.opt_present(name);
    if (present && !allow_unstable) return unstable_flag_msg(name);
    return present;
}

Step<std::optional<TestTimeOptions>> get_time_options(const Matches& m, bool allow_unstable) {
    Step<bool> report = get_unstable_flag(m, allow_unstable, "report-time");
    if (!report.ok()) return std::move(report).error();
    Step<bool> ensure = get_unstable_flag(m, allow_unstable, "ensure-time");
    if (!ensure.ok()) return std::move(ensure).error();
    const bool ensure_time = ensure.value();
    if (!report.value() && !ensure_time) return std::optional<TestTimeOptions>{};
    return std::optional<TestTimeOptions>{time_options_from_env(ensure_time)};
}

Step<bool> get_shuffle(const Matches& m, bool allow_unstable) {
    if (m.opt_present("shuffle")) {
        if (!allow_unstable) return unstable_flag_msg("shuffle");
        return true;
    }
    if (!allow_unstable) return false;
    const std::optional<std::string> v = env_var("ZEVA_TEST_SHUFFLE");
    return v.has_value() && *v != "0";
}

Step<std::optional<std::uint64_t>> get_shuffle_seed(const Matches& m, bool allow_unstable) {
    if (const std::optional<std::string> given = m.opt_str("shuffle-seed")) {
        if (!allow_unstable)
            return Failure{"The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options"};
        const Result<std::uint64_t> parsed = parse_u64(*given);
        if (!parsed.ok())
            return Failure{"argument for --shuffle-seed must be a number (error: " + parsed.error().message + ")"};
        return std::optional<std::uint64_t>{parsed.value()};
    }
    if (!allow_unstable) return std::optional<std::uint64_t>{};
    const std::optional<std::string> v = env_var("ZEVA_TEST_SHUFFLE_SEED");
    if (!v) return std::optional<std::uint64_t>{};
    const Result<std::uint64_t> parsed = parse_u64(*v);
    if (!parsed.ok()) throw FatalError("ZEVA_TEST_SHUFFLE_SEED is `" + *v + "`, should be a number.");
    return std::optional<std::uint64_t>{parsed.value()};
}

std::optional<std::string> get_log_file(const Matches& m) { return m.opt_str("logfile"); }

Step<RunIgnored> get_run_ignored(const Matches& m, bool include_ignored) {
    const bool ignored = m.opt_present("ignored");
    if (include_ignored && ignored)
        return Failure{"the options --include-ignored and --ignored are mutually exclusive"};
    if (include_ignored) return RunIgnored::IncludeIgnored;
    if (ignored) return RunIgnored::OnlyIgnored;
    return RunIgnored::ExcludeIgnored;
}

bool get_nocapture(const Matches& m) {
    if (m.opt_present("nocapture") || m.opt_present("no-capture")) return true;
    const std::optional<std::string> v = env_var("ZEVA_TEST_NOCAPTURE");
    return v.has_value() && *v != "0";
}

// ZEVA_TEST_MONITOR=0 runs the tests in this process.
bool get_monitor() {
    const std::optional<std::string> v = env_var("ZEVA_TEST_MONITOR");
    return !(v.has_value() && *v == "0");
}

// ZEVA_TEST_BACKTRACE=0 leaves backtraces out of crash and dump reports.
bool get_backtraces() {
    const std::optional<std::string> v = env_var("ZEVA_TEST_BACKTRACE");
    return !(v.has_value() && *v == "0");
}

Step<std::optional<std::size_t>> get_test_threads(const Matches& m) {
    const std::optional<std::string> given = m.opt_str("test-threads");
    if (!given) return std::optional<std::size_t>{};
    const Result<std::size_t> parsed = parse_usize(*given);
    if (!parsed.ok())
        return Failure{"argument for --test-threads must be a number > 0 (error: " + parsed.error().message + ")"};
    const std::size_t n = parsed.value();
    if (n == 0) return Failure{"argument for --test-threads must not be 0"};
    return std::optional<std::size_t>{n};
}

Step<ColorConfig> get_color_config(const Matches& m) {
    const std::optional<std::string> word = m.opt_str("color");
    if (!word || *word == "auto") return ColorConfig::Auto;
    if (*word == "always") return ColorConfig::Always;
    if (*word == "never") return ColorConfig::Never;
    return Failure{"argument for --color must be auto, always, or never (was " + *word + ")"};
}

Step<OutputFormat> get_format(const Matches& m, bool quiet, bool allow_unstable) {
    const std::optional<std::string> word = m.opt_str("format");
    if (!word) return quiet ? OutputFormat::Terse : OutputFormat::Pretty;
    if (*word == "pretty") return OutputFormat::Pretty;
    if (*word == "terse") return OutputFormat::Terse;
    if (*word == "json") {
        if (!allow_unstable)
            return Failure{"The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"};
        return OutputFormat::Json;
    }
    if (*word == "junit") {
        if (!allow_unstable)
            return Failure{"The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options"};
        return OutputFormat::Junit;
    }
    return Failure{"argument for --format must be pretty, terse, json or junit (was " + *word + ")"};
}

// ZEVA_TEST_LIST_FORMAT: the format of a listing (`--list`) whose command
// line gives neither `--format` nor `-q`. Unlike `--format json`, it needs no
// unstable options, so that tools can read each entry's source position. Read
// only for such a listing; an empty value is unset, any other unknown value is
// fatal.
constexpr const char* kListFormatVar = "ZEVA_TEST_LIST_FORMAT";

std::optional<OutputFormat> list_format_from_env() {
    const std::optional<std::string> v = non_empty(env_var(kListFormatVar));
    if (!v) return std::nullopt;
    if (*v == "pretty") return OutputFormat::Pretty;
    if (*v == "terse") return OutputFormat::Terse;
    if (*v == "json") return OutputFormat::Json;
    throw FatalError(std::string(kListFormatVar) + " is `" + *v + "`, should be pretty, terse or json.");
}

// Invalid sharding variables are fatal, like the other malformed variables.
std::optional<Sharding> get_sharding() {
    Result<std::optional<Sharding>> parsed = parse_sharding(env_var("TEST_TOTAL_SHARDS"), env_var("TEST_SHARD_INDEX"));
    if (!parsed.ok()) throw FatalError(std::move(parsed).error().message);
    return parsed.value();
}

void warn_logfile_deprecated() {
    static constexpr std::string_view kWarning = "warning: `--logfile` is deprecated";
    // A failed warning is not worth failing the run for.
    write_stderr(kWarning);
}

}  // namespace

OptRes parse_opts(const std::vector<std::string>& args) {
    std::vector<OptGroup> table = optgroups();
    table.push_back({"", "nocapture", OptionKind::Flag, "", "Deprecated, use `--no-capture`"});

    const std::string program_name = args.empty() ? std::string("...") : args.front();
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    Result<Matches> matched = match_args(table, rest);
    if (!matched.ok()) return std::move(matched).error().message;
    const Matches& m = matched.value();

    if (m.opt_present("help")) {
        usage(program_name);
        return HelpPrinted{};
    }

// Runs one step into `target`; on failure its message becomes the result of
// parse_opts. The steps run in the order their errors take precedence.
#define ZEVA_STEP(target, expr)                                                         \
    do {                                                                                \
        auto step_ = (expr);                                                            \
        if (!step_.ok()) return std::move(step_).error().message;                       \
        (target) = std::move(step_).value();                                            \
    } while (false)

    TestOpts opts;
    bool allow_unstable = false;
    ZEVA_STEP(allow_unstable, get_allow_unstable(m));
    ZEVA_STEP(opts.force_run_in_process, get_unstable_flag(m, allow_unstable, "force-run-in-process"));
    ZEVA_STEP(opts.exclude_should_panic, get_unstable_flag(m, allow_unstable, "exclude-should-panic"));
    ZEVA_STEP(opts.fail_fast, get_unstable_flag(m, allow_unstable, "fail-fast"));
    ZEVA_STEP(opts.time_options, get_time_options(m, allow_unstable));
    ZEVA_STEP(opts.shuffle_enabled, get_shuffle(m, allow_unstable));
    ZEVA_STEP(opts.shuffle_seed, get_shuffle_seed(m, allow_unstable));

    opts.list = m.opt_present("list");
    opts.filter_exact = m.opt_present("exact");
    opts.skip = m.opt_strs("skip");
    opts.run_benchmarks = m.opt_present("bench");
    opts.tests_enabled = !opts.run_benchmarks || m.opt_present("test");
    opts.logfile = get_log_file(m);
    ZEVA_STEP(opts.run_ignored, get_run_ignored(m, m.opt_present("include-ignored")));
    opts.filters = m.free();
    opts.nocapture = get_nocapture(m);
    opts.monitor = get_monitor();
    opts.backtraces = get_backtraces();
    ZEVA_STEP(opts.test_threads, get_test_threads(m));
    ZEVA_STEP(opts.color, get_color_config(m));
    ZEVA_STEP(opts.output_format, get_format(m, m.opt_present("quiet"), allow_unstable));
#undef ZEVA_STEP
    if (opts.list && !m.opt_present("format") && !m.opt_present("quiet")) {
        if (const std::optional<OutputFormat> listed = list_format_from_env()) opts.output_format = *listed;
    }

    opts.options.show_output = m.opt_present("show-output");
    opts.shard = get_sharding();
    opts.test_only = test_only_filter_from_env();
    opts.name_patterns = name_patterns_from_env();
    opts.report_file = report_file_from_env(program_name);
    opts.hard_limits = hard_limits_from_env();
    opts.repeat = repeat_from_env();
    // A benchmark setting that cannot be read is refused here, before any
    // test runs, whether or not benchmarks run.
    (void)bench_settings();

    if (opts.logfile) warn_logfile_deprecated();
    return opts;
}

}  // namespace zevatest
