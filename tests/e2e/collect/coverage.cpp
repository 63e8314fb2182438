// Built with --coverage: the lines of the bodies that run in the monitor's
// test process must be counted (collect_check.py reads them with gcov).
#include <zevatest/zevatest.hpp>

ZEVA_TEST("coverage::a_counts") {
    int sum = 0;
    for (int i = 0; i < 3; ++i) sum += i;  // COUNTED
    ZEVA_ASSERT_EQ(sum, 3);                // COUNTED
}

ZEVA_TEST("coverage::b_runs_beside") {
    int n = 1;
    ZEVA_ASSERT_EQ(n + 1, 2);  // COUNTED
}
