// gMock inside zevatest tests (built against the system's gMock): met
// expectations pass; an unmet one, an unexpected call on a thread the test
// started and a failed GoogleTest assertion each fail their test with
// gMock's text at gMock's file:line.
#include <zevatest/gmock.hpp>

#include <thread>

namespace {

class Store {
public:
    virtual ~Store() = default;
    virtual int get(int key) = 0;
    virtual void put(int key, int value) = 0;
};

class MockStore : public Store {
public:
    MOCK_METHOD(int, get, (int key), (override));
    MOCK_METHOD(void, put, (int key, int value), (override));
};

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
