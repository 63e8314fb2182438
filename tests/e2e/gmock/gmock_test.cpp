// gMock inside zevatest tests (built against the system's gMock): met
// expectations pass; an unmet one, a call made more often than expected, an
// unexpected call (on the test's thread, on a thread the test started), an
// ASSERT_* in a mock's action and a failed GoogleTest assertion each fail
// their test with gMock's text at gMock's file:line, or at the test's line
// where gMock knows none (a call no expectation matches).
#include <zevatest/gmock.hpp>

#include "mock_store.hpp"

#include <thread>

namespace {

int cached_get(Store& store, int key) { return store.get(key) + store.get(key); }

}  // namespace

ZEVA_TEST("mock::met") {
    MockStore store;
    EXPECT_CALL(store, get(7)).Times(2).WillRepeatedly(::testing::Return(5));
    ZEVA_ASSERT_EQ(cached_get(store, 7), 10);
}

ZEVA_TEST("mock::unmet") {
    MockStore store;
    EXPECT_CALL(store, put(1, 2));
}

ZEVA_TEST("mock::wrong_arguments_on_a_thread") {
    MockStore store;
    EXPECT_CALL(store, put(1, 2)).Times(::testing::AnyNumber());
    std::thread([&] { store.put(3, 4); }).join();
}

ZEVA_TEST("gtest::expect") {
    EXPECT_EQ(1 + 1, 3);
}

ZEVA_TEST("mock::called_too_often") {
    MockStore store;
    EXPECT_CALL(store, get(1)).WillOnce(::testing::Return(1));
    ZEVA_CHECK_EQ(store.get(1) + store.get(1), 1);
}

ZEVA_TEST("mock::unexpected_call") {
    ::testing::StrictMock<MockStore> store;
    store.put(1, 2);
}

ZEVA_TEST("mock::assert_in_action") {
    MockStore store;
    EXPECT_CALL(store, put(1, 2)).WillOnce([](int key, int value) { ASSERT_EQ(key + value, 4); });
    store.put(1, 2);
}
