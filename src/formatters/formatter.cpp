// The text helpers shared by the formatters.
#include "formatters/formatter.hpp"

#include <charconv>
#include <system_error>

namespace zevatest {

// ---- text helpers ----------------------------------------------------------

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    auto cont = [&](std::size_t at, unsigned char lo, unsigned char hi) { return at < n && p[at] >= lo && p[at] <= hi; };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Length of the lead byte's sequence and the allowed range of its
        // second byte (which excludes overlong forms, surrogates and code
        // points above U+10FFFF).
        std::size_t width = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            width = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            width = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            width = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // The longest valid prefix of the sequence; an incomplete or broken
        // sequence is replaced as a whole by one U+FFFD.
        std::size_t len = 1;
        if (width != 0 && cont(i + 1, lo, hi)) {
            len = 2;
            while (len < width && cont(i + len, 0x80, 0xBF)) ++len;
        }
        if (len == width) {
            out.append(bytes.substr(i, len));
        } else {
            out += REPLACEMENT;
        }
        i += len;
    }
    return out;
}

void write_plain(OutputLocation& out, std::string_view text) {
    out.write_all(text);
    out.flush();
}

void write_pretty(OutputLocation& out, bool colored, std::string_view word, std::uint32_t color) {
    if (Terminal* t = out.term()) {
        if (colored) (void)t->fg(color);
        t->write_all(word);
        if (colored) (void)t->reset();
        t->flush();
    } else {
        out.write_all(word);
        out.flush();
    }
}

std::string fmt_f64(double v) {
    // Fixed notation of any finite double fits: at most 309 integral digits,
    // or "0." and up to about 330 fraction digits for subnormal values.
    char buf[800];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

}  // namespace zevatest
