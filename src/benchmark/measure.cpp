// Running benchmarks and the sampling behind Bencher::iter.
#include "benchmark/measure.hpp"

#include "authoring/table.hpp"
#include "base/io.hpp"
#include "benchmark/baseline.hpp"
#include "benchmark/export.hpp"
#include "benchmark/report.hpp"
#include "body/run_body.hpp"
#include "model/bench_text.hpp"
#include "model/stats.hpp"
#include "options/bench_env.hpp"
#include "rt/process.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

namespace zevatest {

namespace detail {

namespace {
constexpr std::uint64_t kMaxBatch = std::uint64_t{1} << 40;
constexpr std::size_t kMinSamples = 20;
constexpr double kMaxMadPct = 1.0;
constexpr std::size_t kMaxSamples = 100;

std::uint64_t read_clock(clockid_t id) noexcept {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}
}  // namespace

std::uint64_t clock_ns() noexcept { return read_clock(CLOCK_MONOTONIC); }

std::uint64_t thread_cpu_ns() { return read_clock(CLOCK_THREAD_CPUTIME_ID); }

std::uint64_t clock_pair_overhead_ns() {
    // The median of many back-to-back pairs, taken once per process.
    static const std::uint64_t overhead = [] {
        std::vector<double> d(2001);
        for (double& x : d) {
            const std::uint64_t t0 = clock_ns();
            x = static_cast<double>(clock_ns() - t0);
        }
        return static_cast<std::uint64_t>(stats::median(d.data(), d.size()));
    }();
    return overhead;
}

SamplingPlan SamplingPlan::for_min_time(double seconds) {
    SamplingPlan p;
    if (!(seconds > 0)) return p;
    p.min_measured_ns = static_cast<std::uint64_t>(seconds * 1e9);
    // Longer runs take longer batches rather than more of them, and keep
    // room for the warm-up and a slow start.
    p.batch_ns = std::max(p.batch_ns, p.min_measured_ns / kMinSamples);
    p.max_total_ns = std::max(p.max_total_ns, 2 * p.min_measured_ns + 100'000'000);
    return p;
}

Sampler::Sampler(BenchNotes& notes, SamplingPlan plan)
    : notes_(notes), plan_(plan), started_ns_(now_ns()), first_(notes.samples.size()) {
    notes_.samples.reserve(first_ + kMaxSamples);
}

std::uint64_t Sampler::now_ns() { return clock_ns(); }

std::uint64_t Sampler::record(std::uint64_t iters, std::uint64_t ns, std::uint64_t cpu_ns, std::uint64_t wall_ns) {
    const std::uint64_t elapsed = now_ns() - started_ns_;
    notes_.calls += iters;
    if (calibrating_) {
        // Grow the batch until one lasts about plan_.batch_ns, then run
        // batches of that size until plan_.warm_up_ns have passed; none of
        // these is kept.
        warmed_ns_ += wall_ns;
        if (wall_ns < plan_.batch_ns && elapsed < plan_.max_total_ns && iters < kMaxBatch) {
            const std::uint64_t factor =
                wall_ns == 0 ? 10 : std::clamp<std::uint64_t>(plan_.batch_ns / wall_ns, 2, 10);
            return std::min(iters * factor, kMaxBatch);
        }
        if (warmed_ns_ < plan_.warm_up_ns && elapsed < plan_.max_total_ns) return iters;
        calibrating_ = false;
        // Code so slow that calibration used up the budget: keep this batch
        // as the only sample rather than run it again.
        if (elapsed < plan_.max_total_ns) return iters;
    }
    const auto per_iter = [&](std::uint64_t v) { return static_cast<double>(v) / static_cast<double>(iters); };
    notes_.samples.push_back(per_iter(ns));
    notes_.cpu_samples.push_back(per_iter(cpu_ns));
    notes_.iters.push_back(iters);
    measured_ns_ += ns;
    const double* s = notes_.samples.data() + first_;
    const std::size_t n = notes_.samples.size() - first_;
    if (n >= kMaxSamples || elapsed >= plan_.max_total_ns) return 0;
    if (n >= kMinSamples && measured_ns_ >= plan_.min_measured_ns && stats::median_abs_dev_pct(s, n) <= kMaxMadPct)
        return 0;
    return iters;
}

Summary Sampler::finish() const {
    if (notes_.samples.empty()) {
        const double zero = 0.0;
        return Summary::make(&zero, 1);
    }
    return Summary::make(notes_.samples);
}

namespace {

SamplingPlan plan_for(const Bencher& b) {
    if (b.min_time > 0) return SamplingPlan::for_min_time(b.min_time);
    return SamplingPlan::for_min_time(bench_settings().min_time_s.value_or(0.0));
}

// The sampling loop shared by both forms: `batch(iters, cpu_ns, wall_ns)`
// runs one batch and returns the nanoseconds it counts. Each repetition
// (ZEVA_BENCH_REPETITIONS) is a sampler of its own, calibration and warm-up
// included; the summary is over the samples of all of them.
template <class Batch>
void sample(Bencher& b, Batch&& batch) {
    BenchNotes own;
    BenchNotes& notes = b.notes != nullptr ? *b.notes : own;
    notes.samples.clear();
    notes.cpu_samples.clear();
    notes.iters.clear();
    notes.repetition_ends.clear();
    for (unsigned rep = 0; rep < bench_settings().repetitions; ++rep) {
        Sampler sampler(notes, plan_for(b));
        std::uint64_t n = sampler.first_batch();
        while (n != 0) {
            std::uint64_t cpu = 0, wall = 0;
            const std::uint64_t ns = batch(n, cpu, wall);
            n = sampler.record(n, ns, cpu, wall);
        }
        notes.repetition_ends.push_back(notes.samples.size());
        b.summary = sampler.finish();
    }
}

}  // namespace

void measure(Bencher& b, void (*run)(void* ctx, std::uint64_t iterations), void* ctx) {
    sample(b, [&](std::uint64_t n, std::uint64_t& cpu, std::uint64_t& wall) {
        const std::uint64_t c0 = thread_cpu_ns();
        const std::uint64_t t0 = clock_ns();
        run(ctx, n);
        const std::uint64_t t1 = clock_ns();
        cpu = thread_cpu_ns() - c0;
        wall = t1 - t0;
        return wall;
    });
}

void measure_timed(Bencher& b, std::uint64_t (*run)(void* ctx, std::uint64_t iterations), void* ctx) {
    const std::uint64_t overhead = clock_pair_overhead_ns();
    sample(b, [&](std::uint64_t n, std::uint64_t& cpu, std::uint64_t& wall) {
        const std::uint64_t c0 = thread_cpu_ns();
        const std::uint64_t t0 = clock_ns();
        const std::uint64_t raw = run(ctx, n);
        wall = clock_ns() - t0;
        const std::uint64_t taken = std::min(raw, n * overhead);
        const std::uint64_t body = raw - taken;
        // The thread's CPU time of the set-up is not known apart from the
        // body's: the batch's CPU time is split in the proportion of the
        // body's share of its wall time.
        const double share = wall == 0 ? 0.0 : static_cast<double>(body) / static_cast<double>(wall);
        cpu = static_cast<std::uint64_t>(static_cast<double>(thread_cpu_ns() - c0) * std::min(share, 1.0));
        return body;
    });
}

void add_counter(BenchNotes* notes, const char* name, std::size_t len, double value, Counter kind) {
    if (notes == nullptr) return;
    const std::string_view n(name, len);
    for (BenchCounter& c : notes->counters) {
        if (c.name == n) {
            c.value = value;
            c.kind = kind;
            return;
        }
    }
    notes->counters.push_back(BenchCounter{std::string(n), value, kind});
}

void set_label(BenchNotes* notes, const char* text, std::size_t len) {
    if (notes != nullptr) notes->label.assign(text, len);
}

}  // namespace detail

namespace {

Outcome call_bench_body(TestFn& body, Bencher& b) {
    ZEVA_INVARIANT(body.has_bench_body());
    if (auto* boxed = std::get_if<BoxedBenchFn>(&body.fn)) return (*boxed)(b);
    if (const auto* row = std::get_if<RowBenchFn>(&body.fn)) return row->fn(b, row->row);
    return std::get<StaticBenchFn>(body.fn)(b);
}

// The measurement of a benchmark whose body succeeded: its summary, or a
// single sample of 0 and no throughput when the body never measured.
BenchMeasurement measured(const Bencher& b) {
    if (!b.summary) {
        const double zero = 0.0;
        return BenchMeasurement{Summary::make(&zero, 1), 0, {}, {}};
    }
    const std::uint64_t ns_iter = std::max<std::uint64_t>(saturating_u64(b.summary->median), 1);
    const std::uint64_t mb_s = b.bytes * 1000 / ns_iter;
    return BenchMeasurement{*b.summary, static_cast<std::size_t>(mb_s), {}, {}};
}

// The benchmark's name as Google Benchmark writes it, and its family: a
// table row "<table>::<label>" is "<table>/<label>", of family "<table>";
// any other benchmark is its own family under its own name.
std::pair<std::string, std::string> export_names(const TestDesc& desc, const TestFn& body) {
    std::string name(desc.name.as_slice());
    const auto* row = std::get_if<RowBenchFn>(&body.fn);
    const std::optional<std::string_view> table = row ? detail::bench_table_name(row->fn) : std::nullopt;
    if (!table || name.size() < table->size() + 2 || name.compare(0, table->size(), *table) != 0) return {name, name};
    std::string family(*table);
    return {family + "/" + name.substr(table->size() + 2), family};
}

// The result of a benchmark that ended without a panic: its measurement with
// the texts its settings ask for, compared with and saved as a baseline; a
// failure when the comparison finds a regression beyond the threshold, or a
// baseline cannot be read or written.
Classified finish_benchmark(const TestDesc& desc, const TestFn& body, const Bencher& b,
                            const detail::BenchNotes& notes) {
    const BenchSettings& settings = bench_settings();
    BenchMeasurement m = measured(b);
    // A body that never sampled (no iter, or a summary of its own) has
    // nothing to report, compare or save.
    if (!b.summary || notes.samples.empty()) return {result::Benchmarked{std::move(m)}};
    const std::string name(desc.name.as_slice());
    BenchFigures figures = make_figures(name, *b.summary, notes, b.bytes, b.items);
    std::tie(figures.name, figures.family) = export_names(desc, body);
    m.details = details_line(figures);
    std::optional<Comparison> comparison;
    if (settings.baseline) {
        Result<LoadedBaseline> loaded = load_baseline(settings.dir, *settings.baseline, name);
        if (!loaded.ok()) return {result::FailedWithMessage{std::move(loaded).error().message}};
        const LoadedBaseline& base = loaded.value();
        if (base.missing) {
            m.note = "    baseline " + *settings.baseline + ": nothing saved for this benchmark\n";
        } else {
            comparison = compare_with_baseline(*settings.baseline, settings.compare_cpu ? base.cpu_samples : base.samples,
                                               settings.compare_cpu ? notes.cpu_samples : notes.samples,
                                               settings.compare_cpu, settings.noise_pct / 100.0);
            m.note = comparison_line(*comparison);
        }
    }
    // The export keeps the figures of a benchmark that fails for its
    // regression: they are what a reader of the export looks for.
    std::string record = settings.json_file ? json_record(figures, comparison) : std::string();
    if (settings.save) {
        Status saved = save_baseline(settings.dir, *settings.save, name, notes.samples, notes.cpu_samples);
        if (!saved.ok()) return {result::FailedWithMessage{std::move(saved).error().message}};
    }
    if (comparison && settings.fail_on_regression_pct &&
        is_failing_regression(*comparison, *settings.fail_on_regression_pct / 100.0))
        return {result::FailedWithMessage{regression_message(*comparison, *settings.fail_on_regression_pct)},
                std::move(record)};
    return {result::Benchmarked{std::move(m)}, std::move(record)};
}

}  // namespace

Outcome run_once(TestFn& body) {
    Bencher b;
    b.mode = BenchMode::Single;
    return call_bench_body(body, b);
}

void benchmark(TestId id, TestDesc desc, const rt::ChannelRef<CompletedTest>& tx, bool nocapture, TestFn& body) {
    if (bench_settings().any_export()) {
        static const bool warned = [] {
            write_stderr(environment_warnings());
            return true;
        }();
        (void)warned;
    }
    Bencher b;
    b.mode = BenchMode::Measure;
    detail::BenchNotes notes;
    b.notes = &notes;
    // A panic or a returned error fails the benchmark without a message; a
    // benchmark never carries an execution time.
    run_body(
        id, BodyKind::Benchmark, std::move(desc), nocapture, false, [&] { return call_bench_body(body, b); },
        [&](const TestDesc& d, const std::optional<PanicPayload>& panic, const std::optional<TestExecTime>&) {
            return panic ? Classified{result::Failed{}} : finish_benchmark(d, body, b, notes);
        },
        tx);
}

}  // namespace zevatest
