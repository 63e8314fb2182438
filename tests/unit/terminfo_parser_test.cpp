// The compiled terminfo parser over entries built byte by byte.
#include "term/terminfo/parser/compiled.hpp"

#include "terminfo_test_support.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace zevatest;
using terminfo_test::EntryBuilder;

namespace {

// Passes the string's bytes with their explicit size, so entries holding NUL bytes reach the
// parser whole; the cast only reinterprets the pointer for parse_terminfo's unsigned-byte
// interface.
Result<TermInfo> parse(const std::string& bytes) {
    return parse_terminfo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Records a non-fatal failure with the parser's message and returns an empty TermInfo, so the test
// keeps running and its later expectations fail on empty maps instead of touching a missing value.
TermInfo parse_ok(const std::string& bytes) {
    auto r = parse(bytes);
    if (!r.ok()) ADD_FAILURE() << "parse failed: " << r.error().message;
    return r.ok() ? r.value() : TermInfo{};
}

// Returns the sentinel "<parsed>" on success, so callers can compare a result with an expected
// message through EXPECT_EQ, or check for any rejection with EXPECT_NE against the sentinel.
std::string parse_error(const std::string& bytes) {
    auto r = parse(bytes);
    if (r.ok()) return "<parsed>";
    return r.error().message;
}

}  // namespace

// Pins the name tables by index: boolean 43, number 38 and string 413 are the last entries, and
// the loops below walk exactly 44, 39 and 414 slots, the same limits the parser enforces in
// EveryRejectionMessage.
TEST(TerminfoNameTables, CountsEndsAndPlaceholderPositions) {
    EXPECT_STREQ(boolnames[0], "bw");
    EXPECT_STREQ(boolnames[4], "xenl");
    EXPECT_STREQ(boolnames[43], "OTxr");
    EXPECT_STREQ(numnames[0], "cols");
    EXPECT_STREQ(numnames[terminfo_test::kColors], "colors");
    EXPECT_STREQ(numnames[38], "OTkn");
    EXPECT_STREQ(stringnames[0], "cbt");
    EXPECT_STREQ(stringnames[413], "box1");
    EXPECT_STREQ(stringfnames[0], "back_tab");
    EXPECT_STREQ(stringfnames[413], "box_chars_1");
    EXPECT_STREQ(stringnames[terminfo_test::kSgr0], "sgr0");
    EXPECT_STREQ(stringnames[terminfo_test::kSgr], "sgr");
    EXPECT_STREQ(stringnames[terminfo_test::kOp], "op");
    EXPECT_STREQ(stringnames[302], "setf");
    EXPECT_STREQ(stringnames[terminfo_test::kSetaf], "setaf");
    EXPECT_STREQ(stringnames[terminfo_test::kSetab], "setab");
    EXPECT_STREQ(stringfnames[terminfo_test::kSetaf], "set_a_foreground");

    // Exactly these capabilities are keyed by their long name, in this order.
    std::vector<std::string> expected = {"bell", "clr_eol", "clr_eos", "key_dc", "key_dl", "key_eic", "key_eol",
                                         "key_eos", "key_f0", "key_f1", "key_f10"};
    // The runs are spliced between literals to follow table order, which puts key_f10 before
    // key_f2 through key_f9 and lab_f10 before lab_f2 through lab_f9.
    for (int i = 2; i <= 9; ++i) expected.push_back("key_f" + std::to_string(i));
    for (const char* n : {"key_ic", "key_il", "key_ll", "key_sf", "key_sr", "key_up", "lab_f0", "lab_f1", "lab_f10"})
        expected.push_back(n);
    for (int i = 2; i <= 9; ++i) expected.push_back("lab_f" + std::to_string(i));
    for (const char* n : {"meta_on", "newline", "prtr_on", "set_tab", "tab", "key_a1", "key_a3", "key_b2", "key_c1",
                          "key_c3", "ena_acs", "key_beg", "key_end", "key_sdc", "key_sdl", "key_sic"})
        expected.push_back(n);
    for (int i = 11; i <= 63; ++i) expected.push_back("key_f" + std::to_string(i));
    for (const char* n : {"clr_bol", "clear_margins", "set_left_margin", "set_right_margin", "label_format",
                          "set_clock", "hangup", "tone", "pulse"})
        expected.push_back(n);
    for (int i = 0; i <= 9; ++i) expected.push_back("user" + std::to_string(i));
    // 11 + 8 + 9 + 8 + 16 + 53 + 9 + 10 = 124 placeholder entries, checked before the comparison
    // so a miscounted list fails here.
    ASSERT_EQ(expected.size(), 124u);

    // A string whose short name is "_" is a placeholder and is keyed by its long name instead;
    // every other string uses its short name, so the set gets one key per slot and a size below
    // 414 means two slots collide.
    std::vector<std::string> placeholders;
    std::set<std::string> keys;
    for (std::size_t i = 0; i < 414; ++i) {
        ASSERT_NE(stringnames[i], nullptr);
        ASSERT_NE(stringfnames[i], nullptr);
        const bool ph = std::string(stringnames[i]) == "_";
        if (ph) placeholders.push_back(stringfnames[i]);
        keys.insert(ph ? stringfnames[i] : stringnames[i]);
    }
    EXPECT_EQ(placeholders, expected);
    EXPECT_EQ(keys.size(), 414u) << "two string capabilities share a key";
    for (std::size_t i = 0; i < 44; ++i) ASSERT_NE(boolnames[i], nullptr);
    for (std::size_t i = 0; i < 39; ++i) ASSERT_NE(numnames[i], nullptr);
}

TEST(TerminfoParser, LegacyEntryWithEverySection) {
    EntryBuilder e;
    // The names field is split on '|' with empty pieces kept: the trailing "||" yields the two
    // empty names expected below.
    e.names = "xterm|xterm terminal emulator||";
    e.bools = {1, 0, 2, 1};  // bw, am absent, xsb absent (2 is not "set"), xhp
    // The gap at index 1 is filled with 0xFFFF by number(), and index 2 is set to 0xFFFF
    // explicitly; neither appears in the map, while 0xFFFE for colors is kept as 65534.
    e.number(0, 80).number(2, 0xFFFF).number(terminfo_test::kColors, 0xFFFE);
    e.string(0, "\x1b[Z").string(1, "\x07").string(terminfo_test::kSetaf, "\x1b[3%p1%dm");
    e.offsets[2] = 0xFFFE;  // cr: cancelled, an empty value
    const TermInfo t = parse_ok(e.bytes());

    EXPECT_EQ(t.names, (std::vector<std::string>{"xterm", "xterm terminal emulator", "", ""}));
    // Only the byte value 1 marks a boolean as set; 0 and 2 both leave it out of the map.
    EXPECT_EQ(t.bools, (std::map<std::string, bool, std::less<>>{{"bw", true}, {"xhp", true}}));
    EXPECT_EQ(t.numbers, (std::map<std::string, std::uint32_t, std::less<>>{{"cols", 80}, {"colors", 65534}}));
    EXPECT_EQ(t.strings, (std::map<std::string, std::string, std::less<>>{
                             {"cbt", "\x1b[Z"}, {"bell", "\x07"}, {"cr", ""}, {"setaf", "\x1b[3%p1%dm"}}));
}

// Magic 01036 switches the numbers to 4 bytes: 0xFFFFFFFF stays as a real value, whereas 0xFFFF at
// index 1 and the fill for indexes 3 to 12 are still dropped as absent.
TEST(TerminfoParser, ExtendedEntryHas32BitNumbers) {
    EntryBuilder e;
    e.magic = 01036;
    e.number(0, 0xFFFFFFFFu).number(1, 0xFFFF).number(2, 0x10000).number(terminfo_test::kColors, 0x1000000);
    const TermInfo t = parse_ok(e.bytes());
    EXPECT_EQ(t.numbers, (std::map<std::string, std::uint32_t, std::less<>>{
                             {"cols", 4294967295u}, {"lines", 65536}, {"colors", 16777216}}));
}

TEST(TerminfoParser, SectionsAtTheirLimitsAndEmptySections) {
    EntryBuilder full;
    full.bools.assign(44, 1);
    full.numbers.assign(39, 7);
    for (std::size_t i = 0; i < 414; ++i) full.string(i, "s" + std::to_string(i));
    const TermInfo t = parse_ok(full.bytes());
    EXPECT_EQ(t.bools.size(), 44u);
    EXPECT_EQ(t.numbers.size(), 39u);
    EXPECT_EQ(t.strings.size(), 414u);
    // The sN value proves which slot fed each key: box1 is slot 413 and user9 is slot 296.
    EXPECT_EQ(t.strings.at("box1"), "s413");
    EXPECT_EQ(t.strings.at("user9"), "s296");

    // No strings: the declared table is not read at all.
    EntryBuilder none;
    // The builder writes no table bytes at all, so reading the declared 500 bytes would run off
    // the end; success shows a zero string count skips the table.
    none.table_size = 500;
    const TermInfo n = parse_ok(none.bytes());
    EXPECT_TRUE(n.strings.empty());
    EXPECT_TRUE(n.bools.empty());
    EXPECT_TRUE(n.numbers.empty());

    // Names size 1: one empty name.
    EntryBuilder empty_name;
    // An empty names string makes the builder declare a size of 1, just the NUL.
    empty_name.names = "";
    EXPECT_EQ(parse_ok(empty_name.bytes()).names, std::vector<std::string>{""});
}

TEST(TerminfoParser, PaddingByteBeforeNumbersOnlyAfterAnOddLength) {
    // Names size 3 (two bytes and the NUL), no booleans: one padding byte.
    EntryBuilder odd;
    odd.names = "ab";
    odd.number(0, 0x1234);
    // Explicit here because the same builder is reused below with the padding turned off.
    odd.padding = true;
    EXPECT_EQ(parse_ok(odd.bytes()).numbers.at("cols"), 0x1234u);
    odd.padding = false;  // the number is then read one byte early
    // Without the byte the numbers start on the padding position and every later section shifts by
    // one; only some rejection is required, not a particular message.
    EXPECT_NE(parse_error(odd.bytes()), "<parsed>");

    // Names size 4: no padding.
    EntryBuilder even;
    even.names = "abc";
    even.number(0, 0x1234);
    // The default would also be false, since 4 is even; set so the case reads plainly.
    even.padding = false;
    EXPECT_EQ(parse_ok(even.bytes()).numbers.at("cols"), 0x1234u);

    // The booleans count too: names size 4 plus 1 boolean is odd.
    EntryBuilder with_bool;
    with_bool.names = "abc";
    with_bool.bools = {1};
    with_bool.number(0, 0x4321);
    // 4 names bytes plus 1 boolean is 5, an odd sum, so padding is required.
    with_bool.padding = true;
    EXPECT_EQ(parse_ok(with_bool.bytes()).numbers.at("cols"), 0x4321u);
}

TEST(TerminfoParser, EveryRejectionMessage) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    std::vector<Case> cases;
    // Each case is serialised at once, so the builder and its lambda need not outlive the call.
    const auto add = [&](const char* what, const EntryBuilder& e, const std::string& msg) {
        cases.push_back({what, e.bytes(), msg});
    };
    // Every case starts from a valid entry with one string at setaf and changes a single field, so
    // only that field can cause the rejection.
    const auto edit = [](auto f) {
        EntryBuilder e;
        e.string(terminfo_test::kSetaf, "abc");
        f(e);
        return e;
    };

    // The found value is printed in octal: 0x031A is 794, which is 1432 in octal.
    add("magic 0x031A", edit([](EntryBuilder& e) { e.magic = 0x031A; }), "invalid magic number, found 1432");
    add("magic 0", edit([](EntryBuilder& e) { e.magic = 0; }), "invalid magic number, found 0");
    // A count of -1 is accepted by the general length check, but the names field then fails its
    // own at-least-1 check, with the same message as 0.
    add("names size -1", edit([](EntryBuilder& e) { e.names_size = -1; }),
        "incompatible file: names field must be at least 1 byte wide");
    add("names size 0", edit([](EntryBuilder& e) { e.names_size = 0; }),
        "incompatible file: names field must be at least 1 byte wide");
    add("names size -2", edit([](EntryBuilder& e) { e.names_size = -2; }),
        "incompatible file: length fields must be  >= -1");
    add("boolean count -2", edit([](EntryBuilder& e) { e.bool_count = -2; }),
        "incompatible file: length fields must be  >= -1");
    // -32768 is the lowest int16_t, showing the check is a signed comparison and not a
    // wrap-around.
    add("number count -32768", edit([](EntryBuilder& e) { e.num_count = -32768; }),
        "incompatible file: length fields must be  >= -1");
    add("string count -3", edit([](EntryBuilder& e) { e.string_count = -3; }),
        "incompatible file: length fields must be  >= -1");
    add("table size -5", edit([](EntryBuilder& e) { e.table_size = -5; }),
        "incompatible file: length fields must be  >= -1");
    // Each field is checked as it is read: a bad table size beats a bad
    // names size that is only checked after the header.
    add("names 0 and table -5", edit([](EntryBuilder& e) { e.names_size = 0, e.table_size = -5; }),
        "incompatible file: length fields must be  >= -1");
    // Each limit is one above the largest valid count: 44 booleans, 39 numbers and 414 string
    // offsets pass, 45, 40 and 415 fail.
    add("45 booleans", edit([](EntryBuilder& e) { e.bool_count = 45; }),
        "incompatible file: more booleans than expected");
    add("40 numbers", edit([](EntryBuilder& e) { e.num_count = 40; }), "incompatible file: more numbers than expected");
    add("415 strings", edit([](EntryBuilder& e) { e.string_count = 415; }),
        "incompatible file: more string offsets than expected");
    // With several counts over their limit, booleans are checked first.
    add("limits in order", edit([](EntryBuilder& e) { e.bool_count = 45, e.num_count = 40; }),
        "incompatible file: more booleans than expected");
    add("names not utf-8", edit([](EntryBuilder& e) { e.names = "ab\xff"; }), "input not utf-8");
    add("names truncated utf-8", edit([](EntryBuilder& e) { e.names = "ab\xc3"; }), "input not utf-8");
    // The declared size 3 cuts into "test|Test terminal", so the byte where the NUL should sit is
    // a letter.
    add("no names terminator", edit([](EntryBuilder& e) { e.names_size = 3; }),
        "incompatible file: missing null terminator for names section");
    // The table is "abc" plus its NUL, 4 bytes; offset 4 lies just past that NUL, where no further
    // bytes exist, while offset 5 is beyond the table itself.
    add("offset at table end", edit([](EntryBuilder& e) { e.offsets[terminfo_test::kSetaf] = 4; }),
        "invalid file: missing NUL in string_table");
    // Replacing the table keeps offset 0 but removes the NUL that ended "abc".
    add("string without NUL", edit([](EntryBuilder& e) { e.table = "abcd"; }),
        "invalid file: missing NUL in string_table");
    add("offset past table", edit([](EntryBuilder& e) { e.offsets[terminfo_test::kSetaf] = 5; }),
        "invalid file: string offset beyond string_table");
    // 0x8000 is the smallest offset with the high bit set, so it is compared as a plain offset far
    // beyond the 4-byte table.
    add("offset 0x8000", edit([](EntryBuilder& e) { e.offsets[terminfo_test::kSetaf] = 0x8000; }),
        "invalid file: string offset beyond string_table");

    for (const auto& c : cases) EXPECT_EQ(parse_error(c.bytes), c.message) << c.what;
}

TEST(TerminfoParser, EndOfDataInsideEachField) {
    EntryBuilder e;
    e.names = "ab";  // names size 3: a padding byte follows the booleans
    e.bools = {1, 1};
    e.number(0, 1).number(1, 2);
    e.string(terminfo_test::kSetaf, "xyz");
    const std::string full = e.bytes();
    // The header is 6 two-byte fields, 12 bytes; "ab" fills bytes 12 and 13, so 14 is where the
    // names NUL sits.
    const std::size_t names_end = 12 + 2;   // before the names NUL
    const std::size_t bools_at = names_end + 1;
    const std::size_t pad_at = bools_at + 2;
    const std::size_t nums_at = pad_at + 1;
    const std::size_t offs_at = nums_at + 4;
    // Offsets run to setaf's slot 359, so 360 of them at 2 bytes, plus "xyz" and its NUL: 22 + 720
    // + 4 = 746 bytes.
    ASSERT_EQ(full.size(), offs_at + 2 * 360 + 4);

    struct Case {
        std::size_t keep;
        const char* message;
    };
    // Fixed-width reads (header fields, numbers, offsets) report "failed to fill whole buffer",
    // single-byte reads (names, booleans, padding) report "end of file"; the keep values land
    // inside each kind, for example 29 holds one byte of the fourth offset.
    const Case cases[] = {
        {0, "failed to fill whole buffer"},            // no magic
        {1, "failed to fill whole buffer"},            // half the magic
        {11, "failed to fill whole buffer"},           // half the table size
        {12, "end of file"},                           // names text cut short, then no NUL
        {names_end, "end of file"},                    // names NUL
        {bools_at + 1, "end of file"},                 // second boolean
        {pad_at, "end of file"},                       // padding byte
        {nums_at + 1, "failed to fill whole buffer"},  // first number
        {nums_at + 3, "failed to fill whole buffer"},  // second number
        {offs_at + 7, "failed to fill whole buffer"},  // an offset
        {full.size() - 1, "invalid file: missing NUL in string_table"},  // table cut before the NUL
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(full.substr(0, c.keep)), c.message) << "kept " << c.keep;

    // A table that is cut short after the last NUL that is used is fine.
    EntryBuilder longer = e;
    // The declared table size grows to 10 bytes, but the cut keeps only the 4 that setaf uses;
    // success shows the parser reads the table only as far as the NUL of each referenced string.
    longer.table += "unused";
    EXPECT_EQ(parse_ok(longer.bytes().substr(0, full.size())).strings.at("setaf"), "xyz");

    // The 32-bit variant: end of data inside a number.
    EntryBuilder wide;
    wide.magic = 01036;
    wide.number(0, 5);
    // With no strings the entry ends in its single 4-byte number, so dropping 2 bytes cuts that
    // number in half.
    EXPECT_EQ(parse_error(wide.bytes().substr(0, wide.bytes().size() - 2)), "failed to fill whole buffer");
}

TEST(TerminfoParser, EveryPrefixOfAnEntryIsRejectedWithoutReadingPastIt) {
    // Run under AddressSanitizer this also shows that no prefix is read
    // beyond its end: each prefix lives in its own exactly sized buffer.
    EntryBuilder e;
    e.magic = 01036;
    e.bools = {1, 0, 1};
    e.number(terminfo_test::kColors, 256);
    e.string(terminfo_test::kSgr0, "\x1b[m").string(terminfo_test::kSetaf, "\x1b[38;5;%p1%dm");
    const std::string full = e.bytes();
    // The whole entry must parse, so any rejection below comes from the truncation alone.
    ASSERT_TRUE(parse(full).ok());
    for (std::size_t n = 0; n < full.size(); ++n) {
        // Copying each prefix into its own vector makes the buffer end exactly at n, including the
        // empty prefix at n = 0.
        std::vector<unsigned char> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        auto r = parse_terminfo(prefix.data(), prefix.size());
        EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes parsed";
    }
}
