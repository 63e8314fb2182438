// Strict UTF-8 decoding: arguments, environment values, terminal names and
// entries, and the debug form of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace zevatest::utf8 {

// Decodes the scalar value starting at s[i] and its length, or nothing when
// the bytes there are not a well-formed UTF-8 sequence (overlong forms,
// surrogates and values above U+10FFFF are rejected).
inline std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return std::pair<char32_t, std::size_t>{b0, 1};
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - i < len) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return std::pair<char32_t, std::size_t>{cp, len};
}

inline bool valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto d = decode_at(s, i);
        if (!d) return false;
        i += d->second;
    }
    return true;
}

}  // namespace zevatest::utf8
