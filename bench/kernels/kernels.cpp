// The kernels that both runners call out of line (see kernels.hpp).
#include "kernels.hpp"

#include <cstring>
#include <map>

namespace kernels {

// Reads two record kinds: tag 0, a count byte, then that many literal bytes; any other tag, a
// length byte and a two-byte little-endian distance back into the output. It returns the bytes
// written. out holds 64 spare bytes past out_size.
std::size_t Lz::decode() {
    const std::uint8_t* p = stream.data();
    const std::uint8_t* end = p + stream.size();
    std::uint8_t* o = out.data();
    while (p < end) {
        if (p[0] == 0) {
            const std::size_t lit = p[1];
            std::memcpy(o, p + 2, lit);
            o += lit;
            p += 2 + lit;
        } else {
            const std::size_t len = p[1];
            const std::size_t dist = static_cast<std::size_t>(p[2]) | (static_cast<std::size_t>(p[3]) << 8);
            // Two bytes cannot hold 65536, so a zero distance stands for it; bytes 0x10, 0x01 give
            // 272.
            const std::uint8_t* from = o - (dist == 0 ? 65536 : dist);
            for (std::size_t i = 0; i < len; ++i) o[i] = from[i];  // may overlap: byte by byte
            o += len;
            p += 4;
        }
    }
    return static_cast<std::size_t>(o - out.data());
}

// Digits accumulate in v, and a '-' anywhere in a field makes it negative; spaces are skipped. A
// comma or newline adds the field only if it had a digit. "-12,3\n" gives -9. A field with no
// separator after it is not added.
std::int64_t Parser::parse() const {
    std::int64_t sum = 0, v = 0;
    bool neg = false, in = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            in = true;
        } else if (c == '-') {
            neg = true;
        } else if (c == ',' || c == '\n') {
            if (in) sum += neg ? -v : v;
            v = 0;
            neg = in = false;
        }
    }
    return sum;
}

std::size_t allocate() {
    std::map<int, std::string> m;
    // 7 and 64 share no factor, so the keys i*7%64 are all distinct and the map ends with 64
    // entries.
    for (int i = 0; i < 64; ++i) m.emplace(i * 7 % 64, std::string(24 + i % 8, 'x'));
    return m.size();
}

}  // namespace kernels
