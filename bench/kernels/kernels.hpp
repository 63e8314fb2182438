// Kernels measured by both runners (zeva_kernels.cpp, gbench_kernels.cpp):
// each is set up once and then called once per iteration. decode, parse and
// allocate are compiled once (kernels.cpp) into a library both programs
// link, so that both time the same machine code at the same alignment (a
// branchy loop inlined into each runner's own function reads up to 20 %
// apart between two placements of identical instructions); mix is inlined,
// to show the runner's own loop around a nanosecond-scale body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

namespace kernels {

// A decompression-like, memory-bound loop: an LZ77-style stream of literal
// runs and back-references expanded into a 4 MiB output.
struct Lz {
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> out;
    std::size_t out_size = 4u << 20;

    Lz() {
        std::uint64_t x = 0x1234567;
        const auto next = [&] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        std::size_t produced = 0;
        while (produced < out_size) {
            // A literal run of 1..16 bytes, then a copy of 4..64 bytes from up
            // to 64 KiB back (or from the start while less exists).
            const std::size_t lit = 1 + next() % 16;
            stream.push_back(0);
            stream.push_back(static_cast<std::uint8_t>(lit));
            for (std::size_t i = 0; i < lit; ++i) stream.push_back(static_cast<std::uint8_t>(next()));
            produced += lit;
            const std::size_t len = 4 + next() % 61;
            const std::size_t dist = 1 + next() % std::min<std::size_t>(produced, 65536);
            stream.push_back(1);
            stream.push_back(static_cast<std::uint8_t>(len));
            stream.push_back(static_cast<std::uint8_t>(dist & 0xFF));
            stream.push_back(static_cast<std::uint8_t>(dist >> 8));
            produced += len;
        }
        out_size = produced;
        out.resize(out_size + 64);
    }

    std::size_t decode();
};

// A branchy parser: comma- and newline-separated signed integers of 1 to 9
// digits, some with spaces, summed.
struct Parser {
    std::string text;
    Parser() {
        std::uint64_t x = 99;
        for (int i = 0; i < 4096; ++i) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            if ((x >> 60) % 3 == 0) text += ' ';
            if ((x >> 50) & 1) text += '-';
            text += std::to_string((x >> 20) % (1ull << ((x >> 40) % 30 + 1)));
            text += ((x >> 33) % 8 == 0) ? '\n' : ',';
        }
    }
    std::int64_t parse() const;
};

// A nanosecond-scale arithmetic kernel: one splitmix64 step.
inline std::uint64_t mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// An allocation-heavy kernel: a small map of strings built and dropped.
std::size_t allocate();

}  // namespace kernels
