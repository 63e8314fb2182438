// Generated argument sets: which rows each generator makes, and their labels.
#include <zevatest/args.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zevatest {
namespace {

// Turns each row into its label text, one string per row, in row order.
std::vector<std::string> labels(const ArgSet& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const ArgsLabel l = zevatest_label(s[i]);
        out.emplace_back(l.data(), l.size());
    }
    return out;
}

using Labels = std::vector<std::string>;

// Each range keeps lo and hi, plus the multiplier's powers strictly between them. With the default
// multiplier, 8 to 4096 gives 8, 64, 512, 4096. With 4, 3 to 50 gives 3, 4, 16, 50. dense_range
// stops at the last step not past hi: 0, 4, 8 for hi 10. Product labels join their values with
// '/'.
TEST(ArgSets, GeneratorsMakeTheirRows) {
    struct Case {
        const char* what;
        ArgSet set;
        Labels expected;
    };
    const Case cases[] = {
        {"range: lo, the powers between, hi", arg_range(8, 4096), {"8", "64", "512", "4096"}},
        {"range: hi not a power", arg_range(1, 100, 10), {"1", "10", "100"}},
        {"range: hi between powers", arg_range(3, 50, 4), {"3", "4", "16", "50"}},
        {"range: lo == hi", arg_range(5, 5), {"5"}},
        {"range: from zero", arg_range(0, 8, 2), {"0", "1", "2", "4", "8"}},
        {"dense: step 1", dense_range(-1, 2), {"-1", "0", "1", "2"}},
        {"dense: step past hi", dense_range(0, 10, 4), {"0", "4", "8"}},
        {"values", arg_values(3, -20, 1000000000000LL), {"3", "-20", "1000000000000"}},
        {"product: first varies slowest", arg_product(arg_values(1, 2), arg_values(7, 8, 9)),
         {"1/7", "1/8", "1/9", "2/7", "2/8", "2/9"}},
        {"product of three", arg_product(arg_values(1), arg_values(2, 3), arg_values(-4)), {"1/2/-4", "1/3/-4"}},
        {"product of products", arg_product(arg_product(arg_values(1), arg_values(2)), arg_values(3, 4)),
         {"1/2/3", "1/2/4"}},
    };
    for (const Case& c : cases) EXPECT_EQ(labels(c.set), c.expected) << c.what;
}

TEST(ArgSets, RowsHoldTheirValues) {
    // Two range values times two dense values gives four rows, so grid[3] is the last row, 64 then
    // 2.
    constexpr ArgSet grid = arg_product(arg_range(8, 64), dense_range(1, 2));
    static_assert(grid.size() == 4);
    EXPECT_EQ(grid[3].size(), 2u);
    EXPECT_EQ(grid[3][0], 64);
    EXPECT_EQ(grid[3][1], 2);
    // The minimum is spelled as -max - 1, because 9223372036854775808 does not fit in long long as
    // a literal.
    constexpr ArgsLabel extremes = zevatest_label(arg_values(-9223372036854775807LL - 1)[0]);
    EXPECT_EQ(std::string(extremes.data(), extremes.size()), "-9223372036854775808");
}

}  // namespace
}  // namespace zevatest
