// A small suite for baseline_verdicts.py: the four kernels, a table of
// argument rows, and `planted`, whose work doubles when
// BASELINE_VERDICTS_SLOW=planted (the regression the script plants).
#include "kernels.hpp"

#include <zevatest/args.hpp>
#include <zevatest/zevatest.hpp>

#include <cstdlib>
#include <numeric>
#include <string_view>
#include <vector>

ZEVA_BENCH("lz_decode", b) {
    kernels::Lz lz;
    b.bytes = lz.out_size;
    b.iter([&] { return lz.decode(); });
}

ZEVA_BENCH("parse_ints", b) {
    const kernels::Parser p;
    b.bytes = p.text.size();
    b.iter([&] { return p.parse(); });
}

ZEVA_BENCH("mix", b) {
    b.iter([state = std::uint64_t{1}]() mutable { return kernels::mix(state); });
}

ZEVA_BENCH("allocate", b) {
    b.iter([] { return kernels::allocate(); });
}

namespace {
// Two rows of width one, so "sum" runs two cases, with args[0] of 256 and 16384.
constexpr auto kSizes = zevatest::arg_values(256, 16384);

// XORs `rounds` successive mix outputs from a fixed seed, so the work grows linearly with rounds.
std::uint64_t rounds_of_mix(std::uint64_t rounds) {
    std::uint64_t state = 7, x = 0;
    for (std::uint64_t i = 0; i < rounds; ++i) x ^= kernels::mix(state);
    return x;
}
}  // namespace

ZEVA_BENCH_CASES("sum", kSizes, args, b) {
    // v holds 1..N; with 256 rows, b.bytes is 1024. The uint64_t start value makes accumulate add
    // in 64 bits.
    std::vector<std::uint32_t> v(static_cast<std::size_t>(args[0]));
    std::iota(v.begin(), v.end(), 1u);
    b.bytes = v.size() * sizeof(std::uint32_t);
    b.iter([&] { return std::accumulate(v.begin(), v.end(), std::uint64_t{0}); });
}

ZEVA_BENCH("planted", b) {
    const char* slow = std::getenv("BASELINE_VERDICTS_SLOW");
    // The variable is read once at setup, not per iteration; only the exact text "planted" doubles
    // the rounds from 2000 to 4000.
    const std::uint64_t rounds = slow != nullptr && std::string_view(slow) == "planted" ? 4000 : 2000;
    b.iter([&] { return rounds_of_mix(rounds); });
}
