// The text of a benchmark measurement.
#include "model/bench_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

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
    if (bs.mb_per_second != 0) {
        out += " = ";
        out += std::to_string(bs.mb_per_second);
        out += " MB/s";
    }
    return out;
}

namespace {

// `text` left-padded with zeros to `width` characters (after a sign).
void append_zero_padded(std::string& out, std::string_view text, std::size_t width) {
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
        if (width > 0) --width;
    }
    if (text.size() < width) out.append(width - text.size(), '0');
    out += text;
}

}  // namespace

// Written with to_chars, not printf: the decimal point stays a point
// whatever C locale a test has set.
std::string fmt_thousands_sep(double n, char sep) {
    std::string out;
    bool trailing = false;
    // Fixed notation of the largest double with two decimals fits.
    char buf[400];
    for (int pow : {9, 6, 3, 0}) {
        const double base = std::pow(10.0, pow);
        if (pow == 0) {
            const auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, 2);
            append_zero_padded(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), trailing ? 6 : 0);
            trailing = true;
        } else if (trailing || n / base >= 1.0) {
            const std::uint64_t group = saturating_u64(n) / static_cast<std::uint64_t>(base);
            const auto r = std::to_chars(buf, buf + sizeof buf, group);
            append_zero_padded(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), trailing ? 3 : 0);
            out += sep;
            trailing = true;
        }
        n = std::fmod(n, base);
    }
    return out;
}

}  // namespace zevatest
