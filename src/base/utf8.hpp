// UTF-8: one decoding core (decode_at) and the readings built on it.
//
//   valid          strict: arguments, environment values, terminal names;
//   lossy          each maximal ill-formed subpart becomes one U+FFFD
//                  (captured test output in reports);
//   prefix_within  a cut that never splits a well-formed sequence;
//   decode_at      directly, for callers that look at code points (the debug
//                  form of text, option names, help-text white space,
//                  characters XML does not allow).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zevatest::utf8 {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;
inline constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD encoded

// One step of decoding. `len` is at least 1 (for a non-empty rest), so a
// loop over `len` always advances.
struct Decoded {
    char32_t cp;   // the scalar value, or REPLACEMENT_CHAR when !ok
    std::size_t len;  // bytes taken: the sequence, or its maximal ill-formed subpart
    bool ok;       // a well-formed sequence
};

// Decodes the character starting at s[i] (i < s.size()). A well-formed
// sequence excludes overlong forms, surrogates and values above U+10FFFF.
// When the bytes there are not well-formed, `len` covers the maximal subpart:
// the lead byte and the continuation bytes that could still have completed
// it (Unicode's "U+FFFD substitution of maximal subparts").
inline Decoded decode_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1, true};
    // The sequence length and the allowed range of the second byte, which
    // rules out overlong forms, surrogates and values above U+10FFFF.
    std::size_t width = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        width = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        width = 3, cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        width = 4, cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {REPLACEMENT_CHAR, 1, false};
    }
    std::size_t len = 1;
    while (len < width && i + len < s.size()) {
        const unsigned char b = byte(i + len);
        if (len == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
        cp = (cp << 6) | (b & 0x3F);
        ++len;
    }
    if (len < width) return {REPLACEMENT_CHAR, len, false};
    return {cp, len, true};
}

// True when the whole text is well-formed UTF-8.
inline bool valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        if (!d.ok) return false;
        i += d.len;
    }
    return true;
}

// The text with each maximal ill-formed subpart replaced by one U+FFFD.
std::string lossy(std::string_view bytes);

// The length of the longest prefix of at most `max` bytes that ends on a
// character boundary (after a whole sequence or a whole ill-formed subpart).
std::size_t prefix_within(std::string_view s, std::size_t max);

}  // namespace zevatest::utf8
