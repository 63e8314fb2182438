// zevatest: the exception a failing test throws, and the calls that print
// the panic report and throw it.
#pragma once

#include <zevatest/body.hpp>

#include <cstddef>

namespace zevatest {

// Thrown by panic() and the assertion macros; carries the panic message.
// The message lives in the library, so this header needs no <string>;
// message() is a std::string wherever the caller includes <string>.
class Panic {
public:
    explicit Panic(const std::string& message);
    Panic(const std::string& message, detail::Location where);
    Panic(const Panic& other);
    Panic& operator=(const Panic& other);
    ~Panic();
    const std::string& message() const noexcept { return *message_; }
    // Where the panic was raised; a null file when it was not given.
    detail::Location where() const noexcept { return where_; }

private:
    std::string* message_;
    detail::Location where_{nullptr, 0, 0};
};

namespace detail {
// Prints the panic report for `loc` and throws Panic(message).
[[noreturn]] void panic_at(const std::string& message, Location loc);
[[noreturn]] void panic_text(const char* message, std::size_t size, Location loc);
}  // namespace detail

}  // namespace zevatest
