// Terminfo entries: finding, reading and the built-in console entry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zevatest {

struct TermInfo {
    std::vector<std::string> names;
    std::map<std::string, bool, std::less<>> bools;
    std::map<std::string, std::uint32_t, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> strings;  // raw bytes
};

struct TermInfoError {
    enum class Kind { TermNotSet, MalformedEntry, IoFailure };
    Kind kind;
    std::string message;  // parser message, or the I/O error text
};

using TermInfoResult = std::variant<TermInfo, TermInfoError>;

TermInfoResult terminfo_from_env();
TermInfoResult terminfo_from_name(const std::string& name);
TermInfoResult terminfo_from_path(const std::string& path);
TermInfo msys_terminfo();

}  // namespace zevatest
