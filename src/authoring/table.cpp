// Table and typed tests: the names of their rows and types, and their
// registration, one registry entry each.
#include "authoring/table.hpp"

#include "base/utf8.hpp"

#include <zevatest/zevatest.hpp>

#include <charconv>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zevatest::detail {

namespace {

// The rows' sites and names live as long as the program, like the macro
// sites of ordinary tests.
struct TableStore {
    // Deques keep references to earlier elements valid across push_back. register_row and
    // register_static take references to back(), and the value set in register_table holds views
    // into stored names.
    std::deque<RowSite> rows;
    std::deque<std::string> names;
    std::deque<StaticInfo> sites;
};

// A function-local static is built on first use, so registration running during static
// initialization finds the store ready.
TableStore& store() {
    static TableStore s;
    return s;
}

// The table's name followed by "::"; each row's or type's part is appended after it.
std::string prefix(const StaticInfo& info) {
    std::string name(info.name.data, info.name.size);
    name += "::";
    return name;
}

// The parts of a parenthesised list of types as the preprocessor spelled
// it, "(int, std::map<int, long>)": split at the commas outside brackets.
std::deque<std::string_view> split_types(std::string_view text) {
    // Outer parentheses are stripped, and depth counts every bracket kind. For example, "(int,
    // std::map<int, long>)" splits into "int" and "std::map<int, long>".
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    std::deque<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    const auto add = [&](std::size_t end) {
        std::string_view part = text.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        parts.push_back(part);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
        if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            add(i);
            start = i + 1;
        }
    }
    add(text.size());
    return parts;
}

// Appends to the std::string `ctx`.
void append_to(void* ctx, const char* data, std::size_t size) { static_cast<std::string*>(ctx)->append(data, size); }

// The length comes from to_chars' end pointer, since the buffer is not null-terminated.
template <class T>
void put_number(const LabelSink& out, T v) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    out.put(buf, static_cast<std::size_t>(r.ptr - buf));
}

// `v` in lower-case hex, two digits at least.
void append_hex(std::string& s, unsigned long v) {
    // Base-16 to_chars writes lower-case digits, and a single digit gets a leading zero: 7 gives
    // "07".
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, 16);
    if (r.ptr - buf < 2) s += '0';
    s.append(buf, r.ptr);
}

}  // namespace

void put_signed_value(const LabelSink& out, long long v) { put_number(out, v); }
void put_unsigned_value(const LabelSink& out, unsigned long long v) { put_number(out, v); }
void put_float_value(const LabelSink& out, float v) { put_number(out, v); }
void put_double_value(const LabelSink& out, double v) { put_number(out, v); }
void put_long_double_value(const LabelSink& out, long double v) { put_number(out, v); }

// Printable ASCII other than space appears as itself. Space, controls and anything outside ASCII
// appear as hex: ' ' gives "0x20" and 'A' gives "A".
void put_char_value(const LabelSink& out, unsigned long code) {
    std::string s;
    if (code > 0x20 && code < 0x7F) {
        s += static_cast<char>(code);
    } else {
        s += "0x";
        append_hex(s, code);
    }
    out.put(s);
}

// Empty text is written as two quote marks so the label is not blank. Control code points and
// malformed bytes become \xNN per byte, so "a\nb" gives "a\x0ab".
void put_text_value(const LabelSink& out, const char* data, std::size_t size) {
    const std::string_view text(data, size);
    if (text.empty()) {
        out.put("\"\"");
        return;
    }
    std::string s;
    s.reserve(size);
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode_at(text, i);
        const bool control = d.ok && (d.cp < 0x20 || d.cp == 0x7F);
        if (d.ok && !control) {
            s.append(text.substr(i, d.len));
        } else {
            for (std::size_t k = i; k < i + d.len; ++k) {
                s += "\\x";
                append_hex(s, static_cast<unsigned char>(text[k]));
            }
        }
        i += d.len;
    }
    out.put(s);
}

// Index rows get their index. A Value row whose text an earlier Value row already produced gets
// "#" and its own index: if rows 0 and 2 both label "1", the names are "T::1" and "T::1#2".
bool register_table(const StaticInfo& info, RowTestBody test, RowBenchBody bench, std::size_t rows, LabelFn label) {
    TableStore& s = store();
    const std::string head = prefix(info);
    // Values already named by an earlier row: a repeated one takes its index too.
    std::unordered_set<std::string_view> values;
    for (std::size_t i = 0; i < rows; ++i) {
        std::string name = head;
        const RowLabel how = label(i, LabelSink{&name, append_to});
        if (how == RowLabel::Index) name += std::to_string(i);
        if (how == RowLabel::Value && values.count(std::string_view(name).substr(head.size())) != 0)
            name += "#" + std::to_string(i);
        s.rows.push_back(RowSite{&info, test, bench, i, std::move(name)});
        // The view points into the name stored in the deque, which does not move, so it stays
        // valid while the loop runs.
        if (how == RowLabel::Value) values.insert(std::string_view(s.rows.back().name).substr(head.size()));
        register_row(s.rows.back());
    }
    return true;
}

// A linear search that returns the table name of the first row whose bench body matches.
std::optional<std::string_view> bench_table_name(RowBenchBody bench) {
    for (const RowSite& row : store().rows)
        if (row.bench == bench) return std::string_view(row.info->name.data, row.info->name.size);
    return std::nullopt;
}

// A type is named by its label if it has one, otherwise by its spelling in the list. When the list
// split into fewer parts than there are types, the index is used instead.
bool register_typed(const StaticInfo& info, const StaticTestFn* bodies, const StaticText* labels, std::size_t count,
                    StaticText types) {
    TableStore& s = store();
    const std::deque<std::string_view> written = split_types(std::string_view(types.data, types.size));
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = prefix(info);
        if (labels[i].size != 0) {
            name.append(labels[i].data, labels[i].size);
        } else {
            name += i < written.size() ? written[i] : std::string_view(std::to_string(i));
        }
        s.names.push_back(std::move(name));
        // The site copies info with its own body and name, and records the table name's length in
        // class_name_size.
        StaticInfo site = info;
        site.test = bodies[i];
        site.name = StaticText(s.names.back());
        site.class_name_size = static_cast<unsigned>(info.name.size);
        s.sites.push_back(site);
        register_static(s.sites.back());
    }
    return true;
}

}  // namespace zevatest::detail
