// Placeholder until option parsing lands.
#include "parse_opts.hpp"

namespace zevatest {
OptRes parse_opts(const std::vector<std::string>&) { return TestOpts{}; }
}  // namespace zevatest
