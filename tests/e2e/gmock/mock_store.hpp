// The interface the gMock fixture programs mock, and its mock.
#pragma once

#include <gmock/gmock.h>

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
