/*
 * Reads the ZEVA_BENCH_* variables into a BenchSettings through a lookup function, so they can be
 * read from something other than the environment. Each value is checked as it is read, and only
 * the first problem found is kept as the result. bench_settings calls the reader once with env_var
 * and turns a failure into a FatalError on every call.
 */
#include "options/bench_env.hpp"

#include "base/error.hpp"
#include "options/env.hpp"

#include <charconv>
#include <cmath>
#include <utility>

namespace zevatest {

namespace {

// A name used as one folder: letters, digits, '.', '_' and '-', not "." or "..".
bool plain_name(const std::string& s) {
    // Rejecting "." and ".." and every byte outside the listed set, '/' included, keeps a baseline
    // name to one folder directly under the bench directory.
    if (s == "." || s == "..") return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Result<BenchSettings> read_bench_settings(std::optional<std::string> (*lookup)(const char* name)) {
    BenchSettings s;
    // The first setting that cannot be read.
    std::optional<Failure> bad;
    // Later bad settings are still checked but their messages are dropped, so the failure names
    // the earliest problem in this order: SAVE, BASELINE, CLOCK, FAIL_ON_REGRESSION, MIN_TIME,
    // NOISE, REPETITIONS.
    const auto refuse = [&](std::string message) {
        if (!bad) bad = Failure{std::move(message)};
    };
    s.json_file = non_empty(lookup("ZEVA_BENCH_JSON_FILE"));
    s.save = non_empty(lookup("ZEVA_BENCH_SAVE"));
    s.baseline = non_empty(lookup("ZEVA_BENCH_BASELINE"));
    if (auto dir = non_empty(lookup("ZEVA_BENCH_DIR"))) s.dir = *dir;
    // Each pair holds the variable's name and a pointer to the field already read, so one check
    // serves both baseline settings.
    for (const auto& [var, name] :
         {std::pair{"ZEVA_BENCH_SAVE", &s.save}, std::pair{"ZEVA_BENCH_BASELINE", &s.baseline}}) {
        if (*name && !plain_name(**name))
            refuse(std::string(var) + " takes a plain name (letters, digits, '.', '_', '-'), not `" + **name + "`");
    }
    const auto number = [&](const char* var, std::optional<double>& into) {
        const std::optional<std::string> text = non_empty(lookup(var));
        if (!text) return;
        double v = 0;
        // from_chars must use the whole text: "12.5" gives 12.5, but "12.5%" stops early and is
        // refused. "inf" and "nan" parse, but isfinite refuses them.
        const auto r = std::from_chars(text->data(), text->data() + text->size(), v);
        if (r.ec != std::errc() || r.ptr != text->data() + text->size() || !std::isfinite(v) || v < 0) {
            refuse(std::string(var) + " takes a number not below 0, not `" + *text + "`");
            return;
        }
        into = v;
    };
    if (auto clock = non_empty(lookup("ZEVA_BENCH_CLOCK"))) {
        // The match is exact and case-sensitive: "cpu" keeps the default, and "CPU" or "Wall" is
        // refused.
        if (*clock == "wall") {
            s.compare_cpu = false;
        } else if (*clock != "cpu") {
            refuse("ZEVA_BENCH_CLOCK takes `wall` or `cpu`, not `" + *clock + "`");
        }
    }
    number("ZEVA_BENCH_FAIL_ON_REGRESSION", s.fail_on_regression_pct);
    number("ZEVA_BENCH_MIN_TIME", s.min_time_s);
    // noise_pct is a plain double with a default, so it goes through a temporary optional; an
    // unset variable leaves the default of 10.
    std::optional<double> noise;
    number("ZEVA_BENCH_NOISE", noise);
    if (noise) s.noise_pct = *noise;
    if (auto reps = non_empty(lookup("ZEVA_BENCH_REPETITIONS"))) {
        unsigned v = 0;
        // Parsing into an unsigned refuses a leading '-', and a value too large for unsigned comes
        // back with an error code. "0" and "1001" parse but fall outside 1 to kMaxRepetitions.
        const auto r = std::from_chars(reps->data(), reps->data() + reps->size(), v);
        if (r.ec != std::errc() || r.ptr != reps->data() + reps->size() || v < 1 || v > kMaxRepetitions)
            refuse("ZEVA_BENCH_REPETITIONS takes a whole number from 1 to " + std::to_string(kMaxRepetitions) +
                   ", not `" + *reps + "`");
        else
            s.repetitions = v;
    }
    // The settings read so far are dropped, so a caller gets either all the settings or one
    // message.
    if (bad) return std::move(*bad);
    return s;
}

const BenchSettings& bench_settings() {
    // The static is built once, on the first call, and a failure is cached as well, so every later
    // call throws the same FatalError again without reading the environment a second time.
    static const Result<BenchSettings> settings = read_bench_settings(env_var);
    if (!settings.ok()) throw FatalError(settings.error().message);
    return settings.value();
}

}  // namespace zevatest
