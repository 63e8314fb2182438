// The compiled terminfo format (term(5)): legacy entries with 16-bit numbers
// (magic 0432) and extended-number entries with 32-bit numbers (magic 01036).
#pragma once

#include "term/terminfo/terminfo.hpp"

#include <cstddef>
#include <string>

namespace zevatest {

// The largest number of leading bytes of a file the parser can consume:
// header, the largest names section and string table, and full-size
// boolean, number and offset sections. Anything after it (the extended
// capability section) is never looked at, so a reader may stop there.
inline constexpr std::size_t max_compiled_entry_prefix = 12 + 32767 + 44 + 1 + 39 * 4 + 414 * 2 + 32767;

// Decodes one compiled entry held in memory (the file's bytes, or at least
// its first max_compiled_entry_prefix bytes). Returns the entry or the
// parser's message. Never reads outside [data, data + len).
Result<TermInfo> parse_terminfo(const unsigned char* data, std::size_t len);

// Capability names in the order of the compiled format. String capabilities
// whose short name is "_" are keyed by their long name (stringfnames).
extern const char* const boolnames[44];
extern const char* const numnames[39];
extern const char* const stringnames[414];
extern const char* const stringfnames[414];

}  // namespace zevatest
