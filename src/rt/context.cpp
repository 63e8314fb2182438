// The calling thread's context lines.
#include "rt/context.hpp"

#include <vector>

namespace zevatest::rt {

namespace {
thread_local std::vector<std::string> t_context;
}

void push_context(std::string line) { t_context.push_back(std::move(line)); }

// A pop with no lines left is ignored.
void pop_context() {
    if (!t_context.empty()) t_context.pop_back();
}

// Lines are appended oldest first, each on a new line starting with "  context: ".
void append_context(std::string& message) {
    for (const std::string& line : t_context) {
        message += "\n  context: ";
        message += line;
    }
}

}  // namespace zevatest::rt
