// The kernels under Google Benchmark.
#include "kernels.hpp"

#include <benchmark/benchmark.h>

// Output bytes per iteration are lz.out_size, the length the constructor settled on (at least 4
// MiB), so the reported rate counts decoded bytes, not stream bytes.
static void lz_decode(benchmark::State& state) {
    kernels::Lz lz;
    for (auto _ : state) benchmark::DoNotOptimize(lz.decode());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lz.out_size));
}
BENCHMARK(lz_decode);

static void parse_ints(benchmark::State& state) {
    const kernels::Parser p;
    for (auto _ : state) benchmark::DoNotOptimize(p.parse());
    // The rate counts input characters scanned.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.text.size()));
}
BENCHMARK(parse_ints);

static void mix(benchmark::State& state) {
    // s lives outside the loop, so each iteration advances one shared splitmix64 state.
    std::uint64_t s = 1;
    for (auto _ : state) benchmark::DoNotOptimize(kernels::mix(s));
}
BENCHMARK(mix);

static void allocate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kernels::allocate());
}
BENCHMARK(allocate);

BENCHMARK_MAIN();
