// The text an Outcome carries, owned here so <zevatest/body.hpp> needs no
// <string>.
#include <zevatest/body.hpp>

#include <string>
#include <utility>

namespace zevatest {

namespace detail {
std::string* new_text(const char* p, std::size_t n) { return new std::string(p, n); }
std::string* copy_text(const std::string* t) { return t != nullptr ? new std::string(*t) : nullptr; }
void delete_text(std::string* t) { delete t; }
}  // namespace detail

Outcome Outcome::failure(const char* message) { return failure(message, std::char_traits<char>::length(message)); }

const std::string& Outcome::message() const {
    static const std::string none;
    return message_ != nullptr ? *message_ : none;
}

std::string Outcome::take_message() { return message_ != nullptr ? std::move(*message_) : std::string(); }

}  // namespace zevatest
