#include "options/name_patterns.hpp"

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "options/env.hpp"

#include <algorithm>

namespace zevatest {

namespace {

constexpr const char* kVar = "ZEVA_TEST_FILTER";

// The length of the character at name[i]; a name the registry accepted is
// valid UTF-8, and an invalid byte counts as one character.
std::size_t char_len(std::string_view s, std::size_t i) { return utf8::decode_at(s, i).len; }

bool matches_any(const std::vector<std::string>& patterns, std::string_view name) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, name); });
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view name) {
    // The classic single-backtrack match: on a mismatch, the most recent `*`
    // takes one more character and the rest of the pattern tries again from
    // there. An earlier `*` never needs to take more, so a match costs at
    // most the name's length times the pattern's, never exponential time.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos;  // position after the last `*` seen
    std::size_t star_n = 0;                     // where that `*`'s match ends now
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_n = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += char_len(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            star_n += char_len(name, star_n);
            p = star;
            n = star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool NamePatterns::admits(std::string_view name) const {
    if (!include.empty() && !matches_any(include, name)) return false;
    return !matches_any(exclude, name);
}

Result<NamePatterns> parse_name_patterns(std::string_view value) {
    NamePatterns out;
    std::size_t number = 0;
    std::size_t start = 0;
    while (true) {
        ++number;
        const std::size_t comma = value.find(',', start);
        const std::string_view item = comma == std::string_view::npos ? value.substr(start)
                                                                      : value.substr(start, comma - start);
        if (item.empty()) return Failure{"pattern " + std::to_string(number) + " is empty"};
        if (item == "-") return Failure{"pattern " + std::to_string(number) + " is `-` alone"};
        if (item.front() == '-')
            out.exclude.emplace_back(item.substr(1));
        else
            out.include.emplace_back(item);
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

std::optional<NamePatterns> name_patterns_from_env() {
    const std::optional<std::string> value = env_var(kVar);
    if (!value || value->empty()) return std::nullopt;
    Result<NamePatterns> parsed = parse_name_patterns(*value);
    if (!parsed.ok())
        throw FatalError(std::string(kVar) + " is `" + *value + "`, should be patterns separated by commas (" +
                         parsed.error().message + ")");
    return std::move(parsed).value();
}

}  // namespace zevatest
