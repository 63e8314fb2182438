// Must not compile: a message whose {} count differs from its arguments.
// MORE: more placeholders than arguments; FEWER: fewer. Without either, the
// same file compiles (the control that shows the failure is the message's).
#include <zevatest/zevatest.hpp>

ZEVA_TEST("messages::checked") {
    [[maybe_unused]] const int row = 3;
#if defined(MORE)
    ZEVA_ASSERT_EQ(row, 3, "row {} of {}", row);
#elif defined(FEWER)
    ZEVA_CHECK(row > 0, "row {}", row, 10);
#elif defined(CONTEXT)
    ZEVA_CONTEXT("row {}");
#else
    ZEVA_ASSERT_EQ(row, 3, "row {} of {}, {{braces}}", row, 10);
    ZEVA_CHECK(row > 0, "no placeholder");
    ZEVA_CONTEXT("row {}", row);
#endif
}
