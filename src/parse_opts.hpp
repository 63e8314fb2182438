// parse_opts: the command line and the environment into a TestOpts.
#pragma once

#include "options.hpp"

#include <string>
#include <variant>
#include <vector>

namespace zevatest {

struct HelpPrinted {};
using OptRes = std::variant<TestOpts, std::string, HelpPrinted>;

// args: the whole argument list, program name first.
OptRes parse_opts(const std::vector<std::string>& args);

// Strict decimal parsing: optional "+", one or more ASCII digits, no
// overflow. Returns the platform integer parser's message on failure.
std::variant<std::uint64_t, std::string> parse_u64(std::string_view text);

}  // namespace zevatest
