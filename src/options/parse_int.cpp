/*
 * Parses strict unsigned decimals up to a caller's maximum; parse_usize caps at SIZE_MAX, so its
 * cast to size_t loses nothing.
 */
#include "options/parse_int.hpp"

namespace zevatest {

Result<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) return Failure{"cannot parse integer from empty string"};
    if (text.front() == '+') {
        text.remove_prefix(1);
        // A sign with no digits after it.
        if (text.empty()) return Failure{"invalid digit found in string"};
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return Failure{"invalid digit found in string"};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying so nothing wraps: with max 255 and value 25, digit 6 gives (255
        // - 6) / 10 = 24 < 25 and fails, while digit 5 gives 25 and passes.
        if (value > (max - digit) / 10) return Failure{"number too large to fit in target type"};
        value = value * 10 + digit;
    }
    return value;
}

Result<std::size_t> parse_usize(std::string_view text) {
    Result<std::uint64_t> r = parse_unsigned(text, SIZE_MAX);
    if (!r.ok()) return std::move(r).error();
    return static_cast<std::size_t>(r.value());
}

}  // namespace zevatest
