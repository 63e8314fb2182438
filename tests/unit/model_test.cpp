/*
 * Checks the test model. TestName keeps static text by reference and owned text apart from its
 * source, and TestDesc computes padded names and the test mode. TestFn::into_runnable maps each
 * body to a Runnable kind and variant alternative while keeping the callable. make_owned_test
 * copies static entries and ends the process for any other body. The static functions at the top
 * are bodies whose effects, a message or a bytes value, show after conversion that the right
 * callable was kept.
 */
#include "entry/entry.hpp"
#include "run/filter.hpp"
#include "base/variant.hpp"
#include "run/registry.hpp"

#include <zevatest/types.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace zevatest;

namespace {

Outcome test_ok() { return ok(); }
Outcome test_fails() { return fail("from static test"); }
// Sets bytes to 11 so a call through a converted Runnable can be seen to reach this function.
Outcome bench_sets_bytes(Bencher& b) {
    b.bytes = 11;
    return ok();
}

TestDesc desc_named(TestName name) {
    TestDesc d;
    d.name = std::move(name);
    return d;
}

}  // namespace

// Comparing data() with the array shows that neither with_padding nor a copy made its own copy of
// the text, and that the padding travels with the copy.
TEST(TestNameTest, StaticNameStaysAReference) {
    static const char text[] = "mod::t";
    TestName aligned = TestName::static_name(text).with_padding(NamePadding::PadRight);
    EXPECT_EQ(aligned.as_slice().data(), text);
    TestName copy = aligned;
    EXPECT_EQ(copy.as_slice().data(), text);
    EXPECT_EQ(copy.padding(), NamePadding::PadRight);
}

// The source string is destroyed before the reads, so both names must hold text of their own; an
// owned name given padding reports the Aligned form.
TEST(TestNameTest, OwnedTextSurvivesItsSource) {
    auto src = std::make_unique<std::string>("owned::name");
    TestName aligned = TestName::owned_name(*src).with_padding(NamePadding::PadRight);
    TestName copy = aligned;
    src.reset();
    EXPECT_EQ(aligned.as_slice(), "owned::name");
    EXPECT_EQ(copy.as_slice(), "owned::name");
    EXPECT_EQ(copy.form(), TestName::Form::Aligned);
}

// padded_name pads with spaces to columns bytes under PadRight, never truncates a longer name, and
// ignores columns when Unpadded.
TEST(TestDescTest, PaddedName) {
    struct Case {
        const char* name;
        std::size_t columns;
        NamePadding padding;
        std::string expected;
    };
    const Case cases[] = {
        {"ab", 10, NamePadding::PadRight, "ab        "},
        {"ab", 10, NamePadding::Unpadded, "ab"},
        {"abcdef", 3, NamePadding::PadRight, "abcdef"},
        {"abcdef", 6, NamePadding::PadRight, "abcdef"},
        {"\xC3\xA9\xC3\xA9", 4, NamePadding::PadRight, "\xC3\xA9\xC3\xA9"},  // two 2-byte characters
        {"\xC3\xA9", 4, NamePadding::PadRight, "\xC3\xA9  "},                // bytes, not characters
        {"", 2, NamePadding::PadRight, "  "},
    };
    for (const Case& c : cases) {
        const TestDesc d = desc_named(TestName::static_name(c.name));
        EXPECT_EQ(d.padded_name(c.columns, c.padding), c.expected) << c.name << " / " << c.columns;
    }
}

// An ignored test has no mode, whatever else is set. Otherwise should_panic comes before
// compile_fail, which comes before compile_only, and a plain test has none.
TEST(TestDescTest, TestMode) {
    struct Case {
        const char* what;
        bool ignore;
        ShouldPanic should_panic;
        bool compile_fail;
        bool compile_only;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {"plain", false, ShouldPanic::no(), false, false, std::nullopt},
        {"ignored should_panic", true, ShouldPanic::any(), false, false, std::nullopt},
        {"ignored compile_fail", true, ShouldPanic::no(), true, false, std::nullopt},
        {"any panic", false, ShouldPanic::any(), false, false, "should panic"},
        {"panic containing", false, ShouldPanic::containing("x"), true, true, "should panic"},
        {"compile fail and compile only", false, ShouldPanic::no(), true, true, "compile fail"},
        {"compile only", false, ShouldPanic::no(), false, true, "compile"},
    };
    for (const Case& c : cases) {
        TestDesc d;
        d.ignore = c.ignore;
        d.should_panic = c.should_panic;
        d.compile_fail = c.compile_fail;
        d.compile_only = c.compile_only;
        EXPECT_EQ(d.test_mode(), c.expected) << c.what;
    }
}

// The Runnable kind follows the body kind unless as_test is set, which makes a bench body run as a
// Test while keeping its variant alternative (1, 3 and 5 below). Only Bench runnables get
// PadRight. The visit then calls each body to show it survived the move.
TEST(TestFnTest, IntoRunnableKeepsKindAndBody) {
    int boxed_calls = 0;
    // Static so the captureless row_test lambda can write it without a capture.
    static std::size_t row_seen = 0;
    struct Case {
        const char* what;
        TestFn fn;
        Runnable::Kind runnable;
        std::size_t alternative;
    };
    // Takes the TestFn by value and returns it, so a table row can hold a marked copy of a freshly
    // made body.
    const auto as_test = [](TestFn f) {
        f.as_test = true;
        return f;
    };
    const RowTestBody row_test = [](std::size_t row) {
        row_seen = row;
        return ok();
    };
    const RowBenchBody row_bench = [](Bencher& b, std::size_t row) {
        b.bytes = row;
        return ok();
    };
    Case cases[] = {
        {"static test", TestFn::make_static_test(test_fails), Runnable::Kind::Test, 0},
        {"static bench", TestFn::make_static_bench(bench_sets_bytes), Runnable::Kind::Bench, 1},
        {"static bench as test", as_test(TestFn::make_static_bench(bench_sets_bytes)), Runnable::Kind::Test, 1},
        {"row test", TestFn::make_row_test(row_test, 7), Runnable::Kind::Test, 2},
        {"row bench", TestFn::make_row_bench(row_bench, 9), Runnable::Kind::Bench, 3},
        {"row bench as test", as_test(TestFn::make_row_bench(row_bench, 9)), Runnable::Kind::Test, 3},
        {"boxed test", TestFn::make_boxed_test([&] { ++boxed_calls; return ok(); }), Runnable::Kind::Test, 4},
        {"boxed bench", TestFn::make_boxed_bench([&](Bencher&) { ++boxed_calls; return ok(); }), Runnable::Kind::Bench,
         5},
        {"boxed bench as test", as_test(TestFn::make_boxed_bench([&](Bencher&) { ++boxed_calls; return ok(); })),
         Runnable::Kind::Test, 5},
    };
    for (Case& c : cases) {
        // into_runnable consumes the TestFn, so the table is not const and each row is used once.
        Runnable r = std::move(c.fn).into_runnable();
        EXPECT_EQ(r.kind, c.runnable) << c.what;
        // The index fixes the alternative order: static test 0, static bench 1, row test 2, row
        // bench 3, boxed test 4, boxed bench 5.
        EXPECT_EQ(r.fn.fn.index(), c.alternative) << c.what;
        EXPECT_EQ(r.fn.padding(), c.runnable == Runnable::Kind::Bench ? NamePadding::PadRight : NamePadding::Unpadded)
            << c.what;
        // The body is carried over: call it.
        Bencher b;
        b.mode = BenchMode::Single;
        std::visit(Overloaded{[](StaticTestFn f) { EXPECT_EQ(f().message(), "from static test"); },
                              [&](StaticBenchFn f) {
                                  (void)f(b);
                                  EXPECT_EQ(b.bytes, 11u);
                              },
                              [](const RowTestFn& f) {
                                  (void)f.fn(f.row);
                                  // The row body is called with the row fixed at construction, so
                                  // row_seen shows 7; the bench row sets bytes to 9 the same way.
                                  EXPECT_EQ(row_seen, 7u);
                              },
                              [&](const RowBenchFn& f) {
                                  (void)f.fn(b, f.row);
                                  EXPECT_EQ(b.bytes, 9u);
                              },
                              [](const BoxedTestFn& f) { (void)f(); },
                              [&](const BoxedBenchFn& f) { (void)f(b); }},
                   r.fn.fn);
    }
    // Each of the three boxed rows called its lambda once through the Runnable, and all three
    // lambdas increment the same counter.
    EXPECT_EQ(boxed_calls, 3);
}

// Every desc field is copied. The static name keeps its Static form and the same text pointer,
// static bodies keep their function pointers, and a static bench stays a bench.
TEST(MakeOwnedTest, CopiesStaticEntries) {
    static const char name[] = "suite::static_one";
    TestDescAndFn entry;
    entry.desc.name = TestName::static_name(name);
    entry.desc.ignore = true;
    entry.desc.ignore_message = "slow";
    entry.desc.source_path = "t.cpp";
    entry.desc.start_line = 3;
    entry.desc.start_col = 5;
    entry.desc.end_line = 7;
    entry.desc.end_col = 9;
    entry.desc.should_panic = ShouldPanic::containing("boom");
    entry.desc.test_type = TestType::Integration;
    entry.body = TestFn::make_static_test(test_ok);

    const TestDescAndFn owned = make_owned_test(entry);
    EXPECT_EQ(owned.desc.name.form(), TestName::Form::Static);
    EXPECT_EQ(owned.desc.name.as_slice().data(), name);
    EXPECT_TRUE(owned.desc.ignore);
    EXPECT_EQ(owned.desc.ignore_message, "slow");
    EXPECT_EQ(owned.desc.source_path, "t.cpp");
    EXPECT_EQ(owned.desc.start_line, 3u);
    EXPECT_EQ(owned.desc.start_col, 5u);
    EXPECT_EQ(owned.desc.end_line, 7u);
    EXPECT_EQ(owned.desc.end_col, 9u);
    EXPECT_EQ(owned.desc.should_panic, ShouldPanic::containing("boom"));
    EXPECT_EQ(owned.desc.test_type, TestType::Integration);
    EXPECT_EQ(std::get<StaticTestFn>(owned.body.fn), &test_ok);

    TestDescAndFn bench_entry;
    bench_entry.desc.name = TestName::static_name("suite::bench");
    bench_entry.body = TestFn::make_static_bench(bench_sets_bytes);
    const TestDescAndFn owned_bench = make_owned_test(bench_entry);
    EXPECT_EQ(std::get<StaticBenchFn>(owned_bench.body.fn), &bench_sets_bytes);
    EXPECT_FALSE(owned_bench.body.as_test);
}

// make_owned_test accepts only static bodies not marked as_test. A boxed test and a static bench
// converted to a test both end the process with code 101 and this message. The threadsafe style
// runs each death test's child by re-executing the test binary.
TEST(MakeOwnedTestDeathTest, RejectsNonStaticBodies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestDescAndFn boxed;
    boxed.desc.name = TestName::static_name("suite::boxed");
    boxed.body = TestFn::make_boxed_test([] { return ok(); });
    EXPECT_EXIT(detail::guard_entry([&] { (void)make_owned_test(boxed); }), testing::ExitedWithCode(101),
                "non-static tests passed to test_main_static");

    TestDescAndFn converted;
    converted.body = TestFn::make_static_bench(bench_sets_bytes);
    converted.body.as_test = true;
    EXPECT_EXIT(detail::guard_entry([&] { (void)make_owned_test(converted); }), testing::ExitedWithCode(101),
                "non-static tests passed to test_main_static");
}
