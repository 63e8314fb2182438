// The one result of everything that parses or reads a setting or a file: a
// value, or what went wrong. What ends the run is an exception instead
// (base/error.hpp); a Result is for the caller to decide.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zevatest {

// What went wrong, in the words a user reads (the caller may prefix them
// with the variable or the file it was reading).
struct Failure {
    std::string message;
};

template <class T, class E = Failure>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

    bool ok() const { return v_.index() == 0; }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

// A step that yields no value: ok, or a Failure.
using Status = Result<std::monostate>;
inline Status ok_status() { return std::monostate{}; }

}  // namespace zevatest
