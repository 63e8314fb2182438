// The text of a benchmark measurement, as the formatters and the log file
// write it.
#pragma once

#include "model/test_result.hpp"

#include <cstdint>
#include <string>

namespace zevatest {

// "<median> ns/iter (+/- <max - min>)", the median right-aligned to 14
// columns, with " = <n> MB/s" when a throughput was measured.
std::string fmt_bench_samples(const BenchMeasurement& bs);
// `n` with two decimals and its integral digits grouped by three with `sep`.
std::string fmt_thousands_sep(double n, char sep);

// f64 to u64 as a saturating cast: fraction dropped, negative and NaN give
// 0, values beyond the range the largest value.
std::uint64_t saturating_u64(double x);

}  // namespace zevatest
