// The writers behind zevatest::detail::Out: how the built-in kinds of value
// look in a failure message.
#include "base/utf8.hpp"

#include <zevatest/show.hpp>

#include <charconv>
#include <sstream>
#include <string>

namespace zevatest::detail {

namespace {

// Treats Out's opaque target as a std::string.
std::string& text(void* t) { return *static_cast<std::string*>(t); }

const char hex_digits[] = "0123456789abcdef";

// Digits are stored least significant first and then copied out in reverse. Zeros pad the result
// to min_digits: for example, 0xa with 2 digits gives "0a".
void append_hex(std::string& s, unsigned long v, int min_digits) {
    char buf[20];
    int n = 0;
    do {
        buf[n++] = hex_digits[v & 0xf];
        v >>= 4;
    } while (v != 0 || n < min_digits);
    while (n > 0) s += buf[--n];
}

// One byte of a quoted string or character, outside any multi-byte UTF-8
// sequence: non-printable bytes and bytes that start no valid sequence are
// escaped.
void append_escaped(std::string& s, unsigned char c, char quote) {
    // Named escapes come first. The quote character is escaped only when it is the one in use, and
    // other bytes below 0x20 or from 0x7f up become \xNN, e.g. 0xff gives "\xff".
    switch (c) {
    case '\n': s += "\\n"; return;
    case '\r': s += "\\r"; return;
    case '\t': s += "\\t"; return;
    case '\0': s += "\\0"; return;
    case '\\': s += "\\\\"; return;
    default: break;
    }
    if (c == static_cast<unsigned char>(quote)) {
        s += '\\';
        s += quote;
    } else if (c < 0x20 || c >= 0x7f) {
        s += "\\x";
        append_hex(s, c, 2);
    } else {
        s += static_cast<char>(c);
    }
}

template <class T>
void append_number(std::string& s, T v) {
    char buf[64];
    // to_chars writes the shortest form that reads back as the same value, with no locale
    // involved.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

}  // namespace

void Out::raw(const char* p, std::size_t n) { text(text_).append(p, n); }
void Out::raw(const char* z) { text(text_).append(z); }

// Well-formed multi-byte UTF-8 sequences are copied unchanged. Single bytes and malformed
// sequences go through append_escaped one byte at a time.
void Out::quoted(const char* p, std::size_t n) {
    std::string& s = text(text_);
    s += '"';
    const std::string_view bytes(p, n);
    for (std::size_t i = 0; i < n;) {
        const utf8::Decoded d = utf8::decode_at(bytes, i);
        if (d.ok && d.len > 1) {
            s.append(p + i, d.len);
        } else {
            for (std::size_t k = 0; k < d.len; ++k) append_escaped(s, static_cast<unsigned char>(p[i + k]), '"');
        }
        i += d.len;
    }
    s += '"';
}

void Out::character(char c) {
    std::string& s = text(text_);
    s += '\'';
    append_escaped(s, static_cast<unsigned char>(c), '\'');
    s += '\'';
}

// At least four hex digits, so 0x41 is written as "U+0041".
void Out::code_point(unsigned long cp) {
    std::string& s = text(text_);
    s += "U+";
    append_hex(s, cp, 4);
}

void Out::sint(long long v) { append_number(text(text_), v); }
void Out::uint(unsigned long long v) { append_number(text(text_), v); }
void Out::fp(float v) { append_number(text(text_), v); }
void Out::fp(double v) { append_number(text(text_), v); }
void Out::fp(long double v) { append_number(text(text_), v); }
void Out::boolean(bool v) { text(text_) += v ? "true" : "false"; }

// Null is written as "nullptr"; any other pointer as "0x" followed by unpadded hex.
void Out::pointer(const void* p) {
    std::string& s = text(text_);
    if (p == nullptr) {
        s += "nullptr";
        return;
    }
    s += "0x";
    append_hex(s, reinterpret_cast<unsigned long>(p), 1);
}

// Writes the size, then at most 64 bytes in hex: a 100-byte object shows 64 bytes followed by "
// ...".
void Out::bytes(const void* p, std::size_t n) {
    std::string& s = text(text_);
    append_number(s, n);
    s += "-byte object <";
    const auto* b = static_cast<const unsigned char*>(p);
    const std::size_t shown = n < 64 ? n : 64;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) s += ' ';
        append_hex(s, b[i], 2);
    }
    if (shown < n) s += " ...";
    s += '>';
}

// The object's own stream writer fills a fresh ostringstream, and its text is appended.
void Out::stream(void (*fn)(std::ostream&, const void*), const void* p) {
    std::ostringstream os;
    fn(os, p);
    text(text_) += std::move(os).str();
}

// The value's print function writes through an Out that wraps the target.
void show_into(void* t, Value v) {
    Out o(t);
    v.print(o, v.object);
}

}  // namespace zevatest::detail
