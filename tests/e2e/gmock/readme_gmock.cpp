// The README's gMock example, verbatim (e2e.readme_blocks checks it).
#include <zevatest/gmock.hpp>

class Clock {
public:
    virtual ~Clock() = default;
    virtual long now() = 0;
};

class MockClock : public Clock {
public:
    MOCK_METHOD(long, now, (), (override));
};

ZEVA_TEST("readme::gmock_met") {
    MockClock clock;
    EXPECT_CALL(clock, now()).WillOnce(::testing::Return(42));
    ZEVA_ASSERT_EQ(clock.now(), 42);
}

ZEVA_TEST("readme::gmock_unmet") {
    MockClock clock;
    EXPECT_CALL(clock, now());  // never called: this test fails
}
