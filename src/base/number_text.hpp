// Numbers as text. Every form is written with std::to_chars, never printf:
// the decimal point stays a point whatever C locale a test has set.
#pragma once

#include <string>

namespace zevatest {

// `v` in the shortest form that reads back the same, in exponent notation
// where that is shorter ("1e+21"); a value that is not finite is "0".
std::string number_text(double v);

// The shortest decimal text that reads back as the same double, never in
// exponent notation and without a fraction for integral values: 2.0 -> "2",
// 0.0015 -> "0.0015".
std::string fmt_f64(double v);

// `v` in fixed notation with `decimals` decimals, rounded to nearest from
// the double's exact value: (1.0 / 3, 3) -> "0.333". At most 80 decimals.
std::string fixed_text(double v, int decimals);

}  // namespace zevatest
