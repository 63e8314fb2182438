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

#include <memory>
#include <string>

namespace zevatest::monitor {

// Keeps one addr2line process a module, and each address it resolved, for
// as long as it lives (a run): a second crash at the same place, or in the
// same module, costs no new process.
class Symbolizer {
public:
    Symbolizer();
    ~Symbolizer();
    Symbolizer(const Symbolizer&) = delete;
    Symbolizer& operator=(const Symbolizer&) = delete;

    // `output` with each backtrace in it resolved.
    std::string symbolize(std::string output);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zevatest::monitor
