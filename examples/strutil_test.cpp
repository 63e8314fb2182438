// Tests of the strutil library. Run them with ./strings_demo; add
// --show-output to see what the passing tests print.
#include "strutil.hpp"

#include <zevatest/zevatest.hpp>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

ZEVA_TEST("strutil::split::keeps_empty_fields") {
    ZEVA_ASSERT_EQ(strutil::split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    ZEVA_ASSERT_EQ(strutil::split("", ',').size(), 1u);
}

ZEVA_TEST("strutil::trim::both_ends") {
    ZEVA_ASSERT_EQ(strutil::trim(" \tpadded\r\n"), "padded");
    ZEVA_ASSERT(strutil::trim("   ").empty());
}

ZEVA_TEST("strutil::parse_int::accepts_signs") {
    ZEVA_ASSERT_EQ(strutil::parse_int("-42"), -42);
    ZEVA_ASSERT_EQ(strutil::parse_int("+7"), 7);
}

// A body may return an Outcome instead of asserting.
ZEVA_TEST("strutil::parse_int::rejects_garbage") {
    for (const char* text : {"", "12x", " 1", "+", "99999999999999999999"}) {
        if (strutil::parse_int(text).has_value()) return zevatest::fail(std::string("parsed \"") + text + "\"");
    }
    return zevatest::ok();
}

ZEVA_TEST("strutil::clamp::limits_both_sides") {
    ZEVA_ASSERT_EQ(strutil::clamp(-5, 0, 10), 0);
    ZEVA_ASSERT_EQ(strutil::clamp(50, 0, 10), 10);
    ZEVA_ASSERT_NE(strutil::clamp(5, 0, 10), 0);
}

ZEVA_TEST("strutil::clamp::rejects_inverted_bounds", zevatest::should_panic("lo > hi")) {
    strutil::clamp(1, 10, 0);
}

// Output of a passing test is captured and shown only with --show-output,
// also when a thread the test starts writes it.
ZEVA_TEST("demo::prints_from_a_thread") {
    std::thread worker([] { std::cout << "hello from a worker thread\n"; });
    worker.join();
}

ZEVA_TEST("demo::ignored_with_a_reason", zevatest::ignore("needs a network connection")) {
    ZEVA_ASSERT(false);
}

// This one fails on purpose, so that the first run shows what a failure
// looks like: the captured output, then the assertion with both values.
ZEVA_TEST("demo::fails_on_purpose") {
    std::cout << "This test fails on purpose to show a failure report; nothing is broken.\n";
    ZEVA_ASSERT_EQ(strutil::trim("  spaced  "), "spaced!");
}
