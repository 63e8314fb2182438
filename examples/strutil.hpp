// strutil: a few string and number helpers, the library the example tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strutil {

// Splits `text` at every `sep`; empty fields are kept ("a,,b" gives three).
std::vector<std::string> split(std::string_view text, char sep);

// `text` without leading and trailing spaces, tabs and line breaks.
std::string_view trim(std::string_view text);

// The decimal integer `text` spells (optional sign, no spaces), or nothing
// when it is not one or does not fit.
std::optional<long long> parse_int(std::string_view text);

// `value` limited to [lo, hi]; throws std::invalid_argument when lo > hi.
long long clamp(long long value, long long lo, long long hi);

}  // namespace strutil
