/*
 * Two readings built on decode_at, each stepping by the decoded length so every byte is consumed
 * exactly once.
 */
#include "base/utf8.hpp"

namespace zevatest::utf8 {

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Decoded d = decode_at(bytes, i);
        if (d.ok) {
            out.append(bytes.substr(i, d.len));
        } else {
            out.append(REPLACEMENT);
        }
        i += d.len;
    }
    return out;
}

std::size_t prefix_within(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s.size();
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t len = decode_at(s, i).len;
        // A sequence that would cross `max` is left out whole: 'a' then a two-byte character, with
        // max 2, gives 1.
        if (i + len > max) break;
        i += len;
    }
    return i;
}

}  // namespace zevatest::utf8
