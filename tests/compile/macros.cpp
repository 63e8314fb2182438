// Must compile and run with every test passing: the macros on code as users
// write it. Function-like macros named check and fail come before the
// include; commas between template arguments go unparenthesised into every
// form that takes them; fixtures have template arguments and a protected
// constructor. Built as a test program, also with -fno-rtti; compile_check
// compiles it with each compiler.
#define check(x) user_check(x)
#define fail(x) user_fail(x)

#include <zevatest/zevatest.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

template <class A, class B>
constexpr int same_size() {
    return sizeof(A) == sizeof(B) ? 1 : 0;
}

template <class A, class B>
int throw_for() {
    throw std::invalid_argument("sizes " + std::to_string(sizeof(A)) + "/" + std::to_string(sizeof(B)));
}

template <class T, int N>
class Counter {
protected:
    Counter() = default;  // reached only through the test's derived class
    T count = N;
};

struct Flags {
    unsigned ready : 1;
    unsigned spare : 7;
};

// Converts to bool only when not const.
struct Once {
    bool used = false;
    explicit operator bool() {
        const bool first = !used;
        used = true;
        return first;
    }
};

constexpr int rows[] = {1, 2};
constexpr std::string_view kFixtureName = "macros::fixture::named";

}  // namespace

ZEVA_TEST("macros::asserts_take_template_commas") {
    ZEVA_ASSERT(same_size<int, unsigned>() == 1);
    ZEVA_ASSERT(same_size<int, unsigned>() == 1, "sizes {} {}", sizeof(int), same_size<char, int>());
    ZEVA_CHECK(same_size<char, int>() == 0, "no argument");
    ZEVA_ASSERT_EQ(same_size<int, int>(), 1);
    ZEVA_ASSERT_NE(same_size<int, char>(), same_size<int, int>(), "{}", 2);
    ZEVA_CHECK_LT(same_size<int, char>(), 1);
    ZEVA_CHECK_GE(same_size<long, long>(), same_size<long, char>());
    ZEVA_ASSERT_NEAR(same_size<int, int>(), 1.0, 1e-12);
    ZEVA_CHECK_NEAR_REL(same_size<int, int>(), 1.0, 1e-12, "{}", same_size<int, int>());
    ZEVA_ASSERT_THROWS_WITH(throw_for<char, char>(), std::invalid_argument, "sizes 1/1");
    ZEVA_CHECK_THROWS_WITH(throw_for<char, short>(), std::invalid_argument, "sizes 1/2");
    ZEVA_ASSERT_THROWS_ANY(throw_for<int, int>());
    ZEVA_ASSERT_NO_THROW(same_size<int, int>());
    ZEVA_ASSERT_THROWS((throw_for<int, int>()), std::invalid_argument, "sizes");
    ZEVA_CONTEXT("{} {}", same_size<int, int>(), same_size<int, char>());
}

ZEVA_TEST("macros::conditions") {
    Flags f{1, 0};
    ZEVA_ASSERT(f.ready);  // a bit-field
    ZEVA_CHECK(!f.spare, "spare {}", f.spare);
    Once once;
    ZEVA_ASSERT(once);  // converts only when not const
    ZEVA_ASSERT(!static_cast<bool>(once));
    const std::optional<int> none;
    ZEVA_ASSERT_EQ(none, std::nullopt);
    ZEVA_ASSERT(!none);
}

// The printed texts: each of these must panic with a message naming the
// operands as written and the message apart.
ZEVA_TEST("macros::report::bool", zevatest::should_panic("failed: same_size<int, char>() == 1: got 0")) {
    ZEVA_ASSERT(same_size<int, char>() == 1, "got {}", same_size<int, char>());
}
ZEVA_TEST("macros::report::eq", zevatest::should_panic("expr: ZEVA_ASSERT_EQ(same_size<int, char>(), 1)")) {
    ZEVA_ASSERT_EQ(same_size<int, char>(), 1, "{}", same_size<int, char>());
}
ZEVA_TEST("macros::report::nullopt", zevatest::should_panic(" right: nullopt")) {
    ZEVA_ASSERT_EQ(std::optional<int>(1), std::nullopt);
}

// Text streamed after every form, as GoogleTest's macros take it: each form
// is one statement (an else after it pairs with the caller's if; an if
// without braces around it draws no warning, -Wdangling-else included),
// nested ones in the operands keep their names apart, and a passing form
// builds no text.
ZEVA_TEST("macros::streamed") {
    int built = 0;
    const auto count = [&built] { return ++built; };
    ZEVA_ASSERT(same_size<int, unsigned>() == 1) << count();
    ZEVA_ASSERT(same_size<int, unsigned>() == 1, "{}", same_size<int, char>()) << count() << same_size<char, int>();
    ZEVA_CHECK_EQ(same_size<int, int>(), 1) << "eq " << count();
    ZEVA_ASSERT_NE(same_size<int, char>(), 1) << count();
    ZEVA_CHECK_LT(0, 1) << count();
    ZEVA_CHECK_LE(0, 1) << count();
    ZEVA_CHECK_GT(1, 0) << count();
    ZEVA_CHECK_GE(1, 0) << count();
    ZEVA_ASSERT_NEAR(same_size<int, int>(), 1.0, 1e-12) << count();
    ZEVA_CHECK_NEAR_REL(same_size<int, int>(), 1.0, 1e-12) << count();
    ZEVA_ASSERT_THROWS((throw_for<int, int>()), std::invalid_argument) << count();
    ZEVA_CHECK_THROWS((throw_for<int, int>()), std::invalid_argument, "sizes") << count();
    ZEVA_ASSERT_THROWS_WITH(throw_for<char, char>(), std::invalid_argument, "sizes 1/1") << count();
    ZEVA_CHECK_THROWS_ANY(throw_for<int, int>()) << count();
    ZEVA_ASSERT_NO_THROW(same_size<int, int>()) << count();
    ZEVA_ASSERT([&] {
        ZEVA_CHECK(true) << count();
        return true;
    }()) << count();
    if (built != 0)
        ZEVA_CHECK(false) << "not reached";
    else
        ZEVA_CHECK_EQ(built, 0) << count();
    if (built == 0) ZEVA_CHECK_EQ(built, 0) << count();
    if (built == 0) ZEVA_ASSERT(built == 0);
    if (built == 0) ZEVA_CHECK_THROWS_ANY(throw_for<int, int>()) << count();
    if (built == 0) ZEVA_CHECK_NO_THROW(same_size<int, int>());
    for (int i = 0; i < 2; ++i) ZEVA_CHECK_THROWS((throw_for<int, int>()), std::invalid_argument) << count();
    ZEVA_ASSERT_EQ(built, 0);
}
ZEVA_TEST("macros::report::streamed", zevatest::should_panic("failed: same_size<int, char>() == 1: got 0 of 2")) {
    ZEVA_ASSERT(same_size<int, char>() == 1, "got {}", same_size<int, char>()) << "of " << 2;
}

ZEVA_TEST_F(Counter<int, 2>, "macros::fixture::template_arguments") { ZEVA_ASSERT_EQ(count, 2); }
ZEVA_TEST_F((Counter<long, 3>), "macros::fixture::parenthesised", zevatest::timeout(30)) { ZEVA_ASSERT_EQ(count, 3); }
ZEVA_TEST_F(Counter<int, 4>, kFixtureName) { ZEVA_ASSERT_EQ(count, 4); }
ZEVA_TEST_F(Counter<int, 5>, "macros::fixture::should_panic", zevatest::should_panic("count is 5")) {
    ZEVA_ASSERT_EQ(count, 6, "count is {}", count);
}
ZEVA_TEST_CASES_F((Counter<int, 6>), "macros::fixture::rows", rows, r) { ZEVA_ASSERT_LT(r, count); }

#if !defined(check) || !defined(fail)
#error "an included header undefined the user's macros"
#endif

// With the user's macros in force, the API functions are reached as (name)(...).
ZEVA_TEST("macros::api_in_parentheses") {
    ZEVA_ASSERT((zevatest::check)(true, "never reported"));
    ZEVA_ASSERT(!(zevatest::fail)("why").is_ok());
}
