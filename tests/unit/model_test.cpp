#include "entry/entry.hpp"
#include "lib/filter.hpp"
#include "lib/registry.hpp"

#include <zevatest/types.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace zevatest;

namespace {

Outcome test_ok() { return ok(); }
Outcome test_fails() { return fail("from static test"); }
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

TEST(TestNameTest, StaticNameStaysAReference) {
    static const char text[] = "mod::t";
    TestName aligned = TestName::static_name(text).with_padding(NamePadding::PadRight);
    EXPECT_EQ(aligned.as_slice().data(), text);
    TestName copy = aligned;
    EXPECT_EQ(copy.as_slice().data(), text);
    EXPECT_EQ(copy.padding(), NamePadding::PadRight);
}

TEST(TestNameTest, OwnedTextSurvivesItsSource) {
    auto src = std::make_unique<std::string>("owned::name");
    TestName aligned = TestName::owned_name(*src).with_padding(NamePadding::PadRight);
    TestName copy = aligned;
    src.reset();
    EXPECT_EQ(aligned.as_slice(), "owned::name");
    EXPECT_EQ(copy.as_slice(), "owned::name");
    EXPECT_EQ(copy.form(), TestName::Form::Aligned);
}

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

TEST(TestFnTest, IntoRunnableKeepsKindAndBody) {
    int boxed_calls = 0;
    struct Case {
        TestFn fn;
        Runnable::Kind runnable;
        TestFn::Kind kind;
    };
    TestFn bench_as_test = TestFn::make_static_bench(bench_sets_bytes);
    bench_as_test.kind = TestFn::Kind::StaticBenchAsTest;
    TestFn boxed_bench_as_test = TestFn::make_boxed_bench([&](Bencher&) { ++boxed_calls; return ok(); });
    boxed_bench_as_test.kind = TestFn::Kind::BoxedBenchAsTest;
    Case cases[] = {
        {TestFn::make_static_test(test_fails), Runnable::Kind::Test, TestFn::Kind::StaticTest},
        {TestFn::make_static_bench(bench_sets_bytes), Runnable::Kind::Bench, TestFn::Kind::StaticBench},
        {std::move(bench_as_test), Runnable::Kind::Test, TestFn::Kind::StaticBenchAsTest},
        {TestFn::make_boxed_test([&] { ++boxed_calls; return ok(); }), Runnable::Kind::Test, TestFn::Kind::BoxedTest},
        {TestFn::make_boxed_bench([&](Bencher&) { ++boxed_calls; return ok(); }), Runnable::Kind::Bench,
         TestFn::Kind::BoxedBench},
        {std::move(boxed_bench_as_test), Runnable::Kind::Test, TestFn::Kind::BoxedBenchAsTest},
    };
    for (Case& c : cases) {
        Runnable r = std::move(c.fn).into_runnable();
        EXPECT_EQ(r.kind, c.runnable) << int(c.kind);
        EXPECT_EQ(r.fn.kind, c.kind);
        // The body is carried over: call it.
        Bencher b;
        b.mode = BenchMode::Single;
        switch (r.fn.kind) {
        case TestFn::Kind::StaticTest:
            EXPECT_EQ(r.fn.static_test().message(), "from static test");
            break;
        case TestFn::Kind::StaticBench:
        case TestFn::Kind::StaticBenchAsTest:
            ASSERT_NE(r.fn.static_bench, nullptr);
            (void)r.fn.static_bench(b);
            EXPECT_EQ(b.bytes, 11u);
            break;
        case TestFn::Kind::BoxedTest:
            ASSERT_TRUE(r.fn.boxed_test);
            (void)r.fn.boxed_test();
            break;
        case TestFn::Kind::BoxedBench:
        case TestFn::Kind::BoxedBenchAsTest:
            ASSERT_TRUE(r.fn.boxed_bench);
            (void)r.fn.boxed_bench(b);
            break;
        }
    }
    EXPECT_EQ(boxed_calls, 3);
}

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
    EXPECT_EQ(owned.body.kind, TestFn::Kind::StaticTest);
    EXPECT_EQ(owned.body.static_test, &test_ok);

    TestDescAndFn bench_entry;
    bench_entry.desc.name = TestName::static_name("suite::bench");
    bench_entry.body = TestFn::make_static_bench(bench_sets_bytes);
    const TestDescAndFn owned_bench = make_owned_test(bench_entry);
    EXPECT_EQ(owned_bench.body.kind, TestFn::Kind::StaticBench);
    EXPECT_EQ(owned_bench.body.static_bench, &bench_sets_bytes);
}

TEST(MakeOwnedTestDeathTest, RejectsNonStaticBodies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestDescAndFn boxed;
    boxed.desc.name = TestName::static_name("suite::boxed");
    boxed.body = TestFn::make_boxed_test([] { return ok(); });
    EXPECT_EXIT(detail::guard_entry([&] { (void)make_owned_test(boxed); }), testing::ExitedWithCode(101),
                "non-static tests passed to test_main_static");

    TestDescAndFn converted;
    converted.body = TestFn::make_static_bench(bench_sets_bytes);
    converted.body.kind = TestFn::Kind::StaticBenchAsTest;
    EXPECT_EXIT(detail::guard_entry([&] { (void)make_owned_test(converted); }), testing::ExitedWithCode(101),
                "non-static tests passed to test_main_static");
}
