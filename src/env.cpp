/*
 * Checks UTF-8 byte by byte and reads environment variables, treating a value that fails the check
 * as absent.
 */
#include "env.hpp"

#include <cstdint>
#include <cstdlib>

namespace zevatest {

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start sequences of two, three and four bytes;
        // a lone continuation byte (10xxxxxx) or a byte from 0xF8 up falls to the else and fails.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string fails.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // C0 80 decodes to 0 with two bytes, which one byte could encode, so it is overlong and
        // refused.
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view v(value);
    if (!is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace zevatest
