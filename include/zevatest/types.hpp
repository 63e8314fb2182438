// The test model: how a registered test or benchmark is described and what
// its body is. Test authors normally meet these through the macros of
// <zevatest/zevatest.hpp>; embedders that build their own registry use them
// directly with test_main_static.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#if !defined(__clang__)
#include <source_location>
#endif
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevatest {

namespace detail {
// A source position, taken where current() is called (a default argument
// takes the caller's position).
struct Location {
    const char* file;
    unsigned line;
    unsigned col;
#if defined(__clang__)
    static constexpr Location current(const char* f = __builtin_FILE(), unsigned l = __builtin_LINE(),
                                      unsigned c = __builtin_COLUMN()) {
        return {f, l, c};
    }
#else
    static constexpr Location current(std::source_location s = std::source_location::current()) {
        return {s.file_name(), static_cast<unsigned>(s.line()), static_cast<unsigned>(s.column())};
    }
#endif
};
}  // namespace detail

// What a test body returns when it does not just return void: success, or a
// failure with a message.
class [[nodiscard]] Outcome {
public:
    Outcome() = default;
    static Outcome success() { return Outcome(); }
    static Outcome failure(std::string message) {
        Outcome o;
        o.failed_ = true;
        o.message_ = std::move(message);
        return o;
    }
    bool is_ok() const { return !failed_; }
    const std::string& message() const { return message_; }
    std::string take_message() { return std::move(message_); }

private:
    bool failed_ = false;
    std::string message_;
};

inline Outcome ok() { return Outcome::success(); }
inline Outcome fail(std::string message) { return Outcome::failure(std::move(message)); }

// Descriptive statistics of a list of samples; see stats.hpp for the
// operations that fill it.
struct Summary {
    double sum = 0, min = 0, max = 0, mean = 0, median = 0, var = 0, std_dev = 0,
           std_dev_pct = 0, median_abs_dev = 0, median_abs_dev_pct = 0;
    double quartiles[3] = {0, 0, 0};
    double iqr = 0;

    // Evaluates every statistic over samples[0..n). Panics on an empty list.
    static Summary make(const double* samples, std::size_t n);
    static Summary make(const std::vector<double>& s) { return make(s.data(), s.size()); }
};

enum class BenchMode : std::uint8_t { Measure, Single };

namespace detail {
// Collects the samples of one measured benchmark and decides how many
// iterations the next batch runs (0 when sampling is over).
class Sampler {
public:
    Sampler();
    std::uint64_t first_batch() const { return 1; }
    // Records a batch of `iters` iterations that took `ns` nanoseconds and
    // returns the size of the next batch, or 0 when enough was measured.
    std::uint64_t record(std::uint64_t iters, std::uint64_t ns);
    Summary finish() const;
    static std::uint64_t now_ns();

private:
    std::vector<double> samples_;
    std::uint64_t started_ns_;
    std::uint64_t measured_ns_ = 0;
    bool calibrating_ = true;
};
}  // namespace detail

template <class T>
inline T&& black_box(T&& value) {
    asm volatile("" : : "g"(&value) : "memory");
    return std::forward<T>(value);
}

// The object a benchmark body receives.
struct Bencher {
    BenchMode mode = BenchMode::Measure;
    std::optional<Summary> summary;
    std::uint64_t bytes = 0;

    // Runs `f` repeatedly and stores the nanoseconds per iteration in
    // `summary` (measure mode), or runs it once (single mode). Every result
    // of `f` passes through black_box.
    template <class F>
    void iter(F&& f) {
        using R = decltype(f());
        if (mode == BenchMode::Single) {
            if constexpr (std::is_void_v<R>) {
                f();
            } else {
                black_box(f());
            }
            return;
        }
        detail::Sampler sampler;
        std::uint64_t batch = sampler.first_batch();
        while (batch != 0) {
            const std::uint64_t t0 = detail::Sampler::now_ns();
            for (std::uint64_t i = 0; i < batch; ++i) {
                if constexpr (std::is_void_v<R>) {
                    f();
                } else {
                    black_box(f());
                }
            }
            const std::uint64_t t1 = detail::Sampler::now_ns();
            batch = sampler.record(batch, t1 - t0);
        }
        summary = sampler.finish();
    }
};

enum class NamePadding : std::uint8_t { Unpadded = 0, PadRight = 1 };

// A test's name: a reference to program-lifetime text, owned text, or
// either of those with a padding (the form every test has in a run).
class TestName {
public:
    enum class Form : std::uint8_t { Static = 0, Owned = 1, Aligned = 2 };

    static TestName static_name(std::string_view text) {
        TestName n;
        n.form_ = Form::Static;
        n.ref_ = text;
        return n;
    }
    static TestName owned_name(std::string text) {
        TestName n;
        n.form_ = Form::Owned;
        n.owned_ = std::move(text);
        n.is_ref_ = false;
        return n;
    }

    std::string_view as_slice() const { return is_ref_ ? ref_ : std::string_view(owned_); }
    NamePadding padding() const { return form_ == Form::Aligned ? padding_ : NamePadding::Unpadded; }
    Form form() const { return form_; }
    TestName with_padding(NamePadding p) && {
        TestName n(std::move(*this));
        n.form_ = Form::Aligned;
        n.padding_ = p;
        return n;
    }

private:
    TestName() = default;
    Form form_ = Form::Static;
    bool is_ref_ = true;
    NamePadding padding_ = NamePadding::Unpadded;
    std::string_view ref_;
    std::string owned_;
};

struct ShouldPanic {
    enum class Kind : std::uint8_t { NoPanic, AnyPanic, PanicContaining };
    Kind kind = Kind::NoPanic;
    std::string_view expected;  // PanicContaining only

    static ShouldPanic no() { return {}; }
    static ShouldPanic any() { return {Kind::AnyPanic, {}}; }
    static ShouldPanic containing(std::string_view s) { return {Kind::PanicContaining, s}; }
    bool operator==(const ShouldPanic&) const = default;
};

enum class TestType : std::uint8_t { Unit = 0, Integration = 1, Doc = 2, Unclassified = 3 };

struct TestDesc {
    TestName name = TestName::static_name("");
    bool ignore = false;
    std::optional<std::string_view> ignore_message;
    std::string_view source_path;
    std::uint64_t start_line = 0;
    std::uint64_t start_col = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_col = 0;
    ShouldPanic should_panic;
    bool compile_fail = false;
    bool compile_only = false;
    TestType test_type = TestType::Unit;

    // The name followed, for PadRight, by spaces up to `column_count` bytes.
    std::string padded_name(std::size_t column_count, NamePadding padding) const;
    // "should panic", "compile fail", "compile" or nothing.
    std::optional<std::string_view> test_mode() const;
};

using StaticTestFn = Outcome (*)();
using StaticBenchFn = Outcome (*)(Bencher&);
using BoxedTestFn = std::function<Outcome()>;
using BoxedBenchFn = std::function<Outcome(Bencher&)>;

struct Runnable;

// The body of a test or benchmark.
struct TestFn {
    enum class Kind : std::uint8_t {
        StaticTest,
        StaticBench,
        StaticBenchAsTest,
        BoxedTest,
        BoxedBench,
        BoxedBenchAsTest
    };
    Kind kind = Kind::StaticTest;
    StaticTestFn static_test = nullptr;
    StaticBenchFn static_bench = nullptr;
    BoxedTestFn boxed_test;
    BoxedBenchFn boxed_bench;

    static TestFn make_static_test(StaticTestFn f) { TestFn t; t.kind = Kind::StaticTest; t.static_test = f; return t; }
    static TestFn make_static_bench(StaticBenchFn f) { TestFn t; t.kind = Kind::StaticBench; t.static_bench = f; return t; }
    static TestFn make_boxed_test(BoxedTestFn f) { TestFn t; t.kind = Kind::BoxedTest; t.boxed_test = std::move(f); return t; }
    static TestFn make_boxed_bench(BoxedBenchFn f) { TestFn t; t.kind = Kind::BoxedBench; t.boxed_bench = std::move(f); return t; }

    bool is_bench() const { return kind == Kind::StaticBench || kind == Kind::BoxedBench; }
    NamePadding padding() const { return is_bench() ? NamePadding::PadRight : NamePadding::Unpadded; }
    Runnable into_runnable() &&;
};

// A body made ready to run: a test (StaticTest, BoxedTest, StaticBenchAsTest,
// BoxedBenchAsTest) or a benchmark (StaticBench, BoxedBench).
struct Runnable {
    enum class Kind : std::uint8_t { Test, Bench };
    Kind kind = Kind::Test;
    TestFn fn;
};

struct TestDescAndFn {
    TestDesc desc;
    TestFn body;
};

// The harness's static entry: reads the command line, then lists or runs
// the registered tests. `tests` is sorted by name bytes (stably); no two may
// have equal names, and every body must be StaticTest or StaticBench. Returns
// only when the process should end with status 0; otherwise it exits.
void test_main_static(int argc, char** argv, const TestDescAndFn* const* tests, std::size_t count);

}  // namespace zevatest
