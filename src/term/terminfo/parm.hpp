// The terminfo parameter language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zevatest {

struct Variables {
    std::int32_t static_vars[26] = {};
    std::int32_t dynamic_vars[26] = {};
};

enum class FormatOp { DecimalOp, OctalOp, HexLowerOp, HexUpperOp, StringOp };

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

ParmResult expand(std::string_view cap, const std::vector<std::int32_t>& params, Variables& vars);
ParmResult format(std::int32_t val, FormatOp op, const Flags& flags);

}  // namespace zevatest
