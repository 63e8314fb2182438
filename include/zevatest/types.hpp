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
#include <vector>

namespace zevatest {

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
    std::string_view ref_{};
    std::string owned_{};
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

    // The name followed, for PadRight, by spaces up to `column_count` bytes.
    std::string padded_name(std::size_t column_count, NamePadding padding) const;
    // "should panic", "compile fail", "compile" or nothing.
    std::optional<std::string_view> test_mode() const;
};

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
    BoxedTestFn boxed_test{};
    BoxedBenchFn boxed_bench{};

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

namespace detail {
// Adds a program-lifetime entry to the registry of this program.
void register_test(const TestDescAndFn* entry);
}  // namespace detail

}  // namespace zevatest
