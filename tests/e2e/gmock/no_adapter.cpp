// gMock linked, <zevatest/gmock.hpp> included nowhere: GoogleTest would
// print these failures and the tests would pass, so the program refuses to
// run (no_adapter*.case). Each test is one kind of gMock failure.
#include <zevatest/zevatest.hpp>

#include "mock_store.hpp"

ZEVA_TEST("no_adapter::unmet") {
    MockStore store;
    EXPECT_CALL(store, put(1, 2));
}

ZEVA_TEST("no_adapter::unexpected_call") {
    ::testing::StrictMock<MockStore> store;
    store.put(1, 2);
}

ZEVA_TEST("no_adapter::wrong_arguments") {
    MockStore store;
    EXPECT_CALL(store, put(1, 2)).Times(::testing::AnyNumber());
    store.put(3, 4);
}

ZEVA_TEST("no_adapter::called_too_often") {
    MockStore store;
    EXPECT_CALL(store, get(1)).WillOnce(::testing::Return(1));
    ZEVA_CHECK_EQ(store.get(1) + store.get(1), 1);
}

ZEVA_TEST("no_adapter::assert_in_action") {
    MockStore store;
    EXPECT_CALL(store, put(1, 2)).WillOnce([](int key, int value) { ASSERT_EQ(key + value, 4); });
    store.put(1, 2);
}

ZEVA_TEST("no_adapter::gtest_expect") {
    EXPECT_EQ(1 + 1, 3);
}
