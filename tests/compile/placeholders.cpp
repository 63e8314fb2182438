// Must not compile: a message whose {} count differs from its arguments.
// MORE: more placeholders than arguments; FEWER: fewer; TEMPLATE_COMMAS:
// more, after a condition with a comma between template arguments. Without
// any, the same file compiles (the control that shows the failure is the
// message's).
#include <zevatest/zevatest.hpp>

#include <type_traits>

ZEVA_TEST("messages::checked") {
    [[maybe_unused]] const int row = 3;
#if defined(MORE)
    ZEVA_ASSERT_EQ(row, 3, "row {} of {}", row);
#elif defined(FEWER)
    ZEVA_CHECK(row > 0, "row {}", row, 10);
#elif defined(CONTEXT)
    ZEVA_CONTEXT("row {}");
#elif defined(TEMPLATE_COMMAS)
    // The condition's template commas do not make the message's arguments.
    ZEVA_ASSERT(std::is_same_v<int, decltype(row + 0)>, "row {} of {}", row);
#else
    ZEVA_ASSERT_EQ(row, 3, "row {} of {}, {{braces}}", row, 10);
    ZEVA_ASSERT(std::is_same_v<int, decltype(row + 0)>, "row {} of {}", row, 10);
    ZEVA_CHECK(row > 0, "no placeholder");
    ZEVA_CONTEXT("row {}", row);
#endif
}
