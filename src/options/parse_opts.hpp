// parse_opts: the command line and the environment into a TestOpts.
#pragma once

#include "options/options.hpp"
#include "options/parse_int.hpp"

#include <string>
#include <variant>
#include <vector>

namespace zevatest {

struct HelpPrinted {};
using OptRes = std::variant<TestOpts, std::string, HelpPrinted>;

// args: the whole argument list, program name first. Prints the help text
// and returns HelpPrinted for -h/--help; returns the first failing check's
// message otherwise, or the configuration. Malformed ZEVA_TEST_SHUFFLE_SEED,
// ZEVA_TEST_FILTER and time-limit variables throw FatalError.
OptRes parse_opts(const std::vector<std::string>& args);

}  // namespace zevatest
