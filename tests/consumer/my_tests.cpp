// The consumer projects' test program: passing, failing, ignored and
// benchmark entries, and names that are awkward to carry through CMake and
// CTest scripts.
#include <zevatest/zevatest.hpp>

#include <iostream>

ZEVA_TEST("ok::adds") { ZEVA_ASSERT_EQ(1 + 1, 2); }
ZEVA_TEST("ok::prints") { std::cout << "printed by ok::prints\n"; }
ZEVA_TEST("bad::fails_on_purpose") { ZEVA_ASSERT_EQ(2 * 2, 5); }
ZEVA_TEST("skip::ignored", zevatest::ignore("ignored on purpose")) { ZEVA_ASSERT(false); }
ZEVA_BENCH("perf::sum", b) {
    b.iter([] {
        unsigned sum = 0;
        for (unsigned i = 0; i < 100; ++i) sum += i;
        return sum;
    });
}

ZEVA_TEST("awkward::with space") {}
ZEVA_TEST("awkward::\"double\" and 'single' quotes") {}
ZEVA_TEST("awkward::semi;colon;;") {}
ZEVA_TEST("awkward::[brackets] and ]==] and [=[") {}
ZEVA_TEST("awkward::unbalanced ]") {}
ZEVA_TEST("awkward::dollar $HOME ${HOME} $<CONFIG>") {}
ZEVA_TEST("awkward::hash # not a comment") {}
ZEVA_TEST("awkward::back\\slash\\") {}
ZEVA_TEST("-awkward::leading dash") {}
