#include "base/number_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zevatest {

std::string number_text(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string fmt_f64(double v) {
    // Fixed notation of any finite double fits: at most 309 integral digits,
    // or "0." and up to about 330 fraction digits for subnormal values.
    char buf[800];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string fixed_text(double v, int decimals) {
    // 309 integral digits at the most, which leaves room for 80 decimals.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

}  // namespace zevatest
