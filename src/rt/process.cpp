// Placeholder until the runtime layer lands.
#include "process.hpp"

#include "capture.hpp"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace zevatest::rt {
void start_process() {}
void exit_process(int status) {
    std::cout.flush();
    std::fflush(stdout);
    ::_exit(status);
}
void fatal(std::string_view message, detail::Location loc) {
    std::fprintf(stderr, "thread 'main' panicked at %s:%u:%u:\n%.*s\n", loc.file, loc.line, loc.col, int(message.size()),
                 message.data());
    exit_process(101);
}
void install_capture_flushing_hook() {}
void take_hook() {}
}  // namespace zevatest::rt
