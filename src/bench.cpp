// Placeholder until benchmarks land.
#include "bench.hpp"

#include <stdexcept>

namespace zevatest {
std::string fmt_bench_samples(const BenchMeasurement&) { throw std::logic_error("not implemented"); }
std::string fmt_thousands_sep(double, char) { throw std::logic_error("not implemented"); }
}  // namespace zevatest
