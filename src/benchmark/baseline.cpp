/*
 * Stores benchmark samples as baseline files and compares a new run against one. save_baseline
 * writes a magic-and-version line, the benchmark name, a sample count and one "<wall> <cpu>" line
 * per sample; load_baseline checks these in that order and reports an absent file apart from a
 * broken one. compare_with_baseline builds a Comparison that the line, JSON and regression-message
 * writers render.
 */
#include "benchmark/baseline.hpp"

#include "base/file_replace.hpp"
#include "base/json_writer.hpp"
#include "base/number_text.hpp"
#include "base/read_file.hpp"
#include "benchmark/report.hpp"
#include "model/bench_text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevatest {

namespace {

// The first word of every baseline file; load_baseline refuses a file whose first line does not
// start with it and a space.
constexpr std::string_view kMagic = "zevatest-bench-baseline";


// Creates `path` and its parents; false (errno set) when it cannot.
bool make_dirs(const std::string& path) {
    // Each prefix ending before a '/', and then the whole path, is created parents first; starting
    // at 1 skips the empty prefix of an absolute path, and an existing part is accepted.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// "+1.23 %", "-0.50 %": the sign always written.
std::string signed_pct(double fraction) {
    const double pct = fraction * 100.0;
    // signbit rather than < 0: fixed_text writes its own '-', and -0.0 also gets no '+' in front
    // of it.
    return (std::signbit(pct) ? "" : "+") + fixed_text(pct, 2) + " %";
}

// "0.042", or "1.2e-05" below 0.001.
std::string p_text(double p) {
    // Below 0.001 three decimals would show 0.000, so one decimal in scientific form is used
    // instead.
    if (!(p < 0.001)) return fixed_text(p, 3);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::scientific, 1);
    return std::string(buf, r.ptr);
}

const char* verdict_word(Verdict v) {
    switch (v) {
    case Verdict::Improved: return "improved";
    case Verdict::Regressed: return "regressed";
    case Verdict::NoChange: break;
    }
    return "no change";
}

}  // namespace

std::string baseline_path(const std::string& dir, const std::string& name, std::string_view bench) {
    // Every byte outside [A-Za-z0-9._-] becomes '%' and two uppercase hex digits, '%' itself
    // included, so distinct benchmark names give distinct file names and none holds a '/':
    // "sort/1k" -> "sort%2F1k.samples".
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string file;
    for (char ch : bench) {
        const auto b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
                           b == '_' || b == '-';
        if (plain) {
            file += ch;
        } else {
            file += '%';
            file += HEX[b >> 4];
            file += HEX[b & 0xF];
        }
    }
    return dir + "/" + name + "/" + file + ".samples";
}

Status save_baseline(const std::string& dir, const std::string& name, std::string_view bench,
                     const std::vector<double>& samples, const std::vector<double>& cpu_samples) {
    const std::string path = baseline_path(dir, name, bench);
    const std::string folder = dir + "/" + name;
    const auto fail = [&](const std::string& what, const std::string& why) {
        return Failure{"cannot save baseline `" + name + "`: " + what + ": " + why};
    };
    // The folder `<dir>/<name>` is made first, parents included, so a first save into a new
    // directory works.
    if (!make_dirs(folder)) return fail(folder, std::strerror(errno));
    std::string text(kMagic);
    text += ' ';
    text += std::to_string(kBaselineFormat);
    text += "\nbenchmark ";
    text += bench;
    text += "\nsamples ";
    text += std::to_string(samples.size());
    text += '\n';
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // number_text gives the shortest form that reads back the same, so load_baseline's
        // from_chars recovers each finite sample exactly; a missing CPU sample is written as 0.
        text += number_text(samples[i]);
        text += ' ';
        text += number_text(i < cpu_samples.size() ? cpu_samples[i] : 0.0);
        text += '\n';
    }
    if (Status written = write_file_text(path, text); !written.ok()) return fail(path, written.error().message);
    return ok_status();
}

Result<LoadedBaseline> load_baseline(const std::string& dir, const std::string& name, std::string_view bench) {
    LoadedBaseline r;
    const std::string path = baseline_path(dir, name, bench);
    const Result<std::string, ReadFailure> read = read_whole_file(path);
    if (!read.ok()) {
        const ReadFailure* failed = &read.error();
        // Only a file absent at open counts as missing, which the caller gets as a normal result;
        // any other failure, such as a permission error, is a Failure.
        if (failed->step == ReadFailure::Step::Open && failed->error.raw_os_error() == ENOENT) {
            r.missing = true;
            return r;
        }
        return Failure{"cannot read baseline file " + path + ": " + failed->error.message()};
    }
    const std::string& text = read.value();

    const auto corrupt = [&](const std::string& why) {
        return Failure{"baseline file " + path + " is corrupt (" + why + "); save it again with ZEVA_BENCH_SAVE=" + name};
    };
    std::vector<std::string_view> lines;
    // Every line must end in '\n', so a file cut short mid-line is refused rather than read with a
    // partial last sample; an empty file gives no lines and fails the magic check.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return corrupt("its last line is cut off");
        lines.emplace_back(text.data() + at, end - at);
        at = end + 1;
    }
    if (lines.empty() || lines[0].substr(0, kMagic.size() + 1) != std::string(kMagic) + " ")
        return corrupt("it does not start with `" + std::string(kMagic) + " <version>`");
    const std::string_view version = lines[0].substr(kMagic.size() + 1);
    if (version != std::to_string(kBaselineFormat)) {
        return Failure{"baseline file " + path + " has format version " + std::string(version) +
                       "; this build reads version " + std::to_string(kBaselineFormat) +
                       " only: save it again with ZEVA_BENCH_SAVE=" + name};
    }
    if (lines.size() < 3 || lines[1] != "benchmark " + std::string(bench)) return corrupt("it names another benchmark");
    std::size_t count = 0;
    // "samples " is 8 characters; the min keeps substr in range on a shorter line, which then
    // fails the prefix test.
    const std::string_view count_text = lines[2].substr(std::min<std::size_t>(lines[2].size(), 8));
    // The count must parse, be nonzero and equal the lines after the three header lines: "samples
    // 2" needs exactly 5 lines in all.
    if (lines[2].substr(0, 8) != "samples " ||
        std::from_chars(count_text.data(), count_text.data() + count_text.size(), count).ec != std::errc() ||
        count == 0 || lines.size() != 3 + count)
        return corrupt("its sample count does not match its samples");
    for (std::size_t i = 3; i < lines.size(); ++i) {
        // "<wall> <cpu>"
        double v[2] = {0, 0};
        const char* p = lines[i].data();
        const char* end = p + lines[i].size();
        bool ok = true;
        for (int k = 0; k < 2 && ok; ++k) {
            // The CPU value must follow the wall value after exactly one space; from_chars takes
            // no leading blanks or '+', so any other separator fails.
            if (k == 1) ok = p < end && *p++ == ' ';
            const auto res = ok ? std::from_chars(p, end, v[k]) : std::from_chars_result{p, std::errc::invalid_argument};
            ok = ok && res.ec == std::errc() && std::isfinite(v[k]) && v[k] >= 0;
            p = res.ptr;
        }
        if (!ok || p != end) return corrupt("line " + std::to_string(i + 1) + " is not a sample");
        r.samples.push_back(v[0]);
        r.cpu_samples.push_back(v[1]);
    }
    return r;
}

Comparison compare_with_baseline(const std::string& baseline, const std::vector<double>& base,
                                 const std::vector<double>& now, bool cpu, double noise) {
    Comparison c;
    c.noise = noise;
    c.cpu = cpu;
    c.baseline = baseline;
    c.base_median = stats::median(base.data(), base.size());
    c.now_median = stats::median(now.data(), now.size());
    c.change = stats::median_change(base, now, 0.95);
    c.p = stats::mann_whitney_p(base, now);
    c.mad_pct = stats::median_abs_dev_pct(now.data(), now.size());
    c.base_mad_pct = stats::median_abs_dev_pct(base.data(), base.size());
    c.outliers = stats::tukey_outliers(now.data(), now.size()).total();
    c.samples = now.size();
    // The MADs are percentages and the change a fraction, hence the /100; the threshold is the
    // larger of the caller's noise floor and this spread, or the noise alone when the spread is
    // not finite.
    const double spread = kDispersionFactor * (c.mad_pct + c.base_mad_pct) / 100.0;
    c.threshold = std::isfinite(spread) ? std::max(noise, spread) : noise;
    // A verdict needs the whole confidence interval beyond the threshold: with threshold 0.02, a
    // CI of [0.03, 0.07] is a regression and [0.01, 0.07] is not.
    if (c.change.low > c.threshold) c.verdict = Verdict::Regressed;
    if (c.change.high < -c.threshold) c.verdict = Verdict::Improved;
    return c;
}

std::string comparison_line(const Comparison& c) {
    const std::string threshold = fixed_text(c.threshold * 100, 2) + " %";
    std::string why;
    switch (c.verdict) {
    case Verdict::Regressed: why = "95 % CI wholly above +" + threshold; break;
    case Verdict::Improved: why = "95 % CI wholly below -" + threshold; break;
    case Verdict::NoChange: why = "95 % CI not wholly beyond +/-" + threshold; break;
    }
    return "    baseline " + c.baseline + (c.cpu ? " (cpu time)" : " (wall time)") + ": " +
           signed_pct(c.change.change) + " (95 % CI " + signed_pct(c.change.low) + " to " + signed_pct(c.change.high) + "), p = " + p_text(c.p) +
           ", median " + fmt_thousands_sep(c.now_median, ',') + " vs " + fmt_thousands_sep(c.base_median, ',') +
           " ns/iter, MAD " + fixed_text(c.mad_pct, 2) + " % vs " + fixed_text(c.base_mad_pct, 2) + " %, " +
           std::to_string(c.outliers) + " outliers in " + std::to_string(c.samples) + " samples: " +
           verdict_word(c.verdict) + " (" + why + ")\n";
}

std::string comparison_json(const Comparison& c) {
    JsonObject o;
    // Key order is fixed by the chain; number() writes any value that is not finite as 0.
    o.str("name", c.baseline)
        .number("change", c.change.change)
        .number("change_ci_low", c.change.low)
        .number("change_ci_high", c.change.high)
        .number("p_value", c.p)
        .number("threshold", c.threshold)
        .number("noise", c.noise)
        .str("clock", c.cpu ? "cpu" : "wall")
        .number("baseline_median", c.base_median)
        .str("verdict", verdict_word(c.verdict));
    return std::move(o).finish();
}

bool is_failing_regression(const Comparison& c, double threshold) {
    // `threshold` is a fraction like change.low, tested on top of the Regressed verdict, so both
    // thresholds must be exceeded.
    return c.verdict == Verdict::Regressed && c.change.low > threshold;
}

std::string regression_message(const Comparison& c, double threshold_pct) {
    std::string line = comparison_line(c);
    // Strips the indent and the trailing newline, at most one character from each end per pass, so
    // the message reads as one line.
    while (!line.empty() && (line.back() == '\n' || line.front() == ' ')) {
        if (line.back() == '\n') line.pop_back();
        if (!line.empty() && line.front() == ' ') line.erase(0, 1);
    }
    return line + "; fails: its 95 % CI lies above ZEVA_BENCH_FAIL_ON_REGRESSION=" + number_text(threshold_pct) + " %";
}

}  // namespace zevatest
