/*
 * Helpers for splitting text at a separator, trimming blanks, strictly parsing a decimal integer
 * and clamping. Each works alone, with no shared state.
 */
#include "strutil.hpp"

#include <charconv>
#include <stdexcept>

namespace strutil {

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // i reaches text.size() so the last field is emitted: "" gives one empty field, "a," gives "a"
    // and "".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == sep) {
            fields.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<long long> parse_int(std::string_view text) {
    // from_chars accepts '-' but not '+', so '+' is stripped; a lone "+" becomes empty and is
    // rejected.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // ptr != end rejects trailing text such as "12x".
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

long long clamp(long long value, long long lo, long long hi) {
    if (lo > hi) throw std::invalid_argument("clamp: lo > hi");
    return value < lo ? lo : value > hi ? hi : value;
}

}  // namespace strutil
