#pragma once

#include "../terminfo.hpp"

#include <cstddef>
#include <string>
#include <variant>

namespace zevatest {

// Decodes one compiled entry held in memory (the whole file). Returns the
// entry or the parser's message.
std::variant<TermInfo, std::string> parse_terminfo(const unsigned char* data, std::size_t len);

extern const char* const boolnames[44];
extern const char* const numnames[39];
extern const char* const stringnames[414];
extern const char* const stringfnames[414];

}  // namespace zevatest
