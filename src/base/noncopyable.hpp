// A base for a type that owns something a copy must not share (a held lock,
// an open descriptor, settings it restores when it ends): copying and
// assigning are refused, and with them moving.
#pragma once

namespace zevatest {

class NonCopyable {
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    NonCopyable() = default;
    ~NonCopyable() = default;
};

}  // namespace zevatest
