// Scoped context lines (ZEVA_CONTEXT): a per-thread stack of texts that
// every failure reported on the thread carries.
#pragma once

#include <string>

namespace zevatest::rt {

void push_context(std::string line);
void pop_context();

// Appends "\n  context: <line>" for each line on the calling thread's
// stack, outermost first.
void append_context(std::string& message);

}  // namespace zevatest::rt
