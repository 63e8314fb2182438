// zevatest: the authoring API.
//
//   #include <zevatest/zevatest.hpp>
//
//   ZEVA_TEST("math::adds") { ZEVA_ASSERT_EQ(1 + 1, 2); }
//   ZEVA_TEST("net::download", zevatest::ignore("needs network")) { ... }
//   ZEVA_TEST("math::div_zero", zevatest::should_panic("divide by zero")) { ... }
//   ZEVA_BENCH("hash::fnv_1k", b) { b.bytes = 1024; b.iter([&] { return fnv1a(buf); }); }
//
// Link zevatest::main to get a main() that runs every registered test.
// A body returns void, or zevatest::Outcome on every path (ok() / fail()).
// The source position recorded for a test is the macro's line and the
// column the compiler reports for the macro call.
#pragma once

#include <zevatest/assert.hpp>
#include <zevatest/body.hpp>
#include <zevatest/capture.hpp>
#include <zevatest/panic.hpp>
#include <zevatest/section.hpp>

#include <cstddef>
#include <type_traits>

namespace zevatest {

namespace detail {
// Program-lifetime text: a literal, or a constant with data() and size().
struct StaticText {
    const char* data = "";
    std::size_t size = 0;

    constexpr StaticText() = default;
    constexpr StaticText(const char* z) : data(z), size(__builtin_strlen(z)) {}
    template <text_like S>
    constexpr StaticText(const S& s) : data(s.data()), size(s.size()) {}
};

struct TestOption {
    enum class Kind : unsigned char { Ignore, ShouldPanic, Type, Timeout } kind = Kind::Type;
    StaticText text;
    bool has_text = false;
    TestType type = TestType::Unit;
    unsigned long long timeout_ms = 0;  // Timeout: 0 for none
};
}  // namespace detail

// Fails the current test with `message`: prints the panic report and throws.
[[noreturn]] inline void panic(const char* message, detail::Location loc = detail::Location::current()) {
    detail::panic_text(message, __builtin_strlen(message), loc);
}
template <detail::text_like S>
[[noreturn]] void panic(const S& message, detail::Location loc = detail::Location::current()) {
    detail::panic_text(message.data(), message.size(), loc);
}

// Test options, usable with ZEVA_TEST and ZEVA_BENCH.
constexpr detail::TestOption ignore() { return {detail::TestOption::Kind::Ignore, {}, false, TestType::Unit}; }
constexpr detail::TestOption ignore(detail::StaticText why) {
    return {detail::TestOption::Kind::Ignore, why, true, TestType::Unit};
}
constexpr detail::TestOption should_panic() { return {detail::TestOption::Kind::ShouldPanic, {}, false, TestType::Unit}; }
constexpr detail::TestOption should_panic(detail::StaticText substring) {
    return {detail::TestOption::Kind::ShouldPanic, substring, true, TestType::Unit};
}
constexpr detail::TestOption test_type(TestType t) { return {detail::TestOption::Kind::Type, {}, false, t}; }
constexpr detail::TestOption integration() { return test_type(TestType::Integration); }
// A hard time limit: past `seconds` the test is stopped and fails (under the
// monitor; see the README). Wins over ZEVA_TEST_TIMEOUT; 0 means none.
constexpr detail::TestOption timeout(double seconds) {
    const double ms = seconds * 1000.0 + 0.5;  // NaN and negatives: none
    unsigned long long limit = 0;
    if (ms >= 1e15) limit = 1'000'000'000'000'000ULL;
    else if (ms >= 1.0) limit = static_cast<unsigned long long>(ms);
    return {detail::TestOption::Kind::Timeout, {}, false, TestType::Unit, limit};
}

namespace detail {

// What a ZEVA_TEST / ZEVA_BENCH site knows at compile time. It is constant
// initialised, so registering a test costs one call with its address: large
// test files stay cheap to compile and to start.
struct StaticInfo {
    StaticTestFn test;
    StaticBenchFn bench;
    StaticText name;
    Location loc;
    TestOption options[4];
    unsigned option_count;
};

template <class... Opts>
constexpr StaticInfo make_static_info(StaticTestFn test, StaticBenchFn bench, StaticText name, Location loc,
                                      Opts... opts) {
    static_assert(sizeof...(Opts) <= 4, "at most four options per test");
    StaticInfo info{test, bench, name, loc, {}, sizeof...(Opts)};
    unsigned i = 0;
    ((info.options[i++] = opts), ...);
    return info;
}

// Adds the site `info`, which must live until the process ends (the macros
// make it constant data), to the registry; its entry is built when a run
// starts. Returns a value only so the macros can call it from an initializer.
bool register_static(const StaticInfo& info);

// A body is a function `<site>_body(<site>_tag*, ...)` that the macro starts
// and the user finishes: `{ ... }`, or `-> zevatest::Outcome { ... }` to
// state its return type. Each site's body has a name of its own, so a file
// with thousands of tests holds no overload set that grows with them. The
// site's class reaches it through `call`, whose call depends on its
// arguments and is therefore looked up (by argument-dependent lookup on the
// tag, a class declared in the scope of the test) only when the thunks are
// instantiated at the end of the file, after the body.
template <class R>
constexpr bool valid_body_result = std::is_void_v<R> || std::is_same_v<R, Outcome>;

// Calls the body of T with `args` (none, the Bencher, or the table row); a
// void body that returns counts as success.
template <class T, class... A>
Outcome call_body(A&... args) {
    if constexpr (std::is_void_v<decltype(T::call(args...))>) {
        T::call(args...);
        return Outcome();
    } else {
        return T::call(args...);
    }
}

template <class T>
Outcome test_thunk() {
    static_assert(valid_body_result<decltype(T::call())>,
                  "a test body returns void or zevatest::Outcome");
    return call_body<T>();
}

template <class T>
Outcome bench_thunk(Bencher& b) {
    static_assert(valid_body_result<decltype(T::call(b))>,
                  "a benchmark body returns void or zevatest::Outcome");
    return call_body<T>(b);
}

template <class T, std::size_t I>
Outcome row_thunk() {
    const auto& row = T::table()[I];
    static_assert(valid_body_result<decltype(T::call(row))>,
                  "a table test body returns void or zevatest::Outcome");
    return call_body<T>(row);
}

// Registers one test per row of a table, named "<name>::<label>": the
// row's `name` member when it has one, else its index. `rows` has `count`
// thunks; `label(i)` gives row i's label, or empty text for its index.
bool register_table(const StaticInfo& info, const StaticTestFn* rows, std::size_t count,
                    StaticText (*label)(std::size_t));

// The number of rows of a C array or of a std::array (any class template
// over an element type and a count).
template <class E, std::size_t N>
constexpr std::size_t table_size(const E (*)[N]) {
    return N;
}
template <template <class, std::size_t> class A, class E, std::size_t N>
constexpr std::size_t table_size(const A<E, N>*) {
    return N;
}

template <class T>
StaticText row_label(std::size_t i) {
    const auto& row = T::table()[i];
    if constexpr (requires { StaticText(row.name); }) {
        return StaticText(row.name);
    } else {
        return {};
    }
}

template <class T, std::size_t... I>
bool register_rows(const StaticInfo& info, std::index_sequence<I...>) {
    static constexpr StaticTestFn rows[sizeof...(I) + 1] = {&row_thunk<T, I>...};
    return register_table(info, rows, sizeof...(I), &row_label<T>);
}

}  // namespace detail
}  // namespace zevatest

#define ZEVA_CAT2_(a, b) a##b
#define ZEVA_CAT_(a, b) ZEVA_CAT2_(a, b)

// The class of site ID: the tag type its body takes, `call` reaching the body
// by its own name, and any further members.
#define ZEVA_SITE_CLASS_I_(ID, ...)                                                                     \
    struct ID {                                                                                         \
        using tag = ZEVA_CAT_(ID, _tag)*;                                                               \
        template <class... A>                                                                           \
        static auto call(A&... a) {                                                                     \
            return ZEVA_CAT_(ID, _body)(tag{}, a...);                                                   \
        }                                                                                               \
        __VA_ARGS__                                                                                     \
    };

// A test or benchmark site ID: its tag, its class, its StaticInfo with the
// given thunks, and the initializer that registers it.
#define ZEVA_SITE_I_(ID, TEST_THUNK, BENCH_THUNK, NAME, ...)                                            \
    struct ZEVA_CAT_(ID, _tag);                                                                         \
    namespace {                                                                                         \
    ZEVA_SITE_CLASS_I_(ID)                                                                              \
    constexpr ::zevatest::detail::StaticInfo ZEVA_CAT_(ID, _info) = ::zevatest::detail::make_static_info(\
        TEST_THUNK, BENCH_THUNK, NAME, ::zevatest::detail::Location::current() __VA_OPT__(, ) __VA_ARGS__);\
    [[maybe_unused]] const bool ZEVA_CAT_(ID, _reg) = ::zevatest::detail::register_static(ZEVA_CAT_(ID, _info));\
    }

#define ZEVA_TEST_I_(ID, NAME, ...)                                                                     \
    ZEVA_SITE_I_(ID, &::zevatest::detail::test_thunk<ID>, nullptr, NAME __VA_OPT__(, ) __VA_ARGS__)     \
    [[maybe_unused]] static auto ZEVA_CAT_(ID, _body)(ZEVA_CAT_(ID, _tag)*)

#define ZEVA_BENCH_I_(ID, NAME, B, ...)                                                                 \
    ZEVA_SITE_I_(ID, nullptr, &::zevatest::detail::bench_thunk<ID>, NAME __VA_OPT__(, ) __VA_ARGS__)    \
    [[maybe_unused]] static auto ZEVA_CAT_(ID, _body)(ZEVA_CAT_(ID, _tag)*, [[maybe_unused]] ::zevatest::Bencher& B)

#define ZEVA_TEST_CASES_I_(ID, NAME, TABLE, ROW, ...)                                                   \
    struct ZEVA_CAT_(ID, _tag);                                                                         \
    namespace {                                                                                         \
    ZEVA_SITE_CLASS_I_(ID, static constexpr const auto& table() { return TABLE; })                      \
    constexpr ::zevatest::detail::StaticInfo ZEVA_CAT_(ID, _info) = ::zevatest::detail::make_static_info(\
        nullptr, nullptr, NAME, ::zevatest::detail::Location::current() __VA_OPT__(, ) __VA_ARGS__);    \
    [[maybe_unused]] const bool ZEVA_CAT_(ID, _reg) = ::zevatest::detail::register_rows<ID>(            \
        ZEVA_CAT_(ID, _info), std::make_index_sequence<::zevatest::detail::table_size(&(TABLE))>{});    \
    }                                                                                                   \
    [[maybe_unused]] static auto ZEVA_CAT_(ID, _body)(ZEVA_CAT_(ID, _tag)*,                             \
                                                      [[maybe_unused]] const std::remove_cvref_t<decltype(TABLE[0])>& ROW)

// ZEVA_TEST("name", options...) { body }
//   or ZEVA_TEST("name", options...) -> zevatest::Outcome { body }
#define ZEVA_TEST(...) ZEVA_TEST_I_(ZEVA_CAT_(zeva_test_, __COUNTER__), __VA_ARGS__)
// ZEVA_BENCH("name", bencher_variable, options...) { body }
#define ZEVA_BENCH(...) ZEVA_BENCH_I_(ZEVA_CAT_(zeva_bench_, __COUNTER__), __VA_ARGS__)
// ZEVA_TEST_CASES("name", table, row_variable, options...) { body using row_variable }
//   One test per element of `table` (a C array or std::array of static
//   storage), named "name::<label>", the label being the element's `name`
//   member when it has one (a string), else its index.
#define ZEVA_TEST_CASES(...) ZEVA_TEST_CASES_I_(ZEVA_CAT_(zeva_cases_, __COUNTER__), __VA_ARGS__)
