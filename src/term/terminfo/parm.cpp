/*
 * Expands terminfo parameterized capability strings into the bytes to send. expand walks the
 * string one byte at a time with a State machine, and plain bytes are copied. %-escapes push
 * parameters, literals and variables onto an int32 stack, combine them with binary_op, or pop them
 * through format for printf-like output. The untaken branch of a %? %t %e %; conditional is
 * skipped. Any error stops at once with ok false and the message in text, dropping the output
 * built so far. Variables set with %P live in the caller's Variables, so they outlive one
 * expansion when that object is reused.
 */
#include "term/terminfo/parm.hpp"

#include <array>
#include <cstdio>
#include <limits>
#include <optional>

namespace zevatest {

namespace {

// Padding beyond this many bytes (zero padding from a precision, space
// padding from a width) is refused rather than allocated.
constexpr std::uint64_t kMaxPadding = 65535;

// Each state says how the next byte is read: copied, as the letter after '%', as an escape's
// operand, as part of a literal or format spec, or as skipped text of a conditional.
enum class State {
    Copying,
    AfterPercent,
    StoreVariable,
    LoadVariable,
    PushParameter,
    CharLiteral,
    CharLiteralEnd,
    IntLiteral,
    FormatSpec,
    SkipToElse,
    SkipToElsePercent,
    SkipToEnd,
    SkipToEndPercent,
};

// The part of a %[flags][width][.precision] spec being read; it only moves forward.
enum class Phase { ReadingFlags, ReadingWidth, ReadingPrecision };

ParmResult parm_error(std::string message) { return ParmResult{false, std::move(message)}; }

// Only these five letters end a format spec. Any other letter returns nothing and is handled by
// the caller's other cases.
std::optional<FormatOp> conversion(char c) {
    switch (c) {
    case 'd': return FormatOp::DecimalOp;
    case 'o': return FormatOp::OctalOp;
    case 'x': return FormatOp::HexLowerOp;
    case 'X': return FormatOp::HexUpperOp;
    case 's': return FormatOp::StringOp;
    default: return std::nullopt;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text of a code point below 256, UTF-8 encoded.
std::string char_text(unsigned char b) {
    // Bytes of 0x80 and above become two UTF-8 bytes, e.g. 0xE9 gives 0xC3 0xA9, so the error
    // message stays valid text.
    if (b < 0x80) return std::string(1, static_cast<char>(b));
    std::string s;
    s += static_cast<char>(0xC0 | (b >> 6));
    s += static_cast<char>(0x80 | (b & 0x3F));
    return s;
}

// `digits` left-padded with zeros to at least `min_len` characters.
// `prefix`, then zeros until there are at least `min_len` digits, then the
// digits. Built by appending only: GCC 12 at -O3 misreads insertions at the
// front of a string as overlapping copies (-Wrestrict).
std::string zero_pad(std::string_view prefix, const std::string& digits, std::uint64_t min_len) {
    // For prefix "-", digits "42" and min_len 5 the result is "-00042". Digits already that long
    // get no zeros.
    std::string out(prefix);
    if (digits.size() < min_len) out.append(static_cast<std::size_t>(min_len - digits.size()), '0');
    out += digits;
    return out;
}

std::string in_base(std::uint32_t v, const char* fmt) {
    char buf[16];
    // 16 bytes hold any 32-bit value in octal (11 digits) or hex (8 digits) plus the terminator.
    std::snprintf(buf, sizeof buf, fmt, static_cast<unsigned>(v));
    return buf;
}

// Applies a binary operator; false with a message for an undefined result.
bool binary_op(char op, std::int32_t x, std::int32_t y, std::int32_t& out, std::string& error) {
    // Addition, subtraction and multiplication run on unsigned copies, so overflow wraps instead
    // of being undefined: 2147483647 + 1 gives -2147483648.
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    const auto wrap = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    switch (op) {
    case '+': out = wrap(ux + uy); return true;
    case '-': out = wrap(ux - uy); return true;
    case '*': out = wrap(ux * uy); return true;
    case '/':
    case 'm':
        if (y == 0) {
            error = op == '/' ? "division by zero in %/" : "division by zero in %m";
            return false;
        }
        // -2147483648 / -1 has no int32 result, so it is refused like a zero divisor.
        if (x == std::numeric_limits<std::int32_t>::min() && y == -1) {
            error = op == '/' ? "overflow in %/" : "overflow in %m";
            return false;
        }
        // Division truncates toward zero and the remainder takes the dividend's sign: -7 m 2 is
        // -1.
        out = op == '/' ? x / y : x % y;
        return true;
    case '&': out = x & y; return true;
    case '|': out = x | y; return true;
    case '^': out = x ^ y; return true;
    // Comparisons push 1 or 0.
    case '=': out = x == y; return true;
    case '<': out = x < y; return true;
    case '>': out = x > y; return true;
    // Logical and/or count only positive values as true, so -1 %A 1 gives 0.
    case 'A': out = x > 0 && y > 0; return true;
    case 'O': out = x > 0 || y > 0; return true;
    default: return false;
    }
}

// The set matches the cases of binary_op, which expand tests for first.
bool is_binary_op(char c) {
    switch (c) {
    case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
    case '=': case '<': case '>': case 'A': case 'O':
        return true;
    default:
        return false;
    }
}

}  // namespace

// Formats one number for a %d, %o, %x or %X spec. The precision is a minimum digit count, filled
// with zeros after any sign or prefix. The width is then a minimum total length, filled with
// spaces.
ParmResult format(std::int32_t val, FormatOp op, const Flags& flags) {
    const auto too_long = [](std::uint64_t target) { return target > kMaxPadding; };
    const std::uint64_t prec = flags.precision;
    std::string s;
    switch (op) {
    // The stack holds only numbers, so %s always fails here.
    case FormatOp::StringOp: return parm_error("non-number on stack with %s");
    case FormatOp::DecimalOp: {
        // Magnitude in 64 bits so that -2147483648 has one.
        const std::int64_t wide = val;
        const std::string digits = std::to_string(wide < 0 ? -wide : wide);
        // The sign, the length the digits are padded to and the length
        // checked against the limit: an explicit "+" counts in the
        // precision, the "-" of a plain "%d" does not.
        std::string_view sign;
        std::uint64_t width = prec;
        std::uint64_t checked = prec;
        if (flags.plus_sign) {
            sign = val < 0 ? "-" : "+";
            // With "+", as in %+.3d of 7, width 2 gives "+07".
            width = prec > 0 ? prec - 1 : 0;
        } else if (val < 0) {
            sign = "-";
            // Without "+", %.3d of -7 pads to 3 digits, giving "-007", and 4 is checked against
            // the limit.
            checked = prec + 1;
        } else if (flags.space_sign) {
            sign = " ";
        }
        if (too_long(checked)) return parm_error("format precision too large");
        s = zero_pad(sign, digits, width);
        break;
    }
    case FormatOp::OctalOp: {
        const std::string digits = in_base(static_cast<std::uint32_t>(val), "%o");
        // "%#o" puts a "0" in front, counted in the precision.
        const std::uint64_t width = flags.alternate && prec > 0 ? prec - 1 : prec;
        if (too_long(width)) return parm_error("format precision too large");
        // For example, %#.4o of 8: digits "10" are padded to 3 after the "0", giving "0010".
        s = zero_pad(flags.alternate ? "0" : "", digits, width);
        break;
    }
    case FormatOp::HexLowerOp:
    case FormatOp::HexUpperOp: {
        const bool upper = op == FormatOp::HexUpperOp;
        if (too_long(prec)) return parm_error("format precision too large");
        // The 0x or 0X prefix is added only for nonzero values and is not counted in the
        // precision: %#.4x of 255 gives "0x00ff".
        const std::string_view prefix = flags.alternate && val != 0 ? (upper ? "0X" : "0x") : "";
        s = zero_pad(prefix, in_base(static_cast<std::uint32_t>(val), upper ? "%X" : "%x"), prec);
        break;
    }
    }
    // Width pads the whole result, with spaces on the left or, with '-', on the right. %5d of 42
    // gives "   42" and %-5d gives "42   ". The limit is checked only when padding is needed.
    if (flags.width > s.size()) {
        if (flags.width > kMaxPadding) return parm_error("format width too large");
        const std::size_t pad = static_cast<std::size_t>(flags.width) - s.size();
        if (flags.left_justify)
            s.append(pad, ' ');
        else
            s.insert(0, pad, ' ');
    }
    return ParmResult{true, std::move(s)};
}

ParmResult expand(std::string_view cap, const std::vector<std::int32_t>& params, Variables& vars) {
    // Nine parameter slots serve %p1..%p9. Missing ones are 0 and extra ones are ignored. %i
    // changes this copy, not the caller's vector.
    std::array<std::int32_t, 9> mparams{};
    for (std::size_t i = 0; i < params.size() && i < mparams.size(); ++i) mparams[i] = params[i];

    std::string out;
    std::vector<std::int32_t> stack;
    State state = State::Copying;
    std::int32_t literal = 0;  // IntLiteral
    Flags flags;               // FormatSpec
    Phase phase = Phase::ReadingFlags;
    std::size_t depth = 0;  // SkipTo*

    const auto pop = [&stack](std::int32_t& v) {
        if (stack.empty()) return false;
        v = stack.back();
        stack.pop_back();
        return true;
    };
    // Pops the operand, formats it and appends only on success. The result is returned so the
    // caller can stop on an error.
    const auto convert = [&](FormatOp op, const Flags& f) -> ParmResult {
        std::int32_t v;
        if (!pop(v)) return parm_error("stack is empty");
        ParmResult r = format(v, op, f);
        if (r.ok) out += r.text;
        return r;
    };

    for (const char c : cap) {
        switch (state) {
        case State::Copying:
            if (c == '%')
                state = State::AfterPercent;
            else
                out += c;
            break;

        // State returns to Copying first, so a one-byte escape needs no further step unless its
        // case sets another state.
        case State::AfterPercent: {
            state = State::Copying;
            if (is_binary_op(c)) {
                // The top of the stack is the right operand: %p1%p2%- computes p1 - p2.
                if (stack.size() < 2) return parm_error("stack is empty");
                std::int32_t y = 0, x = 0, r = 0;
                pop(y);
                pop(x);
                std::string error;
                if (!binary_op(c, x, y, r, error)) return parm_error(std::move(error));
                stack.push_back(r);
                break;
            }
            // A bare %d, %o, %x, %X or %s uses default flags.
            if (auto op = conversion(c)) {
                ParmResult r = convert(*op, Flags{});
                if (!r.ok) return r;
                break;
            }
            switch (c) {
            case '%': out += '%'; break;
            case 'c': {
                std::int32_t v;
                if (!pop(v)) return parm_error("stack is empty");
                // A zero is written as the byte 0x80, not NUL. Other values give their low 8 bits,
                // e.g. 321 gives 'A'.
                out += v == 0 ? static_cast<char>(0x80) : static_cast<char>(static_cast<std::uint32_t>(v) & 0xFF);
                break;
            }
            case 'p': state = State::PushParameter; break;
            case 'P': state = State::StoreVariable; break;
            case 'g': state = State::LoadVariable; break;
            case '\'': state = State::CharLiteral; break;
            case '{':
                literal = 0;
                state = State::IntLiteral;
                break;
            // %l needs a string and the stack holds only numbers, so it always fails. The message
            // tells an empty stack apart.
            case 'l': return parm_error(stack.empty() ? "stack is empty" : "a non-str was used with %l");
            case '!':
                if (stack.empty()) return parm_error("stack is empty");
                // %! yields 1 for values at or below 0, in line with %A and %O.
                stack.back() = stack.back() <= 0 ? 1 : 0;
                break;
            case '~':
                if (stack.empty()) return parm_error("stack is empty");
                stack.back() = ~stack.back();
                break;
            case 'i':
                // %i adds one to the first two parameters, wrapping at the int32 limit. It affects
                // only later %p1 and %p2.
                mparams[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mparams[0]) + 1u);
                mparams[1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mparams[1]) + 1u);
                break;
            // ':' starts a spec whose flags may begin with '-' or '+', as in %:-5d; right after
            // '%' those would be operators. '#' and ' ' start a spec with that flag already set.
            case ':':
            case '#':
            case ' ':
                flags = Flags{};
                flags.alternate = c == '#';
                flags.space_sign = c == ' ';
                phase = Phase::ReadingFlags;
                state = State::FormatSpec;
                break;
            // %. starts a spec at the precision, as in %.3d.
            case '.':
                flags = Flags{};
                phase = Phase::ReadingPrecision;
                state = State::FormatSpec;
                break;
            // While executing, %? and %; are markers with no effect.
            case '?':
            case ';': break;
            // %t pops the condition. Nonzero runs the then-part; zero skips to the matching %e or
            // %;.
            case 't': {
                std::int32_t v;
                if (!pop(v)) return parm_error("stack is empty");
                if (v == 0) {
                    depth = 0;
                    state = State::SkipToElse;
                }
                break;
            }
            // Reaching %e while executing means the then-part ran, so the else-part is skipped up
            // to %;.
            case 'e':
                depth = 0;
                state = State::SkipToEnd;
                break;
            default:
                // A digit starts a spec with its width, as in %5d. Any other byte is an error.
                if (is_digit(c)) {
                    flags = Flags{};
                    flags.width = static_cast<std::uint64_t>(c - '0');
                    phase = Phase::ReadingWidth;
                    state = State::FormatSpec;
                    break;
                }
                return parm_error("unrecognized format option " + char_text(static_cast<unsigned char>(c)));
            }
            break;
        }

        case State::PushParameter:
            // Only %p1 to %p9 are accepted, and digit 1 maps to slot 0.
            if (c < '1' || c > '9') return parm_error("bad param number");
            stack.push_back(mparams[static_cast<std::size_t>(c - '1')]);
            state = State::Copying;
            break;

        case State::StoreVariable: {
            std::int32_t* slot = nullptr;
            // Upper-case names use static_vars and lower-case ones use dynamic_vars, both in the
            // caller's Variables.
            if (c >= 'A' && c <= 'Z') slot = &vars.static_vars[c - 'A'];
            if (c >= 'a' && c <= 'z') slot = &vars.dynamic_vars[c - 'a'];
            if (slot == nullptr) return parm_error("bad variable name in %P");
            if (!pop(*slot)) return parm_error("stack is empty");
            state = State::Copying;
            break;
        }

        case State::LoadVariable:
            if (c >= 'A' && c <= 'Z')
                stack.push_back(vars.static_vars[c - 'A']);
            else if (c >= 'a' && c <= 'z')
                stack.push_back(vars.dynamic_vars[c - 'a']);
            else
                return parm_error("bad variable name in %g");
            state = State::Copying;
            break;

        case State::CharLiteral:
            // The byte is pushed as unsigned: %'A' pushes 65, and bytes of 0x80 and above give
            // 128..255, not negatives.
            stack.push_back(static_cast<unsigned char>(c));
            state = State::CharLiteralEnd;
            break;

        case State::CharLiteralEnd:
            if (c != '\'') return parm_error("malformed character constant");
            state = State::Copying;
            break;

        case State::IntLiteral:
            // %{} pushes 0, since literal is reset at '{'.
            if (c == '}') {
                stack.push_back(literal);
                state = State::Copying;
            } else if (is_digit(c)) {
                std::int32_t next;
                // Each digit is checked for int32 overflow. With 214748364 so far, a following 8
                // would exceed 2147483647 and is refused.
                if (__builtin_mul_overflow(literal, 10, &next) || __builtin_add_overflow(next, c - '0', &next))
                    return parm_error("int constant too large");
                literal = next;
            } else {
                return parm_error("bad int constant");
            }
            break;

        case State::FormatSpec: {
            // The conversion letter ends the spec and formats the popped value with the flags read
            // so far.
            if (auto op = conversion(c)) {
                ParmResult r = convert(*op, flags);
                if (!r.ok) return r;
                state = State::Copying;
                break;
            }
            const bool reading_flags = phase == Phase::ReadingFlags;
            // Flags are only taken before the first digit or '.', as in %:-5d. After that, the
            // same bytes are invalid.
            if (reading_flags && c == '#') {
                flags.alternate = true;
            } else if (reading_flags && c == '-') {
                flags.left_justify = true;
            } else if (reading_flags && c == '+') {
                flags.plus_sign = true;
            } else if (reading_flags && c == ' ') {
                flags.space_sign = true;
            } else if (c == '.' && phase != Phase::ReadingPrecision) {
                // A second '.' is refused: in the precision phase this branch no longer matches,
                // so '.' reaches the error.
                phase = Phase::ReadingPrecision;
            } else if (is_digit(c)) {
                // In the flags phase the first digit starts the width. Later digits extend
                // whichever field the phase names.
                const auto d = static_cast<std::uint64_t>(c - '0');
                if (reading_flags) {
                    flags.width = d;
                    phase = Phase::ReadingWidth;
                } else {
                    const bool width = phase == Phase::ReadingWidth;
                    std::uint64_t& field = width ? flags.width : flags.precision;
                    const std::uint64_t next = field * 10 + d;  // wraps
                    if (next < field) return parm_error(width ? "format width overflow" : "format precision overflow");
                    field = next;
                }
            } else {
                return parm_error("invalid format specifier");
            }
            break;
        }

        case State::SkipToElse:
        case State::SkipToEnd:
            // In skipped text only '%' matters; the byte after it decides whether the skip ends.
            if (c == '%') state = state == State::SkipToElse ? State::SkipToElsePercent : State::SkipToEndPercent;
            break;

        case State::SkipToElsePercent:
        case State::SkipToEndPercent: {
            // A nested %? ... %; is skipped whole; at depth 0, %; ends the
            // conditional and, when skipping a then-part, %e starts the
            // else-part.
            const bool to_else = state == State::SkipToElsePercent;
            const State skipping = to_else ? State::SkipToElse : State::SkipToEnd;
            // For example, take %?%p1%t%?%p2%tx%;%ey%; with p1 zero. While the then-part is
            // skipped, the inner %? raises depth to 1 and its %; lowers it to 0. The outer %e then
            // resumes copying at y.
            if (c == ';') {
                if (depth == 0) {
                    state = State::Copying;
                } else {
                    --depth;
                    state = skipping;
                }
            } else if (to_else && c == 'e' && depth == 0) {
                state = State::Copying;
            } else {
                // Any other escape is skipped, including %e inside a nested conditional or while
                // skipping an else-part. Only %? changes depth.
                if (c == '?') ++depth;
                state = skipping;
            }
            break;
        }
        }
    }
    // Input that ends mid-escape or inside a skipped branch is not an error: the text built so far
    // is returned.
    return ParmResult{true, std::move(out)};
}

}  // namespace zevatest
