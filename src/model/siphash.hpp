// SipHash with configurable round counts and keys, fed incrementally.
// The shuffle uses SipHash-1-3 with zero keys; the round counts are
// parameters so the core can be checked against the SipHash-2-4 reference
// vectors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevatest {

class SipHasher {
public:
    SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1);

    void write(const void* data, std::size_t len);
    void write_u8(std::uint8_t b) { write(&b, 1); }
    // Eight bytes, least significant first.
    void write_u64_le(std::uint64_t v);
    // The hash of everything written so far; the hasher is left unchanged.
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);

    unsigned c_rounds_, d_rounds_;
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;      // pending bytes, little-endian
    std::size_t ntail_ = 0;       // number of pending bytes (0..7)
    std::uint64_t length_ = 0;    // total bytes written
};

// One-shot SipHash of a byte sequence.
std::uint64_t siphash(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1, const void* data,
                      std::size_t len);

}  // namespace zevatest
