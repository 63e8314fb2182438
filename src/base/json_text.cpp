/*
 * Escapes text byte by byte into the contents of a JSON string, appending to the caller's buffer.
 */
#include "base/json_text.hpp"

namespace zevatest {

void append_json_escaped(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                out += "\\u00";
                out += HEX[b >> 4];
                out += HEX[b & 0xF];
            } else {
                out += ch;
            }
        }
    }
}

}  // namespace zevatest
