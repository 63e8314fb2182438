// Expansion of parameterized terminfo strings.
#include "term/terminfo/parm.hpp"

#include "terminfo_test_support.hpp"

#include <gtest/gtest.h>

using namespace zevatest;

namespace {

using terminfo_test::show;

// One expansion row holds the terminfo string, its integer parameters, whether expansion should
// succeed, and the expected output or error text.
struct Case {
    std::string cap;
    std::vector<std::int32_t> params;
    bool ok;
    std::string text;  // output, or the error message
};

// Each row gets a fresh Variables, so a value stored with %P in one row cannot show up in a later
// row's %g.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        Variables vars;
        const ParmResult r = expand(c.cap, c.params, vars);
        EXPECT_EQ(r.ok, c.ok) << show(c.cap) << " gave " << show(r.text);
        EXPECT_EQ(r.text, c.text) << show(c.cap);
    }
}

// out and err only set the ok field, which keeps the rows short.
Case out(std::string cap, std::vector<std::int32_t> params, std::string text) {
    return {std::move(cap), std::move(params), true, std::move(text)};
}
Case err(std::string cap, std::vector<std::int32_t> params, std::string message) {
    return {std::move(cap), std::move(params), false, std::move(message)};
}

}  // namespace

// Missing parameters read as 0, so "\x1b[3%p1%dm" with none gives 30m. Only %p1 to %p9 exist, so a
// tenth parameter is ignored. %c keeps the low byte (321 gives 0x41), with 0 as its own case. %i
// adds one to the first two parameters with 32-bit wraparound, so 2147483647 becomes -2147483648.
TEST(ParmExpand, LiteralsParametersAndCharacters) {
    // %PA and %gA use the static set, %Pz and %gz the dynamic one, and an unset variable reads as
    // 0: 7*9 is 63, and 0+0 is 0.
    run_cases({
        out("", {}, ""),
        out("plain \x1b[m text", {1, 2}, "plain \x1b[m text"),
        out("\x1b[3%p1%dm", {4}, "\x1b[34m"),
        out("\x1b[3%p1%dm", {}, "\x1b[30m"),
        out("%p1%d%p2%d%p3%d%p4%d%p5%d%p6%d%p7%d%p8%d%p9%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "123456789"),
        out("%p9%d", {1}, "0"),
        out("%%", {}, "%"),
        out("100%", {}, "100"),  // a trailing lone percent is dropped
        out("%p1%c", {0}, "\x80"),
        out("%p1%c", {321}, "\x41"),
        out("%p1%c", {-1}, "\xFF"),
        out("%'a'%d", {}, "97"),
        out("%'\xff'%d", {}, "255"),
        out("%'%'%c", {}, "%"),
        out("%{0}%d%{2147483647}%d", {}, "02147483647"),
        out("%i%p1%d%p2%d", {1, 2}, "23"),
        out("%i%p1%d", {2147483647}, "-2147483648"),
        out("%{7}%PA%{9}%Pz%gA%gz%*%d", {}, "63"),
        out("%p1%Pa%ga%d", {42}, "42"),
        out("%ga%gZ%+%d", {}, "0"),
        out("%{1", {}, ""),    // unfinished constant at the end: dropped
        out("ab%p", {}, "ab"),  // unfinished code at the end: dropped
    });
}

// Arithmetic wraps at 32 bits: 2147483647+1 is -2147483648, and 65536*65536 is 0. %/ truncates
// toward zero (-7/2 is -3), and %m takes the dividend's sign (-7 m 2 is -1, 7 m -2 is 1).
// Comparisons push 1 or 0 with the lower stack entry on the left, so p1=1 and p2=2 make %< give 1,
// and 0 when swapped.
TEST(ParmExpand, ArithmeticComparisonsAndLogic) {
    run_cases({
        out("%p1%p2%+%d", {3, 4}, "7"),
        out("%p1%p2%+%d", {5}, "5"),
        out("%p1%p2%-%d", {3, 10}, "-7"),
        out("%p1%p2%*%d", {-6, 7}, "-42"),
        out("%p1%p2%/%d", {-7, 2}, "-3"),
        out("%p1%p2%m%d", {-7, 2}, "-1"),
        out("%p1%p2%m%d", {7, -2}, "1"),
        out("%p1%p2%+%d", {2147483647, 1}, "-2147483648"),
        out("%p1%p2%*%d", {65536, 65536}, "0"),
        out("%p1%p2%-%d", {-2147483647 - 1, 1}, "2147483647"),
        out("%p1%p2%&%d", {12, 10}, "8"),
        out("%p1%p2%|%d", {12, 10}, "14"),
        out("%p1%p2%^%d", {12, 10}, "6"),
        out("%p1%~%d", {0}, "-1"),
        out("%p1%!%d", {-3}, "1"),
        out("%p1%!%d", {0}, "1"),
        out("%p1%!%d", {5}, "0"),
        out("%p1%p2%=%d%p2%p1%=%d", {3, 3}, "11"),
        out("%p1%p2%<%d%p2%p1%<%d", {1, 2}, "10"),
        out("%p1%p2%>%d%p2%p1%>%d", {1, 2}, "01"),
        out("%p1%p2%A%d", {1, 1}, "1"),
        out("%p1%p2%A%d", {1, -1}, "0"),
        out("%p1%p2%O%d", {-1, 2}, "1"),
        out("%p1%p2%O%d", {0, -2}, "0"),
        // x is the lower value on the stack, y the top.
        out("%{10}%{3}%-%d", {}, "7"),
    });
}

// A test is true for any non-zero value, and a missing %e branch prints nothing. An open %? at the
// end or a stray %; gives no output and no error.
TEST(ParmExpand, Conditionals) {
    // Prints Y when p1 is non-zero and N otherwise.
    const std::string ite = "%?%p1%tY%eN%;";
    // There are two levels: p1 chooses square or curly brackets, p2 chooses the letter inside, and
    // the "!" after the outer %; is always printed.
    const std::string nested = "%?%p1%t[%?%p2%tA%eB%;]%e{%?%p2%tC%eD%;}%;!";
    // %e followed by a new test and %t works as else-if: 1 gives one, 2 gives two, and anything
    // else gives other.
    const std::string chain = "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;";
    run_cases({
        out(ite, {1}, "Y"),
        out(ite, {0}, "N"),
        out(ite, {-1}, "Y"),  // any non-zero value
        out("%?%p1%tY%;Z", {0}, "Z"),
        out(nested, {1, 1}, "[A]!"),
        out(nested, {1, 0}, "[B]!"),
        out(nested, {0, 1}, "{C}!"),
        out(nested, {0, 0}, "{D}!"),
        out(chain, {1}, "one"),
        out(chain, {2}, "two"),
        out(chain, {3}, "other"),
        // Skipped parts are not interpreted: their errors never happen.
        out("%?%{0}%t%z%l%p0%;ok", {}, "ok"),
        out("%?%{1}%tok%e%z%;", {}, "ok"),
        // A conditional nested in a skipped else-part is skipped whole.
        out("%?%{1}%tA%e%?%{1}%tB%eC%;D%;E", {}, "AE"),
        out("%?%p1%tA", {0}, ""),  // open conditional at the end
        out("%;%?", {}, ""),
    });
}

// Flags sit between % and the width, and a `:` may come before them, as in "%:#8x" and "%:-5d"; a
// leading 0 is a width digit, not a flag. Octal and hex show negatives as unsigned 32-bit values,
// so -1 in %x is ffffffff. The # prefix is added for 31 in hex but not for 0.
TEST(ParmExpand, FormatsAndFlags) {
    run_cases({
        out("%p1%:-5d|", {42}, "42   |"),
        out("%p1%5d", {42}, "   42"),
        out("%p1%.3d", {-5}, "-005"),
        out("%p1%.3d", {5}, "005"),
        out("%p1%:+.3d", {5}, "+05"),
        out("%p1%:+d", {5}, "+5"),
        out("%p1%:+d", {-5}, "-5"),
        out("%p1% d", {5}, " 5"),
        out("%p1% .3d", {5}, " 005"),
        out("%p1% d", {-5}, "-5"),
        out("%p1%:-+6d|", {7}, "+7    |"),
        out("%p1%d", {-2147483647 - 1}, "-2147483648"),
        out("%p1%.12d", {-2147483647 - 1}, "-002147483648"),
        out("%p1%02d", {5}, " 5"),  // "0" is a width digit, not a flag
        out("%p1%o", {8}, "10"),
        out("%p1%#o", {0}, "00"),
        out("%p1%#o", {15}, "017"),
        out("%p1%#.4o", {15}, "0017"),
        out("%p1%o", {-1}, "37777777777"),
        out("%p1%x", {-1}, "ffffffff"),
        out("%p1%X", {255}, "FF"),
        out("%p1%#x", {31}, "0x1f"),
        out("%p1%#x", {0}, "0"),
        out("%p1%#X", {31}, "0X1F"),
        out("%p1%#.4x", {31}, "0x001f"),
        out("%p1%:#8x|", {31}, "    0x1f|"),
        out("%p1%:-#8X|", {31}, "0X1F    |"),
        out("%p1%10.4d|", {-12}, "     -0012|"),
        out("%p1%.d", {3}, "3"),
        out("%p1%:.d", {3}, "3"),
    });
}

// Expansion stops at the first error, with ok false and the message in text, and the messages are
// compared word for word. A %P name is checked before the stack is popped. An int constant above
// 2147483647, or one with a sign or a non-digit, is refused. Flags after the width, or a second
// precision, are invalid.
TEST(ParmExpand, EveryErrorMessage) {
    run_cases({
        err("%l", {}, "stack is empty"),
        err("%p1%l", {}, "a non-str was used with %l"),
        err("%z", {}, "unrecognized format option z"),
        err("%\xe9", {}, "unrecognized format option \xc3\xa9"),
        err("%pa", {}, "bad param number"),
        err("%p0", {}, "bad param number"),
        err("%p1%P1", {}, "bad variable name in %P"),
        err("%P1", {}, "bad variable name in %P"),  // checked before the stack
        err("%PA", {}, "stack is empty"),
        err("%g1", {}, "bad variable name in %g"),
        err("%'ab", {}, "malformed character constant"),
        err("%{2147483648}", {}, "int constant too large"),
        err("%{99999999999}", {}, "int constant too large"),
        err("%{12a}", {}, "bad int constant"),
        err("%{-1}", {}, "bad int constant"),
        err("%p1%99999999999999999999d", {1}, "format width overflow"),
        err("%p1%.99999999999999999999d", {1}, "format precision overflow"),
        err("%p1%:z", {}, "invalid format specifier"),
        err("%p1%5#d", {}, "invalid format specifier"),  // flags only before the width
        err("%p1%.3.d", {}, "invalid format specifier"),
        err("%p1%.3-d", {}, "invalid format specifier"),
        err("%p1%s", {}, "non-number on stack with %s"),
        err("%p1%:-10s", {}, "non-number on stack with %s"),
        err("%s", {}, "stack is empty"),
        err("%d", {}, "stack is empty"),
        err("%:5d", {}, "stack is empty"),
        err("%c", {}, "stack is empty"),
        err("%t", {}, "stack is empty"),
        err("%!", {}, "stack is empty"),
        err("%~", {}, "stack is empty"),
        err("%+", {}, "stack is empty"),
        err("%p1%*", {}, "stack is empty"),
        err("%p1%=", {}, "stack is empty"),
        err("abc%p1%l", {}, "a non-str was used with %l"),  // output so far is discarded
    });
}

// The padding limit counts the sign. "%.65534d" of -1 is "-", 65533 zeros and "1", 65535 bytes in
// all, while precision 65535 for -1 would need 65536 bytes and fails. Dividing -2147483648 by -1
// has no 32-bit result, so %/ and %m report overflow, while dividing it by 1 succeeds.
TEST(ParmExpand, UndefinedArithmeticAndHugePaddingFail) {
    run_cases({
        err("%p1%{0}%/%d", {5}, "division by zero in %/"),
        err("%p1%{0}%m%d", {5}, "division by zero in %m"),
        err("%p1%p2%/%d", {-2147483647 - 1, -1}, "overflow in %/"),
        err("%p1%p2%m%d", {-2147483647 - 1, -1}, "overflow in %m"),
        out("%p1%p2%/%d", {-2147483647 - 1, 1}, "-2147483648"),
        // Zero padding up to 65535 bytes is produced, beyond it refused.
        out("%p1%.65535d", {1}, std::string(65534, '0') + "1"),
        err("%p1%.65536d", {1}, "format precision too large"),
        out("%p1%.65534d", {-1}, "-" + std::string(65533, '0') + "1"),
        err("%p1%.65535d", {-1}, "format precision too large"),
        err("%p1%:+.65536d", {1}, "format precision too large"),
        err("%p1% .65536d", {1}, "format precision too large"),
        err("%p1%.4294967296x", {1}, "format precision too large"),
        err("%p1%.99999999999o", {1}, "format precision too large"),
        out("%p1%65535d", {1}, std::string(65534, ' ') + "1"),
        err("%p1%65536d", {1}, "format width too large"),
        err("%p1%18446744073709551615d", {1}, "format width too large"),
    });
}

// Variables outlive a single expand call: what %P stores is visible to %g in later calls on the
// same object.
TEST(ParmExpand, VariablesPersistInTheCallersRecordEvenAfterAnError) {
    Variables vars;
    const std::vector<std::int32_t> params = {5, 6};
    EXPECT_TRUE(expand("%p1%PQ%p2%Pq", params, vars).ok);
    // Static variables are indexed by letter minus 'A', dynamic ones by letter minus 'a'.
    EXPECT_EQ(vars.static_vars['Q' - 'A'], 5);
    EXPECT_EQ(vars.dynamic_vars['q' - 'a'], 6);
    // 5 from static Q plus 6 from dynamic q gives 11.
    const ParmResult r = expand("%gQ%gq%+%d", {}, vars);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "11");

    // %Pb runs before %z fails, and its store is kept.
    const ParmResult failed = expand("%{3}%Pb%z", {}, vars);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(vars.dynamic_vars['b' - 'a'], 3);

    // %i works on the expansion's own copy of the parameters.
    EXPECT_EQ(expand("%i%p1%d", params, vars).text, "6");
    // %i turned 5 into 6 in the output but left the caller's vector as it was.
    EXPECT_EQ(params, (std::vector<std::int32_t>{5, 6}));
}

// format applies one conversion with the given Flags, and default Flags give plain output.
TEST(ParmFormat, DirectCalls) {
    Flags f;
    EXPECT_EQ(format(-3, FormatOp::DecimalOp, f).text, "-3");
    EXPECT_FALSE(format(1, FormatOp::StringOp, f).ok);
    EXPECT_EQ(format(1, FormatOp::StringOp, f).text, "non-number on stack with %s");
    f.width = 6;
    f.left_justify = true;
    f.alternate = true;
    f.precision = 3;
    // Precision 3 pads 9 in octal, "11", to "011". That already starts with 0, so # adds nothing,
    // and left justification pads it with spaces to width 6.
    EXPECT_EQ(format(9, FormatOp::OctalOp, f).text, "011   ");
    // -1 is shown as an unsigned 32-bit value with 0X in front. At 10 characters it is wider than
    // 6, so no padding is added.
    EXPECT_EQ(format(-1, FormatOp::HexUpperOp, f).text, "0XFFFFFFFF");
}
