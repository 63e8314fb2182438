// Must compile: one public header, named by -DHEADER=<zevatest/x.hpp>,
// included alone, and every macro it defines used. With USER_MACROS, a
// user's function-like macros named check, fail, min and max come first.
// Built with -fno-exceptions it must stop at the header's own #error.
#if defined(USER_MACROS)
#define check(x) user_check(x)
#define fail(x) user_fail(x)
#define min(a, b) ((a) < (b) ? (a) : (b))
#define max(a, b) ((a) > (b) ? (a) : (b))
#endif

#include HEADER

#if defined(USER_MACROS) && !(defined(check) && defined(fail))
#error "a public header undefined the user's macros"
#endif

#if defined(ZEVA_TEST)
ZEVA_TEST("alone::test") {
    ZEVA_ASSERT(true);
    ZEVA_CONTEXT("{}", 1);
    ZEVA_SECTION("part") { ZEVA_CHECK_EQ(1, 1); }
    ZEVA_CHECK_DEATH(throw 1, zevatest::any_death(), "");
    return zevatest::ok();
}
struct AloneFixture {
    int v = 1;
};
ZEVA_TEST_F(AloneFixture, "alone::fixture") { ZEVA_ASSERT_EQ(v, 1); }
#elif defined(ZEVA_SECTION)
void sections() {
    ZEVA_SECTION("part") {}
}
#elif defined(ZEVA_ASSERT_DEATH)
#include <csignal>  // the signal names: death.hpp leaves them to the test file
void deaths() {
    ZEVA_ASSERT_DEATH(throw 1, zevatest::aborted(), "^$");
    ZEVA_CHECK_DEATH({ throw 1; }, zevatest::exited_with_code(1), "x");
    ZEVA_CHECK_DEATH(throw 1, zevatest::killed_by_signal(SIGTERM), "");
    ZEVA_CHECK(true);
}
#elif defined(ZEVA_ASSERT)
void asserts() {
    ZEVA_ASSERT(true);
    ZEVA_CHECK_NE(1, 2, "{}", 3);
    ZEVA_CONTEXT("{}", 1);
    ZEVA_CHECK_THROWS_ANY(throw 1);
    (zevatest::check)(true, "fine");
}
#endif
