#include "options/parse_int.hpp"

namespace zevatest {

std::variant<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::string("cannot parse integer from empty string");
    if (text.front() == '+') {
        text.remove_prefix(1);
        // A sign with no digits after it.
        if (text.empty()) return std::string("invalid digit found in string");
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::string("invalid digit found in string");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::string("number too large to fit in target type");
        value = value * 10 + digit;
    }
    return value;
}

std::variant<std::size_t, std::string> parse_usize(std::string_view text) {
    auto r = parse_unsigned(text, SIZE_MAX);
    if (auto* msg = std::get_if<std::string>(&r)) return std::move(*msg);
    return static_cast<std::size_t>(std::get<std::uint64_t>(r));
}

}  // namespace zevatest
