/*
 * Decodes one compiled terminfo entry held in memory into a TermInfo. A ByteReader walks the bytes
 * strictly in order, and parse_or_throw reads the header (magic and five lengths), checks the
 * counts against the fixed table sizes, then reads names, booleans, an optional pad byte, numbers
 * (16 or 32 bits wide, chosen by the magic), string offsets and the string table. Each index is
 * turned into a capability name through the four name tables at the end of the file. Every problem
 * throws ParseFailure, and parse_terminfo turns it into a Failure result holding the message.
 */
#include "term/terminfo/parser/compiled.hpp"

#include "base/utf8.hpp"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace zevatest {

namespace {

// These counts equal the lengths of boolnames, numnames and stringnames; rejecting larger header
// counts keeps every index into those tables in range.
constexpr std::size_t kBoolCount = 44;
constexpr std::size_t kNumCount = 39;
constexpr std::size_t kStringCount = 414;

// The magic chooses the width of the number section only; every other section has the same layout
// under both magics.
constexpr std::uint16_t kMagicLegacy = 0432;     // 16-bit numbers
constexpr std::uint16_t kMagicExtended = 01036;  // 32-bit numbers
// An offset or number equal to this is skipped, so the capability gets no map entry; it is 32-bit
// so a wide number can be compared with it directly.
constexpr std::uint32_t kAbsent = 0xFFFF;
// A string offset equal to this is stored as an empty string rather than left out.
constexpr std::uint16_t kCancelled = 0xFFFE;

// Thrown for every decoding error and caught only in parse_terminfo, which keeps the message.
struct ParseFailure {
    std::string message;
};

// Sequential little-endian reads over the entry's bytes. A read that runs
// past the end fails like a short read from a file would.
class ByteReader {
public:
    // The reader does not own the bytes; they must outlive it. pos_ starts at 0 and never exceeds
    // len_.
    ByteReader(const unsigned char* data, std::size_t len) : data_(data), len_(len) {}

    // A single byte past the end reports "end of file" and leaves pos_ unchanged.
    unsigned char read_byte() {
        if (pos_ >= len_) throw ParseFailure{"end of file"};
        return data_[pos_++];
    }
    // For example, bytes 0x1A 0x01 give 0x011A.
    std::uint16_t read_le_u16() {
        const unsigned char* b = take_exact(2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    // Bytes 01 02 03 04 give 0x04030201; the casts keep each shift in unsigned 32-bit arithmetic.
    std::uint32_t read_le_u32() {
        const unsigned char* b = take_exact(4);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    // Up to n bytes; fewer when the data ends first.
    std::string_view read_up_to(std::size_t n) {
        // k is the smaller of n and the bytes left; len_ - pos_ cannot wrap because pos_ never
        // passes len_. With 3 bytes left and n = 10, k is 3 and the reader ends up at the end.
        const std::size_t k = n < len_ - pos_ ? n : len_ - pos_;
        std::string_view out(reinterpret_cast<const char*>(data_ + pos_), k);
        pos_ += k;
        return out;
    }

private:
    // Hands out a pointer to exactly n bytes and advances past them.
    const unsigned char* take_exact(std::size_t n) {
        if (len_ - pos_ < n) {
            // Moving to the end on failure makes every later read fail too, like a file that has
            // hit end of data.
            pos_ = len_;
            throw ParseFailure{"failed to fill whole buffer"};
        }
        const unsigned char* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    const unsigned char* data_;
    std::size_t len_;
    std::size_t pos_ = 0;
};

// Used only for the bad-magic message; a value of 8 prints "10". Sixteen bytes hold any 32-bit
// unsigned value in octal.
std::string octal(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%o", v);
    return buf;
}

// A header length field: -1 stands for 0, other negative values are invalid.
std::size_t read_length(ByteReader& r) {
    // Bytes FF FF read as -1 and give 0; FE FF read as -2 and fail. The largest accepted value is
    // 32767.
    const auto v = static_cast<std::int16_t>(r.read_le_u16());
    if (v == -1) return 0;
    if (v < 0) throw ParseFailure{"incompatible file: length fields must be  >= -1"};
    return static_cast<std::size_t>(v);
}

// Splits on every '|', keeping empty pieces: "a||b" gives "a", "", "b", a trailing '|' adds an
// empty last name, and an empty text gives one empty name.
std::vector<std::string> split_names(std::string_view text) {
    std::vector<std::string> names;
    for (;;) {
        const auto bar = text.find('|');
        names.emplace_back(text.substr(0, bar));
        if (bar == std::string_view::npos) return names;
        text.remove_prefix(bar + 1);
    }
}

// The reads must happen in this order because each section starts where the previous one ended.
TermInfo parse_or_throw(ByteReader& r) {
    const std::uint16_t magic = r.read_le_u16();
    if (magic != kMagicLegacy && magic != kMagicExtended)
        throw ParseFailure{"invalid magic number, found " + octal(magic)};
    const bool wide_numbers = magic == kMagicExtended;

    // All five lengths are read before any is checked, so a short header fails in the reader
    // first.
    const std::size_t names_size = read_length(r);
    const std::size_t bool_count = read_length(r);
    const std::size_t num_count = read_length(r);
    const std::size_t string_count = read_length(r);
    const std::size_t table_size = read_length(r);

    // The names section ends in a NUL byte, so it needs at least one byte; a length of -1, read as
    // 0, fails here too.
    if (names_size == 0) throw ParseFailure{"incompatible file: names field must be at least 1 byte wide"};
    if (bool_count > kBoolCount) throw ParseFailure{"incompatible file: more booleans than expected"};
    if (num_count > kNumCount) throw ParseFailure{"incompatible file: more numbers than expected"};
    if (string_count > kStringCount) throw ParseFailure{"incompatible file: more string offsets than expected"};

    TermInfo info;

    // names_size - 1 cannot wrap because names_size is at least 1. If the data ends early fewer
    // bytes come back, and the terminator read below then fails with "end of file".
    const std::string_view names = r.read_up_to(names_size - 1);
    // The names are checked as UTF-8 before they are split into strings.
    if (!utf8::valid(names)) throw ParseFailure{"input not utf-8"};
    info.names = split_names(names);
    // The byte after the names must be 0; otherwise the section length is wrong.
    if (r.read_byte() != 0) throw ParseFailure{"incompatible file: missing null terminator for names section"};

    // Only a byte equal to 1 creates an entry; 0 or any other value leaves the capability absent
    // rather than false.
    for (std::size_t i = 0; i < bool_count; ++i)
        if (r.read_byte() == 1) info.bools[boolnames[i]] = true;

    // Numbers start at an even offset; the header is 12 bytes.
    if ((names_size + bool_count) % 2 == 1) r.read_byte();

    // A legacy number is zero-extended, so a stored value of 80 gives 80.
    for (std::size_t i = 0; i < num_count; ++i) {
        const std::uint32_t v = wide_numbers ? r.read_le_u32() : r.read_le_u16();
        // An absent value adds no key; a legacy 0xFFFF and a wide 0x0000FFFF are both treated as
        // absent.
        if (v != kAbsent) info.numbers[numnames[i]] = v;
    }

    // With no string offsets, neither the offsets nor the string table is read.
    if (string_count > 0) {
        // All offsets come first in the file, before the table, so they are collected before the
        // table is taken.
        std::vector<std::uint16_t> offsets(string_count);
        for (auto& off : offsets) off = r.read_le_u16();
        // The table may come back shorter than table_size when the data ends early; later checks
        // use its real size.
        const std::string_view table = r.read_up_to(table_size);
        for (std::size_t i = 0; i < string_count; ++i) {
            const std::uint16_t off = offsets[i];
            if (off == kAbsent) continue;
            // A short name of exactly "_" selects the long name at the same index; index 1 is "_"
            // in stringnames, so it is keyed as "bell".
            const char* key = stringnames[i][0] == '_' && stringnames[i][1] == '\0' ? stringfnames[i] : stringnames[i];
            if (off == kCancelled) {
                info.strings[key] = std::string();
                continue;
            }
            // An offset equal to table_size passes this check but then fails below, since no byte
            // at that offset lies inside the table.
            if (off > table_size) throw ParseFailure{"invalid file: string offset beyond string_table"};
            // The table may be shorter than declared when the file ends early;
            // the terminator must lie within the bytes actually present.
            const std::size_t nul = off < table.size() ? table.find('\0', off) : std::string_view::npos;
            // The search is limited to the bytes actually present, so a string running off the end
            // of a truncated table fails here.
            if (nul == std::string_view::npos) throw ParseFailure{"invalid file: missing NUL in string_table"};
            // For a table "ab\0cd\0" and offset 3, nul is 5 and the value is "cd". A later
            // capability with the same key replaces the earlier one.
            info.strings[key] = std::string(table.substr(off, nul - off));
        }
    }
    return info;
}

}  // namespace

// Only ParseFailure is caught; any other exception from parsing passes on to the caller.
Result<TermInfo> parse_terminfo(const unsigned char* data, std::size_t len) {
    ByteReader reader(data, len);
    try {
        return parse_or_throw(reader);
    } catch (ParseFailure& f) {
        return Failure{std::move(f.message)};
    }
}

// Index i names the i-th byte of the boolean section; the length matches kBoolCount.
const char* const boolnames[44] = {
    "bw", "am", "xsb", "xhp", "xenl", "eo", "gn", "hc", "km", "hs", "in", "da", "db", "mir",
    "msgr", "os", "eslok", "xt", "hz", "ul", "xon", "nxon", "mc5i", "chts", "nrrmc", "npc",
    "ndscr", "ccc", "bce", "hls", "xhpa", "crxm", "daisy", "xvpa", "sam", "cpix", "lpix", "OTbs",
    "OTns", "OTnc", "OTMT", "OTNL", "OTpt", "OTxr",
};

// Index i names the i-th value of the number section; the length matches kNumCount.
const char* const numnames[39] = {
    "cols", "it", "lines", "lm", "xmc", "pb", "vt", "wsl", "nlab", "lh", "lw", "ma", "wnum",
    "colors", "pairs", "ncv", "bufsz", "spinv", "spinh", "maddr", "mjump", "mcs", "mls", "npins",
    "orc", "orl", "orhi", "orvi", "cps", "widcs", "btns", "bitwin", "bitype", "OTug", "OTdC",
    "OTdN", "OTdB", "OTdT", "OTkn",
};

// Index i names the i-th string offset; entries of "_" are keyed by stringfnames at the same index
// instead.
const char* const stringnames[414] = {
    "cbt", "_", "cr", "csr", "tbc", "clear", "_", "_", "hpa", "cmdch", "cup", "cud1", "home",
    "civis", "cub1", "mrcup", "cnorm", "cuf1", "ll", "cuu1", "cvvis", "dch1", "dl1", "dsl", "hd",
    "smacs", "blink", "bold", "smcup", "smdc", "dim", "smir", "invis", "prot", "rev", "smso",
    "smul", "ech", "rmacs", "sgr0", "rmcup", "rmdc", "rmir", "rmso", "rmul", "flash", "ff", "fsl",
    "is1", "is2", "is3", "if", "ich1", "il1", "ip", "kbs", "ktbc", "kclr", "kctab", "_", "_",
    "kcud1", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "khome", "_",
    "_", "kcub1", "_", "knp", "kpp", "kcuf1", "_", "_", "khts", "_", "rmkx", "smkx", "_", "_", "_",
    "_", "_", "_", "_", "_", "_", "_", "_", "rmm", "_", "_", "pad", "dch", "dl", "cud", "ich",
    "indn", "il", "cub", "cuf", "rin", "cuu", "pfkey", "pfloc", "pfx", "mc0", "mc4", "_", "rep",
    "rs1", "rs2", "rs3", "rf", "rc", "vpa", "sc", "ind", "ri", "sgr", "_", "wind", "_", "tsl",
    "uc", "hu", "iprog", "_", "_", "_", "_", "_", "mc5p", "rmp", "acsc", "pln", "kcbt", "smxon",
    "rmxon", "smam", "rmam", "xonc", "xoffc", "_", "smln", "rmln", "_", "kcan", "kclo", "kcmd",
    "kcpy", "kcrt", "_", "kent", "kext", "kfnd", "khlp", "kmrk", "kmsg", "kmov", "knxt", "kopn",
    "kopt", "kprv", "kprt", "krdo", "kref", "krfr", "krpl", "krst", "kres", "ksav", "kspd", "kund",
    "kBEG", "kCAN", "kCMD", "kCPY", "kCRT", "_", "_", "kslt", "kEND", "kEOL", "kEXT", "kFND",
    "kHLP", "kHOM", "_", "kLFT", "kMSG", "kMOV", "kNXT", "kOPT", "kPRV", "kPRT", "kRDO", "kRPL",
    "kRIT", "kRES", "kSAV", "kSPD", "kUND", "rfi", "_", "_", "_", "_", "_", "_", "_", "_", "_",
    "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_",
    "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_",
    "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "dclk", "rmclk", "cwin", "wingo",
    "_", "dial", "qdial", "_", "_", "hook", "pause", "wait", "_", "_", "_", "_", "_", "_", "_",
    "_", "_", "_", "op", "oc", "initc", "initp", "scp", "setf", "setb", "cpi", "lpi", "chr", "cvr",
    "defc", "swidm", "sdrfq", "sitm", "slm", "smicm", "snlq", "snrmq", "sshm", "ssubm", "ssupm",
    "sum", "rwidm", "ritm", "rlm", "rmicm", "rshm", "rsubm", "rsupm", "rum", "mhpa", "mcud1",
    "mcub1", "mcuf1", "mvpa", "mcuu1", "porder", "mcud", "mcub", "mcuf", "mcuu", "scs", "smgb",
    "smgbp", "smglp", "smgrp", "smgt", "smgtp", "sbim", "scsd", "rbim", "rcsd", "subcs", "supcs",
    "docr", "zerom", "csnm", "kmous", "minfo", "reqmp", "getm", "setaf", "setab", "pfxl", "devt",
    "csin", "s0ds", "s1ds", "s2ds", "s3ds", "smglr", "smgtb", "birep", "binel", "bicr", "colornm",
    "defbi", "endbi", "setcolor", "slines", "dispc", "smpch", "rmpch", "smsc", "rmsc", "pctrm",
    "scesc", "scesa", "ehhlm", "elhlm", "elohlm", "erhlm", "ethlm", "evhlm", "sgr1", "slength",
    "OTi2", "OTrs", "OTnl", "OTbc", "OTko", "OTma", "OTG2", "OTG3", "OTG1", "OTG4", "OTGR", "OTGL",
    "OTGU", "OTGD", "OTGH", "OTGV", "OTGC", "meml", "memu", "box1",
};

// Runs in step with stringnames, so index 0 is "back_tab" beside "cbt"; the parser reads it only
// where the short name is "_".
const char* const stringfnames[414] = {
    "back_tab", "bell", "carriage_return", "change_scroll_region", "clear_all_tabs",
    "clear_screen", "clr_eol", "clr_eos", "column_address", "command_character", "cursor_address",
    "cursor_down", "cursor_home", "cursor_invisible", "cursor_left", "cursor_mem_address",
    "cursor_normal", "cursor_right", "cursor_to_ll", "cursor_up", "cursor_visible",
    "delete_character", "delete_line", "dis_status_line", "down_half_line",
    "enter_alt_charset_mode", "enter_blink_mode", "enter_bold_mode", "enter_ca_mode",
    "enter_delete_mode", "enter_dim_mode", "enter_insert_mode", "enter_secure_mode",
    "enter_protected_mode", "enter_reverse_mode", "enter_standout_mode", "enter_underline_mode",
    "erase_chars", "exit_alt_charset_mode", "exit_attribute_mode", "exit_ca_mode",
    "exit_delete_mode", "exit_insert_mode", "exit_standout_mode", "exit_underline_mode",
    "flash_screen", "form_feed", "from_status_line", "init_1string", "init_2string",
    "init_3string", "init_file", "insert_character", "insert_line", "insert_padding",
    "key_backspace", "key_catab", "key_clear", "key_ctab", "key_dc", "key_dl", "key_down",
    "key_eic", "key_eol", "key_eos", "key_f0", "key_f1", "key_f10", "key_f2", "key_f3", "key_f4",
    "key_f5", "key_f6", "key_f7", "key_f8", "key_f9", "key_home", "key_ic", "key_il", "key_left",
    "key_ll", "key_npage", "key_ppage", "key_right", "key_sf", "key_sr", "key_stab", "key_up",
    "keypad_local", "keypad_xmit", "lab_f0", "lab_f1", "lab_f10", "lab_f2", "lab_f3", "lab_f4",
    "lab_f5", "lab_f6", "lab_f7", "lab_f8", "lab_f9", "meta_off", "meta_on", "newline", "pad_char",
    "parm_dch", "parm_delete_line", "parm_down_cursor", "parm_ich", "parm_index",
    "parm_insert_line", "parm_left_cursor", "parm_right_cursor", "parm_rindex", "parm_up_cursor",
    "pkey_key", "pkey_local", "pkey_xmit", "print_screen", "prtr_off", "prtr_on", "repeat_char",
    "reset_1string", "reset_2string", "reset_3string", "reset_file", "restore_cursor",
    "row_address", "save_cursor", "scroll_forward", "scroll_reverse", "set_attributes", "set_tab",
    "set_window", "tab", "to_status_line", "underline_char", "up_half_line", "init_prog", "key_a1",
    "key_a3", "key_b2", "key_c1", "key_c3", "prtr_non", "char_padding", "acs_chars", "plab_norm",
    "key_btab", "enter_xon_mode", "exit_xon_mode", "enter_am_mode", "exit_am_mode",
    "xon_character", "xoff_character", "ena_acs", "label_on", "label_off", "key_beg", "key_cancel",
    "key_close", "key_command", "key_copy", "key_create", "key_end", "key_enter", "key_exit",
    "key_find", "key_help", "key_mark", "key_message", "key_move", "key_next", "key_open",
    "key_options", "key_previous", "key_print", "key_redo", "key_reference", "key_refresh",
    "key_replace", "key_restart", "key_resume", "key_save", "key_suspend", "key_undo", "key_sbeg",
    "key_scancel", "key_scommand", "key_scopy", "key_screate", "key_sdc", "key_sdl", "key_select",
    "key_send", "key_seol", "key_sexit", "key_sfind", "key_shelp", "key_shome", "key_sic",
    "key_sleft", "key_smessage", "key_smove", "key_snext", "key_soptions", "key_sprevious",
    "key_sprint", "key_sredo", "key_sreplace", "key_sright", "key_srsume", "key_ssave",
    "key_ssuspend", "key_sundo", "req_for_input", "key_f11", "key_f12", "key_f13", "key_f14",
    "key_f15", "key_f16", "key_f17", "key_f18", "key_f19", "key_f20", "key_f21", "key_f22",
    "key_f23", "key_f24", "key_f25", "key_f26", "key_f27", "key_f28", "key_f29", "key_f30",
    "key_f31", "key_f32", "key_f33", "key_f34", "key_f35", "key_f36", "key_f37", "key_f38",
    "key_f39", "key_f40", "key_f41", "key_f42", "key_f43", "key_f44", "key_f45", "key_f46",
    "key_f47", "key_f48", "key_f49", "key_f50", "key_f51", "key_f52", "key_f53", "key_f54",
    "key_f55", "key_f56", "key_f57", "key_f58", "key_f59", "key_f60", "key_f61", "key_f62",
    "key_f63", "clr_bol", "clear_margins", "set_left_margin", "set_right_margin", "label_format",
    "set_clock", "display_clock", "remove_clock", "create_window", "goto_window", "hangup",
    "dial_phone", "quick_dial", "tone", "pulse", "flash_hook", "fixed_pause", "wait_tone", "user0",
    "user1", "user2", "user3", "user4", "user5", "user6", "user7", "user8", "user9", "orig_pair",
    "orig_colors", "initialize_color", "initialize_pair", "set_color_pair", "set_foreground",
    "set_background", "change_char_pitch", "change_line_pitch", "change_res_horz",
    "change_res_vert", "define_char", "enter_doublewide_mode", "enter_draft_quality",
    "enter_italics_mode", "enter_leftward_mode", "enter_micro_mode", "enter_near_letter_quality",
    "enter_normal_quality", "enter_shadow_mode", "enter_subscript_mode", "enter_superscript_mode",
    "enter_upward_mode", "exit_doublewide_mode", "exit_italics_mode", "exit_leftward_mode",
    "exit_micro_mode", "exit_shadow_mode", "exit_subscript_mode", "exit_superscript_mode",
    "exit_upward_mode", "micro_column_address", "micro_down", "micro_left", "micro_right",
    "micro_row_address", "micro_up", "order_of_pins", "parm_down_micro", "parm_left_micro",
    "parm_right_micro", "parm_up_micro", "select_char_set", "set_bottom_margin",
    "set_bottom_margin_parm", "set_left_margin_parm", "set_right_margin_parm", "set_top_margin",
    "set_top_margin_parm", "start_bit_image", "start_char_set_def", "stop_bit_image",
    "stop_char_set_def", "subscript_characters", "superscript_characters", "these_cause_cr",
    "zero_motion", "char_set_names", "key_mouse", "mouse_info", "req_mouse_pos", "get_mouse",
    "set_a_foreground", "set_a_background", "pkey_plab", "device_type", "code_set_init",
    "set0_des_seq", "set1_des_seq", "set2_des_seq", "set3_des_seq", "set_lr_margin",
    "set_tb_margin", "bit_image_repeat", "bit_image_newline", "bit_image_carriage_return",
    "color_names", "define_bit_image_region", "end_bit_image_region", "set_color_band",
    "set_page_length", "display_pc_char", "enter_pc_charset_mode", "exit_pc_charset_mode",
    "enter_scancode_mode", "exit_scancode_mode", "pc_term_options", "scancode_escape",
    "alt_scancode_esc", "enter_horizontal_hl_mode", "enter_left_hl_mode", "enter_low_hl_mode",
    "enter_right_hl_mode", "enter_top_hl_mode", "enter_vertical_hl_mode", "set_a_attributes",
    "set_pglen_inch", "termcap_init2", "termcap_reset", "linefeed_if_not_lf",
    "backspace_if_not_bs", "other_non_function_keys", "arrow_key_map", "acs_ulcorner",
    "acs_llcorner", "acs_urcorner", "acs_lrcorner", "acs_ltee", "acs_rtee", "acs_btee", "acs_ttee",
    "acs_hline", "acs_vline", "acs_plus", "memory_lock", "memory_unlock", "box_chars_1",
};

}  // namespace zevatest
