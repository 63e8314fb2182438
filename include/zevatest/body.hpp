// What a test or benchmark body meets: where it is (Location), what it
// returns (Outcome), and the Bencher a benchmark receives.
//
// Every test file includes this header, so it stays light: standard
// headers only, and none of <string>, <functional>, <vector> or <optional>
// (tools/check_header_closure.py holds the public headers to it). Text a
// body hands over (a failure message) is copied into the library;
// std::string appears only as a declared type (traits.hpp), complete
// wherever the caller includes <string>.
//
// Every public header includes this one first, and this one includes
// traits.hpp first, which refuses an older language standard, or a build
// without exceptions, before anything fails to parse.
//
// No public header declares or calls a name that a user's function-like
// macro could plausibly take (check, fail, min, max): the two API functions
// of those names are declared and called as `(check)(...)` and `(fail)(...)`,
// which a function-like macro does not expand.
#pragma once

#include <zevatest/traits.hpp>

#include <cstddef>
#include <cstdint>
#if !defined(__clang__)
#include <source_location>
#endif

namespace zevatest::detail {
// Placement new without <new>: the form with this tag builds an object at
// the given address.
struct Place {};
}  // namespace zevatest::detail
inline void* operator new(std::size_t, void* where, zevatest::detail::Place) noexcept { return where; }
inline void operator delete(void*, void*, zevatest::detail::Place) noexcept {}

// The macro helpers every public header shares, defined here once: paste
// two tokens after expanding them (the macros' unique names), drop a pair
// of parentheses, and spell the expanded arguments as a string.
#define ZEVA_CAT2_(a, b) a##b
#define ZEVA_CAT_(a, b) ZEVA_CAT2_(a, b)
#define ZEVA_UNPAREN_(...) __VA_ARGS__
#define ZEVA_STR2_(...) #__VA_ARGS__
#define ZEVA_STR_(...) ZEVA_STR2_(__VA_ARGS__)

namespace zevatest {

namespace detail {
// The address of `v` even when its type overloads unary operator& (what
// std::addressof does, without <memory>).
template <class T>
constexpr T* address_of(T& v) noexcept {
    return __builtin_addressof(v);
}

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

// Text given as anything with data() and size() (std::string,
// std::string_view, ...), accepted without naming the type.
template <class S>
concept text_like = requires(const S& s) {
    static_cast<const char*>(s.data());
    static_cast<std::size_t>(s.size());
};

// A library-owned copy of failure text; null when there is none.
std::string* new_text(const char* p, std::size_t n);
std::string* copy_text(const std::string* t);
void delete_text(std::string* t);
}  // namespace detail

// What a test body returns when it does not just return void: success, or a
// failure with a message.
class [[nodiscard]] Outcome {
public:
    Outcome() = default;
    Outcome(const Outcome& o) : failed_(o.failed_), message_(detail::copy_text(o.message_)) {}
    Outcome(Outcome&& o) noexcept : failed_(o.failed_), message_(o.message_) { o.message_ = nullptr; }
    Outcome& operator=(Outcome o) noexcept {
        failed_ = o.failed_;
        std::string* m = message_;
        message_ = o.message_;
        o.message_ = m;
        return *this;
    }
    ~Outcome() {
        if (message_ != nullptr) detail::delete_text(message_);
    }

    static Outcome success() { return Outcome(); }
    static Outcome failure(const char* message);
    static Outcome failure(const char* message, std::size_t size) {
        Outcome o;
        o.failed_ = true;
        o.message_ = detail::new_text(message, size);
        return o;
    }
    template <detail::text_like S>
    static Outcome failure(const S& message) {
        return failure(message.data(), message.size());
    }
    bool is_ok() const { return !failed_; }
    const std::string& message() const;
    std::string take_message();

private:
    bool failed_ = false;
    std::string* message_ = nullptr;
};

inline Outcome ok() { return Outcome::success(); }
inline Outcome (fail)(const char* message) { return Outcome::failure(message); }
template <detail::text_like S>
Outcome (fail)(const S& message) {
    return Outcome::failure(message.data(), message.size());
}

// Descriptive statistics of a list of samples; see stats.hpp for the
// operations that fill it.
struct Summary {
    double sum = 0, min = 0, max = 0, mean = 0, median = 0, var = 0, std_dev = 0,
           std_dev_pct = 0, median_abs_dev = 0, median_abs_dev_pct = 0;
    double quartiles[3] = {0, 0, 0};
    double iqr = 0;

    // Evaluates every statistic over samples[0..n). Panics on an empty list.
    static Summary make(const double* samples, std::size_t n);
    // The same over a contiguous container of doubles (std::vector, ...).
    template <class C>
        requires requires(const C& c) { static_cast<const double*>(c.data()); }
    static Summary make(const C& samples) {
        return make(samples.data(), samples.size());
    }
};

enum class BenchMode : std::uint8_t { Measure, Single };

enum class TestType : std::uint8_t { Unit = 0, Integration = 1, Doc = 2, Unclassified = 3 };

// Makes the compiler treat `value` as read by unknown code, and memory as
// possibly changed: the work that produced it cannot be dropped or hoisted
// out of a loop. A small trivially copyable value may stay in a register
// (no store per call); anything else is read from memory.
template <class T>
inline T&& black_box(T&& value) {
    using V = detail::remove_cvref_t<T>;
    if constexpr (detail::is_trivially_copyable_v<V> && sizeof(V) <= sizeof(void*)) {
        asm volatile("" : : "r,m"(value) : "memory");
    } else {
        asm volatile("" : : "m"(value) : "memory");
    }
    return static_cast<T&&>(value);
}

namespace detail {
// A Summary that may be absent, used like std::optional<Summary>.
class MaybeSummary {
public:
    MaybeSummary() = default;
    MaybeSummary(const Summary& s) : value_(s), set_(true) {}
    MaybeSummary& operator=(const Summary& s) {
        value_ = s;
        set_ = true;
        return *this;
    }
    bool has_value() const { return set_; }
    explicit operator bool() const { return set_; }
    const Summary& operator*() const { return value_; }
    const Summary* operator->() const { return &value_; }
    void reset() { set_ = false; }

private:
    Summary value_{};
    bool set_ = false;
};
}  // namespace detail

struct Bencher;

// How a user counter reads (Bencher::counter): as given, as an amount per
// second (the value is per iteration, divided by the median time of one
// iteration), or per iteration (the value is a total over every call the
// harness made of the measured code, divided by that number of calls).
enum class Counter : std::uint8_t { Value, PerSecond, PerIteration };

namespace detail {
// Runs batches of `run(ctx, iterations)` until the sampler has enough, and
// stores the nanoseconds per iteration in `b.summary`.
void measure(Bencher& b, void (*run)(void* ctx, std::uint64_t iterations), void* ctx);
// The same for code with a set-up step: `run(ctx, iterations)` returns the
// nanoseconds spent in the measured calls alone, as read around each call
// with clock_ns(); the cost of reading the clock is taken off.
void measure_timed(Bencher& b, std::uint64_t (*run)(void* ctx, std::uint64_t iterations), void* ctx);
// A monotonic clock in nanoseconds.
std::uint64_t clock_ns() noexcept;
// Where a running benchmark keeps its counters and label (null outside one).
struct BenchNotes;
void add_counter(BenchNotes* notes, const char* name, std::size_t len, double value, Counter kind);
void set_label(BenchNotes* notes, const char* text, std::size_t len);
}  // namespace detail

// The object a benchmark body receives.
struct Bencher {
    BenchMode mode = BenchMode::Measure;
    detail::MaybeSummary summary;
    // Bytes and items one iteration handles: throughput in MB/s (10^6 bytes)
    // and items per second.
    std::uint64_t bytes = 0;
    std::uint64_t items = 0;
    // The least time the sampler measures, in seconds; 0 takes
    // ZEVA_BENCH_MIN_TIME or the default of 0.02 s.
    double min_time = 0;
    detail::BenchNotes* notes = nullptr;

    // Runs `f` repeatedly and stores the nanoseconds per iteration in
    // `summary` (measure mode), or runs it once (single mode). Every result
    // of `f` passes through black_box.
    template <class F>
    void iter(F&& f) {
        if (mode == BenchMode::Single) {
            once(f);
            return;
        }
        using Fn = detail::remove_reference_t<F>;
        detail::measure(
            *this,
            [](void* ctx, std::uint64_t n) {
                Fn& g = *__builtin_launder(static_cast<Fn*>(ctx));
                if constexpr (!detail::is_const_v<Fn> && detail::is_nothrow_move_constructible_v<Fn> &&
                              sizeof(Fn) <= kLocalClosureMax) {
                    // The calls go to a copy on this frame, whose address
                    // never leaves it: what the body keeps in its captures
                    // (a mutable counter, a generator's state) can stay in
                    // registers, where black_box's memory barrier would
                    // make every call load and store it. It goes back when
                    // the batch ends.
                    Fn local(static_cast<Fn&&>(g));
                    for (std::uint64_t i = 0; i < n; ++i) once(local);
                    g.~Fn();
                    ::new (static_cast<void*>(detail::address_of(g)), detail::Place{}) Fn(static_cast<Fn&&>(local));
                } else {
                    for (std::uint64_t i = 0; i < n; ++i) once(g);
                }
            },
            const_cast<void*>(static_cast<const volatile void*>(detail::address_of(f))));
    }

    // Like iter, with `setup()` called before each call of `f` and left out
    // of the time. When setup returns a value, `f` receives it (by rvalue).
    // Each call of `f` is timed on its own and the clock's own cost taken
    // off, so bodies down to some tens of nanoseconds stay measurable.
    template <class S, class F>
    void iter_with_setup(S&& setup, F&& f) {
        struct Ctx {
            detail::remove_reference_t<S>* setup;
            detail::remove_reference_t<F>* f;
        } ctx{detail::address_of(setup), detail::address_of(f)};
        if (mode == BenchMode::Single) {
            setup_and_call(*ctx.setup, *ctx.f);
            return;
        }
        detail::measure_timed(
            *this,
            [](void* p, std::uint64_t n) {
                Ctx& c = *static_cast<Ctx*>(p);
                std::uint64_t total = 0;
                for (std::uint64_t i = 0; i < n; ++i) total += setup_and_call(*c.setup, *c.f);
                return total;
            },
            &ctx);
    }

    // A user counter shown beside the time (see Counter); the last value set
    // under a name counts.
    void counter(const char* name, double value, Counter kind = Counter::Value) {
        detail::add_counter(notes, name, __builtin_strlen(name), value, kind);
    }
    template <detail::text_like T>
    void counter(const T& name, double value, Counter kind = Counter::Value) {
        detail::add_counter(notes, name.data(), name.size(), value, kind);
    }
    // A free-form text shown beside the time.
    void label(const char* text) { detail::set_label(notes, text, __builtin_strlen(text)); }
    template <detail::text_like T>
    void label(const T& text) {
        detail::set_label(notes, text.data(), text.size());
    }

private:
    // The largest closure a batch moves to its own frame (a move per batch,
    // inside the time).
    static constexpr std::size_t kLocalClosureMax = 64;

    template <class F>
    static void once(F& f) {
        if constexpr (detail::is_void_v<decltype(f())>) {
            f();
        } else {
            black_box(f());
        }
    }
    // Calls setup() untimed, then f timed; returns f's nanoseconds.
    template <class S, class F>
    static std::uint64_t setup_and_call(S& setup, F& f) {
        if constexpr (detail::is_void_v<decltype(setup())>) {
            setup();
            const std::uint64_t t0 = detail::clock_ns();
            once(f);
            return detail::clock_ns() - t0;
        } else {
            auto input = setup();
            black_box(input);
            const std::uint64_t t0 = detail::clock_ns();
            if constexpr (detail::is_void_v<decltype(f(static_cast<decltype(input)&&>(input)))>) {
                f(static_cast<decltype(input)&&>(input));
            } else {
                black_box(f(static_cast<decltype(input)&&>(input)));
            }
            const std::uint64_t t1 = detail::clock_ns();
            return t1 - t0;
        }
    }
};

using StaticTestFn = Outcome (*)();
using StaticBenchFn = Outcome (*)(Bencher&);
// The one body of a table test or benchmark, called with a row's index.
using RowTestBody = Outcome (*)(std::size_t row);
using RowBenchBody = Outcome (*)(Bencher&, std::size_t row);

}  // namespace zevatest
