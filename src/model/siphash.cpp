/*
 * SipHash core. The four-word state starts as the keys mixed with fixed constants. write packs
 * bytes into 8-byte little-endian words and compresses each full word with c_rounds rounds. finish
 * pads the last partial word with the length and runs d_rounds finalization rounds on a copy of
 * the state.
 */
#include "model/siphash.hpp"

namespace zevatest {

namespace {

// Called only with constant shifts from 13 to 32, which keeps 64 - b a valid shift.
inline std::uint64_t rotl(std::uint64_t x, unsigned b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

}  // namespace

SipHasher::SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1)
    : c_rounds_(c_rounds),
      d_rounds_(d_rounds),
      v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher::compress(std::uint64_t m) {
    v3_ ^= m;
    for (unsigned i = 0; i < c_rounds_; ++i) sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
}

void SipHasher::write(const void* data, std::size_t len) {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += len;
    for (std::size_t i = 0; i < len; ++i) {
        // Byte k of a word lands in bits 8k to 8k+7; writing 10 bytes compresses one full word and
        // leaves ntail_ at 2.
        tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * ntail_);
        if (++ntail_ == 8) {
            compress(tail_);
            tail_ = 0;
            ntail_ = 0;
        }
    }
}

void SipHasher::write_u64_le(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, sizeof b);
}

std::uint64_t SipHasher::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // Only the low byte of the total length survives the shift into the top byte, above the
    // pending bytes.
    const std::uint64_t b = (length_ << 56) | tail_;
    v3 ^= b;
    for (unsigned i = 0; i < c_rounds_; ++i) sip_round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (unsigned i = 0; i < d_rounds_; ++i) sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t len) {
    SipHasher h(c_rounds, d_rounds, k0, k1);
    h.write(data, len);
    return h.finish();
}

}  // namespace zevatest
