// zevatest: the exception a failing test throws, and the call that prints
// the panic report and throws it.
#pragma once

#include <zevatest/types.hpp>

#include <string>
#include <utility>

namespace zevatest {

// Thrown by panic() and the assertion macros; carries the panic message.
class Panic {
public:
    explicit Panic(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

namespace detail {
// Prints the panic report for `loc` and throws Panic(message).
[[noreturn]] void panic_at(std::string message, Location loc);
}  // namespace detail

}  // namespace zevatest
