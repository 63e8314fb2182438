// The text of a benchmark measurement.
#include "model/bench_text.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace zevatest {

// f64 to u64 as a saturating cast: fraction dropped, negative and NaN give
// 0, values beyond the range the largest value.
std::uint64_t saturating_u64(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::string fmt_bench_samples(const BenchMeasurement& bs) {
    const Summary& s = bs.ns_iter_summary;
    const std::string median = fmt_thousands_sep(s.median, ',');
    std::string out;
    if (median.size() < 14) out.assign(14 - median.size(), ' ');
    out += median;
    out += " ns/iter (+/- ";
    out += fmt_thousands_sep(s.max - s.min, ',');
    out += ')';
    if (bs.mib_per_second != 0) {
        out += " = ";
        out += std::to_string(bs.mib_per_second);
        out += " MB/s";
    }
    return out;
}

std::string fmt_thousands_sep(double n, char sep) {
    std::string out;
    bool trailing = false;
    char buf[64];
    for (int pow : {9, 6, 3, 0}) {
        const double base = std::pow(10.0, pow);
        if (pow == 0) {
            std::snprintf(buf, sizeof buf, trailing ? "%06.2f" : "%.2f", n);
            out += buf;
            trailing = true;
        } else if (trailing || n / base >= 1.0) {
            const std::uint64_t group = saturating_u64(n) / static_cast<std::uint64_t>(base);
            std::snprintf(buf, sizeof buf, trailing ? "%03llu" : "%llu", static_cast<unsigned long long>(group));
            out += buf;
            out += sep;
            trailing = true;
        }
        n = std::fmod(n, base);
    }
    return out;
}

}  // namespace zevatest
