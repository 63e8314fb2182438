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

#include <zevatest/panic.hpp>
#include <zevatest/types.hpp>

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zevatest {

namespace detail {
struct TestOption {
    enum class Kind : unsigned char { Ignore, ShouldPanic, Type } kind = Kind::Type;
    std::string_view text;
    bool has_text = false;
    TestType type = TestType::Unit;
};
}  // namespace detail

// Fails the current test with `message`: prints the panic report and throws.
[[noreturn]] inline void panic(std::string message, detail::Location loc = detail::Location::current()) {
    detail::panic_at(std::move(message), loc);
}

// Test options, usable with ZEVA_TEST and ZEVA_BENCH.
constexpr detail::TestOption ignore() { return {detail::TestOption::Kind::Ignore, {}, false, TestType::Unit}; }
constexpr detail::TestOption ignore(std::string_view why) { return {detail::TestOption::Kind::Ignore, why, true, TestType::Unit}; }
constexpr detail::TestOption should_panic() { return {detail::TestOption::Kind::ShouldPanic, {}, false, TestType::Unit}; }
constexpr detail::TestOption should_panic(std::string_view substring) {
    return {detail::TestOption::Kind::ShouldPanic, substring, true, TestType::Unit};
}
constexpr detail::TestOption test_type(TestType t) { return {detail::TestOption::Kind::Type, {}, false, t}; }
constexpr detail::TestOption integration() { return test_type(TestType::Integration); }

namespace detail {

// Adds a program-lifetime entry to the registry of this program.
void register_test(const TestDescAndFn* entry);

// What a ZEVA_TEST / ZEVA_BENCH site knows at compile time. It is constant
// initialised, so registering a test costs one call with its address: large
// test files stay cheap to compile and to start.
struct StaticInfo {
    StaticTestFn test;
    StaticBenchFn bench;
    std::string_view name;
    Location loc;
    TestOption options[4];
    unsigned option_count;
};

template <class... Opts>
constexpr StaticInfo make_static_info(StaticTestFn test, StaticBenchFn bench, std::string_view name, Location loc,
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

template <class T>
Outcome test_thunk() {
    if constexpr (std::is_void_v<decltype(T::body())>) {
        T::body();
        return Outcome();
    } else {
        static_assert(std::is_same_v<decltype(T::body()), Outcome>,
                      "a test body returns void or zevatest::Outcome");
        return T::body();
    }
}

template <class T>
Outcome bench_thunk(Bencher& b) {
    if constexpr (std::is_void_v<decltype(T::body(b))>) {
        T::body(b);
        return Outcome();
    } else {
        static_assert(std::is_same_v<decltype(T::body(b)), Outcome>,
                      "a benchmark body returns void or zevatest::Outcome");
        return T::body(b);
    }
}

template <class T, class = void>
struct is_streamable : std::false_type {};
template <class T>
struct is_streamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

template <class T>
std::string show_value(const T& v) {
    if constexpr (is_streamable<T>::value) {
        std::ostringstream os;
        os << v;
        return os.str();
    } else {
        return "<value without operator<<>";
    }
}

template <class A, class B>
[[noreturn]] void assert_cmp_failed(const char* op, const A& a, const B& b, Location loc) {
    panic_at(std::string("assertion `left ") + op + " right` failed\n  left: " + show_value(a) +
                 "\n right: " + show_value(b),
             loc);
}

}  // namespace detail
}  // namespace zevatest

#define ZEVA_CAT2_(a, b) a##b
#define ZEVA_CAT_(a, b) ZEVA_CAT2_(a, b)

#define ZEVA_TEST_I_(ID, NAME, ...)                                                                       \
    namespace {                                                                                           \
    struct ID {                                                                                           \
        static auto body();                                                                               \
    };                                                                                                    \
    constexpr ::zevatest::detail::StaticInfo ZEVA_CAT_(ID, _info) = ::zevatest::detail::make_static_info( \
        &::zevatest::detail::test_thunk<ID>, nullptr, NAME,                                               \
        ::zevatest::detail::Location::current() __VA_OPT__(, ) __VA_ARGS__);                              \
    [[maybe_unused]] const bool ZEVA_CAT_(ID, _reg) = ::zevatest::detail::register_static(ZEVA_CAT_(ID, _info)); \
    }                                                                                                     \
    auto ID::body()

#define ZEVA_BENCH_I_(ID, NAME, B, ...)                                                                   \
    namespace {                                                                                           \
    struct ID {                                                                                           \
        static auto body(::zevatest::Bencher& B);                                                         \
    };                                                                                                    \
    constexpr ::zevatest::detail::StaticInfo ZEVA_CAT_(ID, _info) = ::zevatest::detail::make_static_info( \
        nullptr, &::zevatest::detail::bench_thunk<ID>, NAME,                                              \
        ::zevatest::detail::Location::current() __VA_OPT__(, ) __VA_ARGS__);                             \
    [[maybe_unused]] const bool ZEVA_CAT_(ID, _reg) = ::zevatest::detail::register_static(ZEVA_CAT_(ID, _info)); \
    }                                                                                                     \
    auto ID::body([[maybe_unused]] ::zevatest::Bencher& B)

// ZEVA_TEST("name", options...) { body }
#define ZEVA_TEST(...) ZEVA_TEST_I_(ZEVA_CAT_(zeva_test_, __COUNTER__), __VA_ARGS__)
// ZEVA_BENCH("name", bencher_variable, options...) { body }
#define ZEVA_BENCH(...) ZEVA_BENCH_I_(ZEVA_CAT_(zeva_bench_, __COUNTER__), __VA_ARGS__)

#define ZEVA_ASSERT(cond)                                                                                  \
    do {                                                                                                   \
        if (!(cond))                                                                                       \
            ::zevatest::detail::panic_at("assertion failed: " #cond, ::zevatest::detail::Location::current()); \
    } while (0)

#define ZEVA_ASSERT_EQ(a, b)                                                                               \
    do {                                                                                                   \
        const auto& zeva_l_ = (a);                                                                         \
        const auto& zeva_r_ = (b);                                                                         \
        if (!(zeva_l_ == zeva_r_))                                                                         \
            ::zevatest::detail::assert_cmp_failed("==", zeva_l_, zeva_r_,                                 \
                                                  ::zevatest::detail::Location::current());                \
    } while (0)

#define ZEVA_ASSERT_NE(a, b)                                                                               \
    do {                                                                                                   \
        const auto& zeva_l_ = (a);                                                                         \
        const auto& zeva_r_ = (b);                                                                         \
        if (!(zeva_l_ != zeva_r_))                                                                         \
            ::zevatest::detail::assert_cmp_failed("!=", zeva_l_, zeva_r_,                                 \
                                                  ::zevatest::detail::Location::current());                \
    } while (0)
