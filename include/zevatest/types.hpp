// The embedder's API: how a registered test or benchmark is described and
// what its body is, for programs that build their own list of tests and
// hand it to test_main_static. Test authors do not need it: the macros of
// <zevatest/zevatest.hpp> include only <zevatest/body.hpp>.
#pragma once

#include <zevatest/body.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zevatest {

enum class NamePadding : std::uint8_t { Unpadded = 0, PadRight = 1 };

// A test's name: a reference to program-lifetime text or owned text, with
// a padding once it is in a run. form() tells which of the three it is.
class TestName {
public:
    enum class Form : std::uint8_t { Static = 0, Owned = 1, Aligned = 2 };

    static TestName static_name(std::string_view text) { return TestName(Text(std::in_place_index<0>, text)); }
    static TestName owned_name(std::string text) { return TestName(Text(std::in_place_index<1>, std::move(text))); }

    std::string_view as_slice() const {
        return text_.index() == 0 ? std::get<0>(text_) : std::string_view(std::get<1>(text_));
    }
    NamePadding padding() const { return padding_.value_or(NamePadding::Unpadded); }
    Form form() const { return padding_ ? Form::Aligned : text_.index() == 0 ? Form::Static : Form::Owned; }
    TestName with_padding(NamePadding p) && {
        TestName n(std::move(text_));
        n.padding_ = p;
        return n;
    }

private:
    using Text = std::variant<std::string_view, std::string>;
    explicit TestName(Text text) : text_(std::move(text)) {}
    Text text_;
    std::optional<NamePadding> padding_;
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
    // zevatest::timeout: the test's own hard limit in milliseconds (0: none,
    // even when ZEVA_TEST_TIMEOUT is set); unset: the run's.
    std::optional<std::uint64_t> hard_timeout_ms;
    // A table row's or a typed test's name is its table's name, "::" and the
    // row's label or the type: the size of that first part, which JUnit
    // reports take as the class name whatever "::" the label or type holds
    // (std::list<int>). 0: the class name is the name up to its last "::".
    std::size_t class_name_size = 0;

    // The name followed, for PadRight, by spaces up to `column_count` bytes.
    std::string padded_name(std::size_t column_count, NamePadding padding) const;
    // "should panic", "compile fail", "compile" or nothing.
    std::optional<std::string_view> test_mode() const;
};

using BoxedTestFn = std::function<Outcome()>;
using BoxedBenchFn = std::function<Outcome(Bencher&)>;

// One row of a table test or benchmark: the table's one body, called with
// the row's index.
struct RowTestFn {
    RowTestBody fn = nullptr;
    std::size_t row = 0;
};
struct RowBenchFn {
    RowBenchBody fn = nullptr;
    std::size_t row = 0;
};

struct Runnable;

// The body of a test or benchmark: a function, a table's row, or a boxed
// callable, each as a test or a benchmark. A benchmark body with `as_test`
// set runs once, as a test.
struct TestFn {
    using Body = std::variant<StaticTestFn, StaticBenchFn, RowTestFn, RowBenchFn, BoxedTestFn, BoxedBenchFn>;
    Body fn{StaticTestFn{nullptr}};
    bool as_test = false;

    static TestFn make_static_test(StaticTestFn f) { return {Body(std::in_place_type<StaticTestFn>, f), false}; }
    static TestFn make_static_bench(StaticBenchFn f) { return {Body(std::in_place_type<StaticBenchFn>, f), false}; }
    static TestFn make_row_test(RowTestBody f, std::size_t row) { return {RowTestFn{f, row}, false}; }
    static TestFn make_row_bench(RowBenchBody f, std::size_t row) { return {RowBenchFn{f, row}, false}; }
    static TestFn make_boxed_test(BoxedTestFn f) { return {Body(std::in_place_type<BoxedTestFn>, std::move(f)), false}; }
    static TestFn make_boxed_bench(BoxedBenchFn f) { return {Body(std::in_place_type<BoxedBenchFn>, std::move(f)), false}; }

    // A benchmark's body, whether it runs as a benchmark or as a test.
    bool has_bench_body() const {
        return std::holds_alternative<StaticBenchFn>(fn) || std::holds_alternative<RowBenchFn>(fn) ||
               std::holds_alternative<BoxedBenchFn>(fn);
    }
    bool is_bench() const { return has_bench_body() && !as_test; }
    NamePadding padding() const { return is_bench() ? NamePadding::PadRight : NamePadding::Unpadded; }
    Runnable into_runnable() &&;
};

// A body made ready to run: a test (a test body, or a benchmark body with
// as_test) or a benchmark.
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

namespace detail {
// Adds a program-lifetime entry to the registry of this program.
void register_test(const TestDescAndFn* entry);
}  // namespace detail

}  // namespace zevatest
