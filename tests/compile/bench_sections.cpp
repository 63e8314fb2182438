// ZEVA_SECTION is refused at compile time in a benchmark body, in a lambda
// inside one too; tests (plain, fixture, in a lambda, in a helper) keep
// their sections, and a benchmark body without one compiles. Checked with
// -Wshadow: the hidden parameter of a benchmark body shadows nothing.
#include <zevatest/zevatest.hpp>

namespace {

void helper_with_section() {
    ZEVA_SECTION("in a helper") {}
}

struct Fixture {
    int value = 1;
};

constexpr int kRows[] = {1, 2};

}  // namespace

ZEVA_TEST("sections::plain") {
    ZEVA_SECTION("a") {}
    ZEVA_SECTION("b") {
        auto nested = [] { ZEVA_SECTION("in a lambda") {} };
        nested();
    }
    helper_with_section();
}

ZEVA_TEST_F(Fixture, "sections::fixture") {
    ZEVA_SECTION("a") { ZEVA_ASSERT_EQ(value, 1); }
}

ZEVA_TEST_CASES("sections::rows", kRows, row) {
    ZEVA_SECTION("a") { ZEVA_ASSERT(row > 0); }
}

ZEVA_BENCH("bench::plain", b) {
    b.iter([] { return 1; });
}

ZEVA_BENCH_CASES("bench::rows", kRows, row, b) {
    b.iter([&] { return row; });
}

#ifdef SECTION_IN_BENCH
ZEVA_BENCH("bench::with_section", b) {
    ZEVA_SECTION("small") { b.iter([] { return 1; }); }
}
#endif

#ifdef SECTION_IN_BENCH_CASES_LAMBDA
ZEVA_BENCH_CASES("bench::rows_with_section", kRows, row, b) {
    b.iter([&] {
        ZEVA_SECTION("x") {}
        return row;
    });
}
#endif
