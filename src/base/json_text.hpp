// JSON string contents.
#pragma once

#include <string>
#include <string_view>

namespace zevatest {

// Appends `text` as the contents of a JSON string: '"' and '\\' are escaped,
// \b \t \n \f \r use their short forms, every other byte below 0x20 and 0x7F
// become \u00XX; all other bytes (including UTF-8 sequences) are copied.
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace zevatest
