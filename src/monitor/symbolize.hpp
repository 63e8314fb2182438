// Turns the bare addresses of a record's backtraces (backtrace.hpp) into
// functions and source lines, in the monitor. The test process was forked
// from the monitor, so an address in a module loaded before the fork means
// the same in both; the monitor looks it up in its own /proc/self/maps and
// asks binutils' addr2line for the function (demangled) and the line,
// inlined calls included. Frames of the harness's own code, and those
// below the test's body, are left out. A frame that cannot be resolved (no
// debug information, no addr2line, a module loaded after the fork) keeps
// its address, with the module and offset when known.
#pragma once

#include <string>

namespace zevatest::monitor {

// `output` with each backtrace in it resolved.
std::string symbolize_backtraces(std::string output);

}  // namespace zevatest::monitor
