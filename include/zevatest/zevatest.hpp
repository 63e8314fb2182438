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

#include <zevatest/args.hpp>
#include <zevatest/assert.hpp>
#include <zevatest/body.hpp>
#include <zevatest/capture.hpp>
#include <zevatest/death.hpp>
#include <zevatest/panic.hpp>
#include <zevatest/section.hpp>
#include <zevatest/traits.hpp>

#include <cstddef>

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

// Runs the registered tests and benchmarks as the main() of zevatest::main
// does, for a program that links zevatest::zevatest with a main() of its own:
// reads the command line (argv[0] is the program), lists or runs, and
// returns the exit status (0, or 101 when a test failed or the command line
// or the registry was refused) instead of ending the process. Call it once.
// Threads a test left running may still run when it returns.
//   int main(int argc, char** argv) {
//       global_set_up();
//       const int status = zevatest::run(argc, argv);
//       global_tear_down();
//       return status;
//   }
int run(int argc, char** argv);

// Test options, usable with ZEVA_TEST and ZEVA_BENCH.
constexpr detail::TestOption ignore() { return {detail::TestOption::Kind::Ignore, {}, false, TestType::Unit}; }
constexpr detail::TestOption ignore(detail::StaticText why) {
    return {detail::TestOption::Kind::Ignore, why, true, TestType::Unit};
}
// should_panic: the body must be left by an exception (a failed assertion,
// zevatest::panic). abort(), a signal or exit() is a crash: use ZEVA_ASSERT_DEATH.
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
    // A typed test's site: the size of its name's first part, the name the
    // macro was given (TestDesc::class_name_size); 0 for other sites.
    unsigned class_name_size = 0;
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
constexpr bool valid_body_result = detail::is_void_v<R> || detail::is_same_v<R, Outcome>;

// Calls the body of T with `args` (none, the Bencher, or the table row); a
// void body that returns counts as success.
template <class T, class... A>
Outcome call_body(A&... args) {
    if constexpr (detail::is_void_v<decltype(T::call(args...))>) {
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

// A table's one body for tests and for benchmarks: the row is looked up
// when the test runs, so a table costs one instantiation whatever its size.
template <class T>
Outcome row_thunk(std::size_t i) {
    const auto& row = T::table()[i];
    static_assert(valid_body_result<decltype(T::call(row))>,
                  "a table test body returns void or zevatest::Outcome");
    return call_body<T>(row);
}

template <class T>
Outcome row_bench_thunk(Bencher& b, std::size_t i) {
    const auto& row = T::table()[i];
    static_assert(valid_body_result<decltype(T::call(b, row))>,
                  "a table benchmark body returns void or zevatest::Outcome");
    return call_body<T>(b, row);
}

// Where a row's label is written: text appended to the test's name.
struct LabelSink {
    void* ctx;
    void (*append)(void* ctx, const char* data, std::size_t size);
    void put(const char* data, std::size_t size) const { append(ctx, data, size); }
    void put(const char* z) const { append(ctx, z, __builtin_strlen(z)); }
    template <text_like S>
    void put(const S& s) const {
        append(ctx, s.data(), s.size());
    }
};
// How a row is named: by a label it gives, by its value, or by its index.
enum class RowLabel : unsigned char { Index, Given, Value };
using LabelFn = RowLabel (*)(std::size_t row, const LabelSink& out);

// A scalar row's value as its label (authoring/table.cpp): numbers in their
// shortest decimal form, a character itself when printable ASCII (else
// "0x" and its code in hex), text with control characters and bytes that are
// not UTF-8 written "\xNN" (empty text: "").
void put_signed_value(const LabelSink& out, long long v);
void put_unsigned_value(const LabelSink& out, unsigned long long v);
void put_float_value(const LabelSink& out, float v);
void put_double_value(const LabelSink& out, double v);
void put_long_double_value(const LabelSink& out, long double v);
void put_char_value(const LabelSink& out, unsigned long code);
void put_text_value(const LabelSink& out, const char* data, std::size_t size);

template <class T>
inline constexpr bool is_character_v =
    is_same_v<T, char> || is_same_v<T, wchar_t> || is_same_v<T, char8_t> ||
    is_same_v<T, char16_t> || is_same_v<T, char32_t>;

// A row's label: `zevatest_label(row)` when a function of that name is found
// for the row's type (declared in its namespace), else its `label` member,
// else its `name` member; a scalar row (a number, bool, character or text)
// is named by its value; otherwise the index stands in.
template <class Row>
RowLabel put_label(const Row& row, const LabelSink& out) {
    using R = remove_cv_t<Row>;
    if constexpr (requires { zevatest_label(row); }) {
        out.put(zevatest_label(row));
        return RowLabel::Given;
    } else if constexpr (requires { out.put(row.label); }) {
        out.put(row.label);
        return RowLabel::Given;
    } else if constexpr (requires { out.put(row.name); }) {
        out.put(row.name);
        return RowLabel::Given;
    } else if constexpr (is_same_v<R, bool>) {
        out.put(row ? "true" : "false");
    } else if constexpr (is_character_v<R>) {
        // The code unit as unsigned: a negative char is its byte.
        put_char_value(out, static_cast<unsigned long>(static_cast<unsigned long long>(row) &
                                                       ((1ULL << (8 * sizeof(R))) - 1)));
    } else if constexpr (is_integral_v<R> && is_signed_v<R>) {
        put_signed_value(out, row);
    } else if constexpr (is_integral_v<R>) {
        put_unsigned_value(out, row);
    } else if constexpr (is_same_v<R, float>) {
        put_float_value(out, row);
    } else if constexpr (is_same_v<R, double>) {
        put_double_value(out, row);
    } else if constexpr (is_same_v<R, long double>) {
        put_long_double_value(out, row);
    } else if constexpr (is_same_v<R, const char*> || is_same_v<R, char*>) {
        if (row == nullptr) return RowLabel::Index;
        put_text_value(out, row, __builtin_strlen(row));
    } else if constexpr (text_like<R>) {
        put_text_value(out, row.data(), row.size());
    } else {
        return RowLabel::Index;
    }
    return RowLabel::Value;
}

template <class T>
RowLabel row_label(std::size_t i, const LabelSink& out) {
    return put_label(T::table()[i], out);
}

// Registers a table site: one test (or benchmark) per row, named
// "<name>::<label>" (the row's label or value, or its index when it has
// neither; a value an earlier row of the table has is followed by "#" and
// the row's index), all running `test` (or `bench`) with their row's index.
bool register_table(const StaticInfo& info, RowTestBody test, RowBenchBody bench, std::size_t rows, LabelFn label);

// Registers a typed test: one test per type, body `bodies[i]` named
// "<name>::<label>", the label being `labels[i]` when it is not empty, else
// the i-th type as written in `types` (the macro's parenthesised list).
bool register_typed(const StaticInfo& info, const StaticTestFn* bodies, const StaticText* labels, std::size_t count,
                    StaticText types);

// The number of rows of a table: a C array's extent, else size().
template <class Table>
constexpr std::size_t table_size(const Table& t) {
    if constexpr (detail::is_array_v<Table>) {
        return detail::extent_v<Table>;
    } else {
        return t.size();
    }
}

// Fixtures. A fixture test's class derives from the fixture and declares
// the body as its member `zeva_body`. Each run builds a fresh object on the
// heap (its constructor is the set-up) and destroys it when the body is done
// or has failed (its destructor is the tear-down). While it is destroyed the
// thread is marked as tearing down: a failing assertion there is reported
// and counted like a failed check, since a destructor cannot be left by an
// exception, and the tear-down goes on.
void begin_teardown();
void end_teardown();

template <class F>
struct FixtureHolder {
    // Built in the constructor, not by a default member initialiser: GCC
    // (12) does not free the memory when F's constructor throws there.
    F* fixture;
    FixtureHolder() : fixture(new F()) {}
    FixtureHolder(const FixtureHolder&) = delete;
    FixtureHolder& operator=(const FixtureHolder&) = delete;
    ~FixtureHolder() {
        begin_teardown();
        delete fixture;
        end_teardown();
    }
};

template <class F, class... A>
Outcome call_fixture(A&... args) {
    FixtureHolder<F> holder;
    using R = decltype(holder.fixture->zeva_body(args...));
    static_assert(valid_body_result<R>, "a test body returns void or zevatest::Outcome");
    if constexpr (detail::is_void_v<R>) {
        holder.fixture->zeva_body(args...);
        return Outcome();
    } else {
        return holder.fixture->zeva_body(args...);
    }
}

// ZEVA_TEST_F's arguments are the template arguments of fixture_site, where
// the compiler, which knows where a type ends, tells the fixture (also one
// with template arguments: Fix<int, 2>) from the name and the options. Each
// value is copied into a SiteArg, a template parameter object that lives as
// long as the program, and the site's StaticInfo points into it.
template <std::size_t N>
struct SiteArg {
    char text[N] = {};
    std::size_t size = 0;
    TestOption::Kind kind = TestOption::Kind::Type;
    bool has_text = false;
    TestType type = TestType::Unit;
    unsigned long long timeout_ms = 0;

    consteval SiteArg(const char (&s)[N]) { copy(s, __builtin_strlen(s)); }
    template <text_like S>
    consteval SiteArg(const S& s) {
        copy(s.data(), s.size());
    }
    consteval SiteArg(const TestOption& o)
        : kind(o.kind), has_text(o.has_text), type(o.type), timeout_ms(o.timeout_ms) {
        copy(o.text.data, o.text.size);
    }
    consteval void copy(const char* p, std::size_t n) {
        if (n >= N) throw "a ZEVA_TEST_F name or option text held by a constant is at most 1023 bytes";
        for (std::size_t i = 0; i < n; ++i) text[i] = p[i];
        size = n;
    }
    constexpr StaticText static_text() const {
        StaticText t;
        t.data = text;
        t.size = size;
        return t;
    }
    constexpr TestOption option() const { return {kind, static_text(), has_text, type, timeout_ms}; }
};
inline constexpr std::size_t kSiteTextMax = 1024;
SiteArg(const TestOption&) -> SiteArg<kSiteTextMax>;
template <text_like S>
SiteArg(const S&) -> SiteArg<kSiteTextMax>;

template <class F, SiteArg Name, SiteArg... Options>
struct fixture_site {
    using fixture = F;
    static constexpr StaticInfo info(StaticTestFn test, Location loc) {
        return make_static_info(test, nullptr, Name.static_text(), loc, Options.option()...);
    }
};

template <class F>
Outcome fixture_thunk() {
    return call_fixture<F>();
}

template <class F>
Outcome fixture_row_thunk(std::size_t i) {
    const auto& row = F::table()[i];
    return call_fixture<F>(row);
}

// Typed tests: the list of types, and a type given with a label of its own.
template <class... T>
struct type_list {};

template <std::size_t N>
struct FixedText {
    char text[N];
    constexpr FixedText(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

template <class T>
struct type_label {
    using type = T;
    static constexpr StaticText label{};
};
}  // namespace detail

// A type of a ZEVA_TEST_TYPES list with the label `L` in the tests' names:
//   ZEVA_TEST_TYPES("sum", (int, zevatest::labelled<std::vector<int>, "vector">), T) { ... }
template <class T, detail::FixedText L>
struct labelled {};

namespace detail {
template <class T, FixedText L>
struct type_label<labelled<T, L>> {
    using type = T;
    static constexpr StaticText label{L.text};
};

// One test per type of `types`, the body of type T being
// `Site::template with<T>::call()`.
template <class Site, class... T>
bool register_types(const StaticInfo& info, type_list<T...>, StaticText types) {
    static constexpr StaticTestFn bodies[] = {&Site::template thunk<typename type_label<T>::type>...};
    static constexpr StaticText labels[] = {type_label<T>::label...};
    return register_typed(info, bodies, labels, sizeof...(T), types);
}

}  // namespace detail
}  // namespace zevatest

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

// The hidden last parameter of a benchmark body, which ZEVA_SECTION looks
// for (section.hpp).
#define ZEVA_BENCH_MARK_I_ [[maybe_unused]] ::zevatest::detail::InBenchmark zeva_in_benchmark_ = {}

#define ZEVA_BENCH_I_(ID, NAME, B, ...)                                                                 \
    ZEVA_SITE_I_(ID, nullptr, &::zevatest::detail::bench_thunk<ID>, NAME __VA_OPT__(, ) __VA_ARGS__)    \
    [[maybe_unused]] static auto ZEVA_CAT_(ID, _body)(ZEVA_CAT_(ID, _tag)*, [[maybe_unused]] ::zevatest::Bencher& B, \
                                                      ZEVA_BENCH_MARK_I_)

// A table site ID: its class (with the table), its StaticInfo, and the
// initializer that registers its rows with the given row thunks.
#define ZEVA_TABLE_SITE_I_(ID, CLASS, TEST_THUNK, BENCH_THUNK, NAME, TABLE, ...)                        \
    namespace {                                                                                         \
    CLASS                                                                                               \
    constexpr ::zevatest::detail::StaticInfo ZEVA_CAT_(ID, _info) = ::zevatest::detail::make_static_info(\
        nullptr, nullptr, NAME, ::zevatest::detail::Location::current() __VA_OPT__(, ) __VA_ARGS__);    \
    [[maybe_unused]] const bool ZEVA_CAT_(ID, _reg) = ::zevatest::detail::register_table(               \
        ZEVA_CAT_(ID, _info), TEST_THUNK, BENCH_THUNK, ::zevatest::detail::table_size(TABLE),           \
        &::zevatest::detail::row_label<ID>);                                                            \
    }

#define ZEVA_ROW_TYPE_I_(TABLE) ::zevatest::detail::remove_cvref_t<decltype(TABLE[0])>

#define ZEVA_TEST_CASES_I_(ID, NAME, TABLE, ROW, ...)                                                   \
    struct ZEVA_CAT_(ID, _tag);                                                                         \
    ZEVA_TABLE_SITE_I_(ID, ZEVA_SITE_CLASS_I_(ID, static constexpr const auto& table() { return TABLE; }),\
                       &::zevatest::detail::row_thunk<ID>, nullptr, NAME, TABLE __VA_OPT__(, ) __VA_ARGS__) \
    [[maybe_unused]] static auto ZEVA_CAT_(ID, _body)(ZEVA_CAT_(ID, _tag)*,                             \
                                                      [[maybe_unused]] const ZEVA_ROW_TYPE_I_(TABLE)& ROW)

#define ZEVA_BENCH_CASES_I_(ID, NAME, TABLE, ROW, B, ...)                                               \
    struct ZEVA_CAT_(ID, _tag);                                                                         \
    ZEVA_TABLE_SITE_I_(ID, ZEVA_SITE_CLASS_I_(ID, static constexpr const auto& table() { return TABLE; }),\
                       nullptr, &::zevatest::detail::row_bench_thunk<ID>, NAME, TABLE __VA_OPT__(, ) __VA_ARGS__) \
    [[maybe_unused]] static auto ZEVA_CAT_(ID, _body)(ZEVA_CAT_(ID, _tag)*, [[maybe_unused]] ::zevatest::Bencher& B, \
                                                      [[maybe_unused]] const ZEVA_ROW_TYPE_I_(TABLE)& ROW,         \
                                                      ZEVA_BENCH_MARK_I_)

// The arguments without the parentheses around the first, if it has them:
// a fixture written (Fix<int, 2>) is Fix<int, 2>.
#define ZEVA_DEPAREN_(...) ZEVA_DEPAREN_ESC_(ZEVA_DEPAREN_ISH_ __VA_ARGS__)
#define ZEVA_DEPAREN_ISH_(...) ZEVA_DEPAREN_ISH_ __VA_ARGS__
#define ZEVA_DEPAREN_ESC_(...) ZEVA_DEPAREN_ESC2_(__VA_ARGS__)
#define ZEVA_DEPAREN_ESC2_(...) ZEVA_DEPAREN_DROP_##__VA_ARGS__
#define ZEVA_DEPAREN_DROP_ZEVA_DEPAREN_ISH_

// A fixture site's class: derived from the fixture, with the body as its
// member, defined after the macro. ZEVA_TEST_F takes the fixture with its
// template arguments as written (Fix<int, 2>) or in parentheses;
// ZEVA_TEST_CASES_F, whose row name follows the options' place, only in
// parentheses.
#define ZEVA_TEST_F_I_(ID, ...)                                                                         \
    namespace {                                                                                         \
    using ZEVA_CAT_(ID, _site) = ::zevatest::detail::fixture_site<ZEVA_DEPAREN_(__VA_ARGS__)>;          \
    struct ID : ZEVA_CAT_(ID, _site)::fixture {                                                         \
        auto zeva_body();                                                                               \
    };                                                                                                  \
    constexpr ::zevatest::detail::StaticInfo ZEVA_CAT_(ID, _info) =                                     \
        ZEVA_CAT_(ID, _site)::info(&::zevatest::detail::fixture_thunk<ID>, ::zevatest::detail::Location::current());\
    [[maybe_unused]] const bool ZEVA_CAT_(ID, _reg) = ::zevatest::detail::register_static(ZEVA_CAT_(ID, _info));\
    }                                                                                                   \
    auto ID::zeva_body()

#define ZEVA_TEST_CASES_F_I_(ID, FIXTURE, NAME, TABLE, ROW, ...)                                        \
    ZEVA_TABLE_SITE_I_(ID,                                                                              \
                       struct ID : ZEVA_DEPAREN_(FIXTURE) {                                             \
                           using zeva_row = ZEVA_ROW_TYPE_I_(TABLE);                                    \
                           static constexpr const auto& table() { return TABLE; }                       \
                           auto zeva_body(const zeva_row&);                                            \
                       };,                                                                              \
                       &::zevatest::detail::fixture_row_thunk<ID>, nullptr, NAME, TABLE __VA_OPT__(, ) __VA_ARGS__) \
    auto ID::zeva_body([[maybe_unused]] const ID::zeva_row& ROW)

// A typed site: `thunk<T>` runs the body for type T, a function template
// defined after the macro and found, like the other bodies, by
// argument-dependent lookup on its tag.
#define ZEVA_TEST_TYPES_I_(ID, NAME, TYPES, T, ...)                                                     \
    struct ZEVA_CAT_(ID, _tag);                                                                         \
    namespace {                                                                                         \
    struct ID {                                                                                         \
        template <class T>                                                                              \
        struct with {                                                                                   \
            static auto call() { return ZEVA_CAT_(ID, _body)<T>(static_cast<ZEVA_CAT_(ID, _tag)*>(nullptr)); }\
        };                                                                                              \
        template <class T>                                                                              \
        static ::zevatest::Outcome thunk() {                                                            \
            return ::zevatest::detail::test_thunk<with<T>>();                                           \
        }                                                                                               \
    };                                                                                                  \
    ZEVA_TYPES_REG_I_(ID, NAME, TYPES __VA_OPT__(, ) __VA_ARGS__)                                       \
    }                                                                                                   \
    template <class T>                                                                                  \
    [[maybe_unused]] static auto ZEVA_CAT_(ID, _body)(ZEVA_CAT_(ID, _tag)*)

#define ZEVA_TYPES_REG_I_(ID, NAME, TYPES, ...)                                                         \
    constexpr ::zevatest::detail::StaticInfo ZEVA_CAT_(ID, _info) = ::zevatest::detail::make_static_info(\
        nullptr, nullptr, NAME, ::zevatest::detail::Location::current() __VA_OPT__(, ) __VA_ARGS__);    \
    [[maybe_unused]] const bool ZEVA_CAT_(ID, _reg) = ::zevatest::detail::register_types<ID>(           \
        ZEVA_CAT_(ID, _info), ::zevatest::detail::type_list<ZEVA_UNPAREN_ TYPES>{}, #TYPES);

// A typed fixture site: FIXTURE is a class template over the type.
#define ZEVA_TEST_TYPES_F_I_(ID, FIXTURE, NAME, TYPES, T, ...)                                          \
    namespace {                                                                                         \
    template <class T>                                                                                  \
    struct ZEVA_CAT_(ID, _fixture) : FIXTURE<T> {                                                       \
        auto zeva_body();                                                                               \
    };                                                                                                  \
    struct ID {                                                                                         \
        template <class T>                                                                              \
        static ::zevatest::Outcome thunk() {                                                            \
            return ::zevatest::detail::fixture_thunk<ZEVA_CAT_(ID, _fixture)<T>>();                     \
        }                                                                                               \
    };                                                                                                  \
    ZEVA_TYPES_REG_I_(ID, NAME, TYPES __VA_OPT__(, ) __VA_ARGS__)                                       \
    }                                                                                                   \
    template <class T>                                                                                  \
    auto ZEVA_CAT_(ID, _fixture)<T>::zeva_body()

// ZEVA_TEST("name", options...) { body }
//   or ZEVA_TEST("name", options...) -> zevatest::Outcome { body }
#define ZEVA_TEST(...) ZEVA_TEST_I_(ZEVA_CAT_(zeva_test_, __COUNTER__), __VA_ARGS__)
// ZEVA_BENCH("name", bencher_variable, options...) { body }
#define ZEVA_BENCH(...) ZEVA_BENCH_I_(ZEVA_CAT_(zeva_bench_, __COUNTER__), __VA_ARGS__)
// ZEVA_TEST_CASES("name", table, row_variable, options...) { body using row_variable }
//   One test per element of `table` (a C array, a std::array or a
//   zevatest::ArgSet of static storage), named "name::<label>". The label is
//   what `zevatest_label(row)` returns when the row's namespace declares that
//   function, else the row's `label` member, else its `name` member (text),
//   else the row's index.
#define ZEVA_TEST_CASES(...) ZEVA_TEST_CASES_I_(ZEVA_CAT_(zeva_cases_, __COUNTER__), __VA_ARGS__)
// ZEVA_BENCH_CASES("name", table, row_variable, bencher_variable, options...) { body }
//   One benchmark per element of `table`, named as ZEVA_TEST_CASES names rows.
#define ZEVA_BENCH_CASES(...) ZEVA_BENCH_CASES_I_(ZEVA_CAT_(zeva_bench_cases_, __COUNTER__), __VA_ARGS__)
// ZEVA_TEST_F(Fixture, "name", options...) { body using Fixture's members }
//   A fresh Fixture (default-constructed) per run of the test: its
//   constructor runs before the body, its destructor after it.
#define ZEVA_TEST_F(...) ZEVA_TEST_F_I_(ZEVA_CAT_(zeva_test_f_, __COUNTER__), __VA_ARGS__)
// ZEVA_TEST_CASES_F(Fixture, "name", table, row_variable, options...) { body }
//   A table test whose rows each get a fresh Fixture.
#define ZEVA_TEST_CASES_F(...) ZEVA_TEST_CASES_F_I_(ZEVA_CAT_(zeva_cases_f_, __COUNTER__), __VA_ARGS__)
// ZEVA_TEST_TYPES("name", (Type, ...), T, options...) { body using the type T }
//   One test per type, named "name::<the type as written>", or
//   "name::label" for a type given as zevatest::labelled<Type, "label">.
#define ZEVA_TEST_TYPES(...) ZEVA_TEST_TYPES_I_(ZEVA_CAT_(zeva_types_, __COUNTER__), __VA_ARGS__)
// ZEVA_TEST_TYPES_F(FixtureTemplate, "name", (Type, ...), T, options...) { body }
//   A typed test whose body is a member of FixtureTemplate<T> (reach its
//   members through this->).
#define ZEVA_TEST_TYPES_F(...) ZEVA_TEST_TYPES_F_I_(ZEVA_CAT_(zeva_types_f_, __COUNTER__), __VA_ARGS__)
