// The option table, the help text, and matching arguments against the table.
#pragma once

#include "base/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevatest {

enum class OptionKind : std::uint8_t { Flag, Single, Multi };

struct OptGroup {
    std::string_view short_name;  // "" or one character
    std::string_view long_name;   // "" or two or more characters
    OptionKind kind;
    std::string_view hint;
    std::string_view desc;
};

// Entries 1 to 23 of the option table, in help order.
std::vector<OptGroup> optgroups();
// The usage listing for `brief` and `table` (ends with "\n").
std::string usage_listing(std::string_view brief, const std::vector<OptGroup>& table);
// The whole help text for a program name.
std::string help_text(std::string_view program_name);
// Prints help_text to standard output.
void usage(std::string_view program_name);

// The result of matching arguments against a table.
class Matches {
public:
    bool opt_present(std::string_view name) const;
    std::optional<std::string> opt_str(std::string_view name) const;
    std::vector<std::string> opt_strs(std::string_view name) const;
    const std::vector<std::string>& free() const { return free_; }

private:
    friend Result<Matches> match_args(const std::vector<OptGroup>&, const std::vector<std::string>&);
    struct Occurrence {
        std::optional<std::string> value;
    };
    std::vector<OptGroup> table_;
    std::vector<std::vector<Occurrence>> vals_;  // per table entry
    std::vector<std::string> free_;
    int find(std::string_view name) const;
};

// Matches `args` (program name excluded). Returns the matches or the
// parser's error message.
Result<Matches> match_args(const std::vector<OptGroup>& table, const std::vector<std::string>& args);

}  // namespace zevatest
