/*
 * Exercises the step that turns a runner's options and a list of test entries into the tests to
 * run. It covers name filters and skips, substring and exact matching, ignored and should-panic
 * handling, sharding and name patterns, the benchmark-to-test conversion and the static entry
 * point. Small helpers build a TestList from Entry rows whose bodies all point at one shared
 * function. Each test compares only the surviving names, and sometimes their ignore flags, against
 * an expected list. Most tests are tables of cases run in one loop, with each case's label
 * streamed into the failure message, while the two death tests run the whole static main in a
 * child process and match its exit code and stderr.
 */
#include "run/filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <string>
#include <vector>

using namespace zevatest;

namespace {

// Every test built by make shares this body, which lets ConvertBenchmarks compare the stored
// function pointer against &body.
Outcome body() { return ok(); }
// Bench counterpart, used only to check that a static bench body keeps its pointer through
// conversion.
Outcome bench_body(Bencher&) { return ok(); }

// One row of a test table: only the name is required, so a row written as {"x"} is runnable and
// not expected to panic.
struct Entry {
    const char* name;
    bool ignore = false;
    ShouldPanic should_panic = ShouldPanic::no();
};

// Builds one runnable test from a table row using the shared static body; descriptor fields that
// Entry does not name keep their defaults.
TestDescAndFn make(const Entry& s) {
    TestDescAndFn t;
    t.desc.name = TestName::static_name(s.name);
    t.desc.ignore = s.ignore;
    t.desc.should_panic = s.should_panic;
    t.body = TestFn::make_static_test(body);
    return t;
}

// Wraps the rows in a TestList in row order. unsorted defaults to true, and tests pass false only
// where the rows are already in byte order of name, so the exact lookup may search by halves.
TestList list_of(const std::vector<Entry>& entries, bool unsorted = true) {
    TestList l;
    for (const Entry& s : entries) l.tests.push_back(make(s));
    l.unsorted = unsorted;
    return l;
}

// Reduces a result to its names in order, which is what every expectation here compares.
std::vector<std::string> names(const std::vector<TestDescAndFn>& tests) {
    std::vector<std::string> out;
    for (const auto& t : tests) out.emplace_back(t.desc.name.as_slice());
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

// With default options nothing is removed or reordered, and an ignored test stays in the list
// still flagged ignored.
TEST(FilterTests, NoFiltersKeepsEverythingInOrder) {
    const auto out = filter_tests(TestOpts{}, list_of({{"z"}, {"a", true}, {"m", false, ShouldPanic::any()}}));
    EXPECT_EQ(names(out), (Names{"z", "a", "m"}));
    // Position 1 holds "a", the row built with ignore set.
    EXPECT_TRUE(out[1].desc.ignore);
}

// The seven names are listed in byte order ("F" sorts before lowercase), so the cases built with
// unsorted=false are valid input for the exact lookup.
TEST(FilterTests, NameFiltersAndSkips) {
    const std::vector<Entry> all = {{"Foo"}, {"a::foo"}, {"a::foo2"}, {"bar::x"}, {"foo"}, {"foobar"}, {"zed"}};
    struct Case {
        const char* what;
        std::vector<std::string> filters;
        std::vector<std::string> skip;
        bool exact;
        bool unsorted;
        Names expected;
    };
    // Matching is by substring unless exact is set, so "foo" keeps "foobar" but not "Foo". With
    // exact, results follow list order rather than filter order, and a repeated filter yields a
    // single test. Skips apply after filters: filter "foo" keeps four names, then skip "2" drops
    // "a::foo2" and skip "bar" drops "foobar", leaving two.
    const Case cases[] = {
        {"substring, case-sensitive", {"foo"}, {}, false, true, {"a::foo", "a::foo2", "foo", "foobar"}},
        {"either of two filters", {"foo", "bar"}, {}, false, true, {"a::foo", "a::foo2", "bar::x", "foo", "foobar"}},
        {"empty filter matches all", {""}, {}, false, true, {"Foo", "a::foo", "a::foo2", "bar::x", "foo", "foobar", "zed"}},
        {"exact, linear", {"a::foo", "nothing"}, {}, true, true, {"a::foo"}},
        {"exact, binary search", {"a::foo", "nothing"}, {}, true, false, {"a::foo"}},
        {"exact, repeated filter", {"foo", "foo"}, {}, true, false, {"foo"}},
        {"exact, filters out of order", {"zed", "Foo", "foobar"}, {}, true, false, {"Foo", "foobar", "zed"}},
        {"skip substring", {}, {"foo"}, false, true, {"Foo", "bar::x", "zed"}},
        {"skip exact", {}, {"foo"}, true, true, {"Foo", "a::foo", "a::foo2", "bar::x", "foobar", "zed"}},
        {"filter and skip", {"foo"}, {"2", "bar"}, false, true, {"a::foo", "foo"}},
        {"exact filter then exact skip", {"foo", "zed"}, {"zed"}, true, false, {"foo"}},
    };
    for (const Case& c : cases) {
        TestOpts opts;
        opts.filters = c.filters;
        opts.skip = c.skip;
        opts.filter_exact = c.exact;
        EXPECT_EQ(names(filter_tests(opts, list_of(all, c.unsorted))), c.expected) << c.what;
    }
}

// The three names are in reverse byte order with unsorted=true, and the expected "c", "a" shows
// that exact matches are found anywhere and come out in list order.
TEST(FilterTests, ExactOnUnsortedListScansEveryTest) {
    // The list is not in name order, so binary search would miss "a".
    TestOpts opts;
    opts.filters = {"a", "c"};
    opts.filter_exact = true;
    EXPECT_EQ(names(filter_tests(opts, list_of({{"c"}, {"b"}, {"a"}}, true))), (Names{"c", "a"}));
}

// Both ShouldPanic::any and ShouldPanic::containing count as should-panic and are removed. An
// ignored test with no panic expectation survives and keeps its place.
TEST(FilterTests, ExcludeShouldPanic) {
    TestOpts opts;
    opts.exclude_should_panic = true;
    const auto out = filter_tests(
        opts, list_of({{"any", false, ShouldPanic::any()}, {"plain"}, {"containing", false, ShouldPanic::containing("x")},
                       {"ignored", true}}));
    EXPECT_EQ(names(out), (Names{"plain", "ignored"}));
}

// For each mode the test checks which tests remain and each survivor's ignore flag. IncludeIgnored
// keeps every test and clears every flag. OnlyIgnored keeps only the ignored tests and clears
// their flags too, and leaves nothing when no test was ignored.
TEST(FilterTests, IgnoredModes) {
    const std::vector<Entry> mixed = {{"i1", true}, {"r1"}, {"i2", true}, {"r2"}};
    struct Case {
        RunIgnored mode;
        std::vector<Entry> input;
        Names expected;
        std::vector<bool> ignore_flags;
    };
    const Case cases[] = {
        {RunIgnored::ExcludeIgnored, mixed, {"i1", "r1", "i2", "r2"}, {true, false, true, false}},
        {RunIgnored::IncludeIgnored, mixed, {"i1", "r1", "i2", "r2"}, {false, false, false, false}},
        {RunIgnored::OnlyIgnored, mixed, {"i1", "i2"}, {false, false}},
        {RunIgnored::OnlyIgnored, {{"r1"}, {"r2"}}, {}, {}},
    };
    for (const Case& c : cases) {
        TestOpts opts;
        opts.run_ignored = c.mode;
        const auto out = filter_tests(opts, list_of(c.input));
        // The mode is streamed as an int to label the failing case.
        EXPECT_EQ(names(out), c.expected) << int(c.mode);
        std::vector<bool> flags;
        for (const auto& t : out) flags.push_back(t.desc.ignore);
        EXPECT_EQ(flags, c.ignore_flags) << int(c.mode);
    }
}

TEST(FilterTests, StepsApplyInOrder) {
    // The filter keeps three; the skip drops one; should-panic tests go;
    // of what is left only the ignored one stays, now runnable.
    TestOpts opts;
    opts.filters = {"keep"};
    opts.skip = {"dropped"};
    opts.exclude_should_panic = true;
    opts.run_ignored = RunIgnored::OnlyIgnored;
    const auto out = filter_tests(opts, list_of({{"keep::a", true},
                                                 {"keep::dropped", true},
                                                 {"keep::panics", true, ShouldPanic::any()},
                                                 {"keep::b"},
                                                 {"other", true}}));
    EXPECT_EQ(names(out), (Names{"keep::a"}));
    EXPECT_FALSE(out[0].desc.ignore);
}

TEST(FilterExactMatch, BinarySearchOverSortedNames) {
    // Byte order: uppercase before lowercase, a prefix before its extensions,
    // and bytes >= 0x80 after ASCII.
    const std::vector<Entry> sorted = {{"B"}, {"a"}, {"a::b"}, {"a::b2"}, {"ab"}, {"z"}, {"\xC3\xA9"}};
    struct Case {
        std::vector<std::string> filters;
        Names expected;
    };
    // Results follow list order whatever order the filters come in. Duplicates, a missing name and
    // an empty filter add nothing, and an empty filter list keeps nothing, unlike filter_tests,
    // which keeps everything when there are no filters.
    const Case cases[] = {
        {{"a::b"}, {"a::b"}},
        {{"\xC3\xA9", "B"}, {"B", "\xC3\xA9"}},
        {{"a::b2", "a", "a::b2", "missing", ""}, {"a", "a::b2"}},
        {{"ab", "z", "B", "a", "a::b", "a::b2", "\xC3\xA9"}, {"B", "a", "a::b", "a::b2", "ab", "z", "\xC3\xA9"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Calls the exact matcher directly on the sorted rows, without the other steps of
        // filter_tests.
        EXPECT_EQ(names(filter_exact_match(list_of(sorted).tests, c.filters)), c.expected);
    }
}

// Four kinds of body go in: static test, static bench, boxed bench and boxed test. Only the two
// benches come out with as_test set, and each variant's callable is kept.
TEST(ConvertBenchmarks, BenchBodiesBecomeBenchAsTest) {
    std::vector<TestDescAndFn> tests;
    tests.push_back(make({"t"}));
    TestDescAndFn sb = make({"sb"});
    sb.body = TestFn::make_static_bench(bench_body);
    tests.push_back(std::move(sb));
    TestDescAndFn bb = make({"bb"});
    // Sets bytes so that calling the converted body later proves this very lambda was kept.
    bb.body = TestFn::make_boxed_bench([](Bencher& b) { b.bytes = 3; return ok(); });
    tests.push_back(std::move(bb));
    TestDescAndFn bt = make({"bt"});
    bt.body = TestFn::make_boxed_test([] { return ok(); });
    tests.push_back(std::move(bt));

    const auto out = convert_benchmarks_to_tests(std::move(tests));
    EXPECT_EQ(names(out), (Names{"t", "sb", "bb", "bt"}));
    EXPECT_FALSE(out[0].body.as_test);
    EXPECT_EQ(std::get<StaticTestFn>(out[0].body.fn), &body);
    EXPECT_TRUE(out[1].body.as_test);
    // Once marked to run as a test, the body reports is_bench false even though the stored
    // callable is still a bench function.
    EXPECT_FALSE(out[1].body.is_bench());
    EXPECT_EQ(std::get<StaticBenchFn>(out[1].body.fn), &bench_body);
    EXPECT_TRUE(out[2].body.as_test);
    // Calls the converted boxed bench with a fresh Bencher; bytes becoming 3 shows the lambda
    // survived the move and the conversion.
    Bencher b;
    (void)std::get<BoxedBenchFn>(out[2].body.fn)(b);
    EXPECT_EQ(b.bytes, 3u);
    EXPECT_FALSE(out[3].body.as_test);
    EXPECT_TRUE(std::holds_alternative<BoxedTestFn>(out[3].body.fn));
}

TEST(FilterTests, ShardsTakeFilteredPositionsModuloTheCount) {
    // Positions count after filtering (here: names with "k"), so the shards
    // split the selected tests evenly, whatever was filtered out before.
    const std::vector<Entry> all = {{"k0"}, {"x1"}, {"k2"}, {"k3"}, {"x4"}, {"k5"}, {"k6"}, {"k7", true}};
    struct Case {
        std::size_t total;
        std::size_t index;
        Names expected;
    };
    // Seven shards over six selected tests leave shard 6 empty; this is expected output, not an
    // error.
    const Case cases[] = {
        {1, 0, {"k0", "k2", "k3", "k5", "k6", "k7"}},
        {2, 0, {"k0", "k3", "k6"}},
        {2, 1, {"k2", "k5", "k7"}},
        {3, 0, {"k0", "k5"}},
        {3, 1, {"k2", "k6"}},
        {3, 2, {"k3", "k7"}},
        {7, 6, {}},
    };
    for (const Case& c : cases) {
        TestOpts opts;
        opts.filters = {"k"};
        opts.shard = Sharding{c.total, c.index};
        EXPECT_EQ(names(filter_tests(opts, list_of(all))), c.expected) << c.total << "/" << c.index;
    }
}

// Spreads 23 names over shard counts below, equal to and above the list size; gathering every
// shard's output and sorting it must reproduce each name exactly once.
TEST(FilterTests, EveryTestLandsInExactlyOneShard) {
    std::vector<Entry> all;
    // Entry holds only a const char*, so the strings live in this vector. It is filled completely
    // before any c_str pointer is taken, so no reallocation can move them afterwards.
    std::vector<std::string> storage;
    for (int i = 0; i < 23; ++i) storage.push_back("t" + std::to_string(100 + i));
    for (const std::string& s : storage) all.push_back({s.c_str()});
    for (std::size_t total : {1u, 2u, 5u, 23u, 40u}) {
        Names seen;
        for (std::size_t index = 0; index < total; ++index) {
            TestOpts opts;
            opts.shard = Sharding{total, index};
            for (const std::string& n : names(filter_tests(opts, list_of(all)))) seen.push_back(n);
        }
        // Sorting makes the comparison independent of shard order. storage is already sorted,
        // since every name is "t" followed by a three-digit number.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, storage) << total << " shards";
    }
}

// test_only must match in addition to the other filters: "foo" alone keeps three names, and adding
// the filter "a::" leaves only "a::foo".
TEST(FilterTests, TestOnlyIsOneMoreSubstringFilter) {
    const std::vector<Entry> all = {{"a::foo"}, {"a::bar"}, {"b::foo"}, {"foo"}};
    TestOpts opts;
    opts.test_only = "foo";
    EXPECT_EQ(names(filter_tests(opts, list_of(all))), (Names{"a::foo", "b::foo", "foo"}));
    opts.filters = {"a::"};
    EXPECT_EQ(names(filter_tests(opts, list_of(all))), (Names{"a::foo"}));
    // Substring even with --exact.
    opts.filters = {"b::foo", "a::bar"};
    opts.filter_exact = true;
    // The exact filters pick "b::foo" and "a::bar", and the test_only substring "foo" then drops
    // "a::bar".
    EXPECT_EQ(names(filter_tests(opts, list_of(all, false))), (Names{"b::foo"}));
}

TEST(FilterTests, NamePatternsNarrowWhatTheCommandLineSelects) {
    // A test takes part when the command line's filters keep it and the
    // patterns admit it; the patterns never bring back what a filter or a
    // skip dropped, and shards split what is left after both.
    const std::vector<Entry> all = {{"db::read"}, {"db::read_slow"}, {"db::write"}, {"net::read"}, {"net::write_slow"}};
    struct Case {
        const char* what;
        std::vector<std::string> filters;
        std::vector<std::string> skip;
        bool exact;
        NamePatterns patterns;
        std::optional<Sharding> shard;
        Names expected;
    };
    // Each NamePatterns value holds admitting patterns and then excluding patterns, with * as a
    // wildcard; an empty admit list admits every name. In the last case "*read*" keeps db::read,
    // db::read_slow and net::read, and shard 1 of 2 takes position 1, which is db::read_slow.
    const Case cases[] = {
        {"patterns alone", {}, {}, false, {{"db::*"}, {}}, {}, {"db::read", "db::read_slow", "db::write"}},
        {"negative patterns alone", {}, {}, false, {{}, {"*_slow"}}, {}, {"db::read", "db::write", "net::read"}},
        {"and a substring filter", {"read"}, {}, false, {{"db::*"}, {"*_slow"}}, {}, {"db::read"}},
        {"a filter keeps nothing the patterns admit", {"net::"}, {}, false, {{"db::*"}, {}}, {}, {}},
        {"and --exact", {"db::write", "net::read"}, {}, true, {{"*::read", "*::write"}, {}}, {},
         {"db::write", "net::read"}},
        {"and --exact, excluded", {"db::write", "net::read"}, {}, true, {{}, {"net::*"}}, {}, {"db::write"}},
        {"a skip still drops", {}, {"write"}, false, {{"*::*"}, {}}, {}, {"db::read", "db::read_slow", "net::read"}},
        {"shards after the patterns", {}, {}, false, {{"*read*"}, {}}, Sharding{2, 1}, {"db::read_slow"}},
    };
    for (const Case& c : cases) {
        TestOpts opts;
        opts.filters = c.filters;
        opts.skip = c.skip;
        opts.filter_exact = c.exact;
        opts.name_patterns = c.patterns;
        opts.shard = c.shard;
        EXPECT_EQ(names(filter_tests(opts, list_of(all, false))), c.expected) << c.what;
    }
}

namespace {

// Each body prints its letter to stderr, so the death test's output regex shows which bodies ran
// and in what order.
Outcome reports_c() {
    std::cerr << "ran c\n";
    return ok();
}
Outcome reports_a() {
    std::cerr << "ran a\n";
    return ok();
}
Outcome reports_b() {
    std::cerr << "ran b\n";
    return ok();
}

}  // namespace

// An embedder's list out of name order still finds its tests by exact name
// (the lookup is a binary search over the sorted list).
TEST(TestMainStaticDeathTest, UnsortedListWithExactFilterRunsTheNamedTests) {
    // The threadsafe death-test style re-runs the binary in the child instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Built by hand rather than with make, because each entry needs its own reporting body.
    TestDescAndFn c{{}, TestFn::make_static_test(reports_c)};
    c.desc.name = TestName::static_name("c");
    TestDescAndFn a{{}, TestFn::make_static_test(reports_a)};
    a.desc.name = TestName::static_name("a");
    TestDescAndFn b{{}, TestFn::make_static_test(reports_b)};
    b.desc.name = TestName::static_name("b");
    // The list order c, a, b is not name order, yet the output regex expects b before c.
    const TestDescAndFn* const tests[] = {&c, &a, &b};
    // --nocapture lets the bodies' stderr reach the death test's matcher, and --test-threads=1
    // keeps the two lines from interleaving. argv is built from mutable strings because each entry
    // must be a char*.
    std::string args[] = {"prog", "--exact", "--nocapture", "--test-threads=1", "b", "c"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data()};
    EXPECT_EXIT(
        {
            test_main_static(6, argv, tests, 3);
            std::exit(7);  // returns only when the run passed
        },
        ::testing::ExitedWithCode(7), "^ran b\nran c\n$");
}

// Two entries of an embedder's list with one name: refused at start-up
// naming both positions, whatever their order in the list, before any runs.
TEST(TestMainStaticDeathTest, DuplicateNamesAreRefusedNamingBothPositions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestDescAndFn first{{}, TestFn::make_static_test(reports_a)};
    first.desc.name = TestName::static_name("same");
    first.desc.source_path = "one.cpp";
    first.desc.start_line = 3;
    TestDescAndFn other{{}, TestFn::make_static_test(reports_b)};
    other.desc.name = TestName::static_name("other");
    TestDescAndFn second{{}, TestFn::make_static_test(reports_c)};
    second.desc.name = TestName::static_name("same");
    second.desc.source_path = "two.cpp";
    second.desc.start_line = 9;
    // The two entries named "same" sit at list positions 0 and 2 with another name between them.
    // The expected message names each one by source path and line.
    const TestDescAndFn* const tests[] = {&first, &other, &second};
    std::string args[] = {"prog", "--nocapture"};
    char* argv[] = {args[0].data(), args[1].data()};
    EXPECT_EXIT(
        {
            test_main_static(2, argv, tests, 3);
            std::exit(7);
        },
        ::testing::ExitedWithCode(101), "^thread 'main' panicked at [^\n]*\ntwo tests are named \"same\": one.cpp:3 and two.cpp:9\n$");
}
