// ZEVA_TEST_FILTER: glob patterns over test names, taken from the
// environment, that narrow a run or a listing further than the command
// line's filters do (a test must pass both).
#pragma once

#include "base/result.hpp"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevatest {

// Whether `name` matches `pattern` as a whole: `*` stands for any run of
// characters (none too, `::` too), `?` for exactly one character (a UTF-8
// sequence, not a byte), and every other character for itself, byte for
// byte. There is no escape: `*` and `?` are always wildcards.
bool glob_match(std::string_view pattern, std::string_view name);

// The patterns of one ZEVA_TEST_FILTER value.
struct NamePatterns {
    std::vector<std::string> include;  // a name must match one of these, when there are any
    std::vector<std::string> exclude;  // written with a leading `-`: a name must match none

    bool admits(std::string_view name) const;
    bool operator==(const NamePatterns&) const = default;
};

// A ZEVA_TEST_FILTER value: patterns separated by commas (test names hold
// `::`, so not colons), each a positive one or, after a leading `-`, a
// negative one. A pattern is taken as written: spaces are part of it.
// Returns what is wrong for an empty pattern or a `-` with nothing after it.
Result<NamePatterns> parse_name_patterns(std::string_view value);

// ZEVA_TEST_FILTER's patterns: nothing when it is unset or empty. A
// malformed value throws FatalError naming the variable.
std::optional<NamePatterns> name_patterns_from_env();

}  // namespace zevatest
