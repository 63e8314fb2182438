// The terminfo parameter language (parameterized strings of term(5)),
// numbers only: every stack value and parameter is a signed 32-bit integer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zevatest {

// Variables of an expansion: %PA..%PZ / %gA..%gZ (static) and
// %Pa..%Pz / %ga..%gz (dynamic). All start at 0. A caller that passes the
// same record to several expansions shares the values between them.
struct Variables {
    std::int32_t static_vars[26] = {};
    std::int32_t dynamic_vars[26] = {};
};

enum class FormatOp { DecimalOp, OctalOp, HexLowerOp, HexUpperOp, StringOp };

// printf-style options of one number conversion (0 = no width/precision).
struct Flags {
    std::uint64_t width = 0;
    std::uint64_t precision = 0;
    bool alternate = false;
    bool left_justify = false;
    bool plus_sign = false;
    bool space_sign = false;
};

// The expanded bytes (ok) or the error message (!ok).
struct ParmResult {
    bool ok = true;
    std::string text;
};

// Expands `cap` with up to nine parameters (missing ones are 0, extra ones
// ignored). Errors end the expansion; variables stored before the error
// stay stored. An unfinished code at the end of `cap` is dropped.
//
// Beyond the classic messages, these inputs fail instead of producing an
// undefined value: "%/" or "%m" by zero ("division by zero in %/",
// "division by zero in %m"), -2147483648 divided by -1 ("overflow in %/",
// "overflow in %m"), "%p0" ("bad param number"), and conversions whose
// zero padding or space padding would exceed 65535 bytes ("format precision
// too large", "format width too large").
ParmResult expand(std::string_view cap, const std::vector<std::int32_t>& params, Variables& vars);

// Formats one number; StringOp is an error (there are no string values).
ParmResult format(std::int32_t val, FormatOp op, const Flags& flags);

}  // namespace zevatest
