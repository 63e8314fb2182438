// Failure messages of the assertion and check macros, and where they go:
// an assertion panics with its message; a check writes a report to the
// test's output and counts against the test.
#include "base/demangle.hpp"
#include "authoring/diff.hpp"
#include "authoring/teardown.hpp"
#include "rt/checks.hpp"
#include "rt/context.hpp"
#include "rt/panic.hpp"
#include "rt/thread.hpp"

#include <zevatest/zevatest.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zevatest::detail {

namespace {

std::string show(Value v) {
    std::string s;
    show_into(&s, v);
    return s;
}

// Fills the {} placeholders of `format` with the message's values, in order;
// "{{" and "}}" are braces; a placeholder without a value stays as it is.
std::string format_message(const Message& m) {
    std::string out;
    std::size_t next = 0;
    for (const char* p = m.format; *p != '\0'; ++p) {
        if ((p[0] == '{' && p[1] == '{') || (p[0] == '}' && p[1] == '}')) {
            out += *p++;
        } else if (p[0] == '{' && p[1] == '}' && next < m.count) {
            show_into(&out, m.args[next++]);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// "assertion" or "check", the rest of the first line, and ": <message>".
std::string first_line(const Site& site, const std::string& rest, const Message& msg) {
    std::string s = site.fatal ? "assertion" : "check";
    s += rest;
    if (msg.format != nullptr) {
        s += ": ";
        s += format_message(msg);
    }
    return s;
}

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

bool ident_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Whether the quote at `text[i]` ends a number's digit group (1'000) rather
// than opening a character literal: the word it ends starts with a digit.
bool digit_separator(std::string_view text, std::size_t i) {
    std::size_t b = i;
    while (b > 0 && (ident_char(text[b - 1]) || text[b - 1] == '\'' || text[b - 1] == '.')) --b;
    return b < i && ((text[b] >= '0' && text[b] <= '9') || text[b] == '.');
}

// The macro's argument list as written, cut at the commas the preprocessor
// cuts it at: outside parentheses, brackets, braces and literals. A comma
// between template arguments cuts too; only the compiler knows it does not.
std::vector<std::string_view> split_arguments(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t depth = 0, start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || (c == '\'' && !digit_separator(text, i))) {
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    pieces.push_back(trimmed(text.substr(std::min(start, text.size()))));
    return pieces;
}

// Whether an argument starts with a string literal (with its prefix).
bool string_literal(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && i < 3 && (piece[i] == 'u' || piece[i] == 'U' || piece[i] == 'L' || piece[i] == '8' ||
                                         piece[i] == 'R'))
        ++i;
    return i < piece.size() && piece[i] == '"';
}

// The operands of a site that holds the macro's whole argument list: the
// arguments before the message, joined by ", ". When the preprocessor cut
// the list into more pieces than the compiler saw arguments (a comma
// between template arguments), the operands are the text as written before
// the message: the message starts at the first string literal after the
// operands, or, without one, where its argument count puts it.
std::string operand_text(const Site& site, const Message& msg) {
    if (site.operands == 0) {
        std::string s = site.left;
        if (site.right != nullptr) {
            s += ", ";
            s += site.right;
        }
        return s;
    }
    const std::string_view text = site.left;
    const std::vector<std::string_view> pieces = split_arguments(text);
    const std::size_t message = msg.format != nullptr ? 1 + msg.count : 0;
    std::size_t first = pieces.size();  // the message's first piece
    if (message != 0) {
        first = pieces.size() - std::min(pieces.size(), message);
        for (std::size_t i = site.operands; i < pieces.size(); ++i) {
            if (string_literal(pieces[i])) {
                first = i;
                break;
            }
        }
    }
    std::string s;
    if (pieces.size() == site.operands + message) {
        for (std::size_t i = 0; i < site.operands; ++i) {
            if (i != 0) s += ", ";
            s += pieces[i];
        }
    } else if (first == pieces.size()) {
        s = trimmed(text);
    } else {
        std::string_view before = trimmed(text.substr(0, static_cast<std::size_t>(pieces[first].data() - text.data())));
        if (!before.empty() && before.back() == ',') before.remove_suffix(1);
        s = trimmed(before);
    }
    return s;
}

std::string expr_line(const Site& site, const Message& msg) {
    std::string s = "\n  expr: ";
    s += site.macro;
    s += '(';
    s += operand_text(site, msg);
    s += ')';
    return s;
}

// The type and, for a std::exception, the what() of the exception being
// handled.
std::string describe_current_exception() {
    std::string s = current_exception_type_name();
    if (s.empty()) s = "an unknown exception";
    try {
        throw;
    } catch (const Panic& e) {
        s += "\n  what: " + debug_str(e.message());
    } catch (const std::exception& e) {
        const char* what = e.what();  // a user's override may return null
        s += "\n  what: " + debug_str(what != nullptr ? what : "");
    } catch (...) {
    }
    return s;
}

void report(const Site& site, const std::string& message) {
    if (site.fatal && !in_teardown()) panic_at(message, site.loc);
    fail_check(message.data(), message.size(), site.loc);
}

}  // namespace

// The report of a failure in two parts, the text streamed after the macro
// going between them: its first line (with the "{}" message, if any) and
// the lines after it.
struct Failure {
    Site site;
    std::string first;
    bool has_message = false;
    std::string rest;
};

namespace {

Failure* failure(const Site& site, std::string first, const Message& msg, std::string rest) {
    return new Failure{site, std::move(first), msg.format != nullptr, std::move(rest)};
}

// A throw form's report, which has no "{}" message: its first line ends at
// the first line break (the expression's text has none: the preprocessor
// spells it on one line).
Failure* throw_failure(const Site& site, const std::string& text) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    return failure(site, text.substr(0, end), {}, text.substr(end));
}

}  // namespace

Streamed::~Streamed() {
    if (text_ != nullptr) delete_text(text_);
}

void Streamed::append(const char* p, std::size_t n) {
    if (text_ == nullptr) text_ = new_text(p, n);
    else text_->append(p, n);
}

void Streamed::show(Value v) {
    if (text_ == nullptr) text_ = new_text("", 0);
    show_into(text_, v);
}

void report_failure(Failure* f, const Streamed& streamed) {
    if (f == nullptr) return;
    const std::unique_ptr<Failure> owned(f);
    std::string m = std::move(f->first);
    if (const std::string* text = streamed.text(); text != nullptr && !text->empty()) {
        m += f->has_message ? " " : ": ";
        m += *text;
    }
    m += f->rest;
    report(f->site, m);
}

Finish& Finish::operator=(const Streamed& streamed) {
    report_failure(verdict_.take(), streamed);
    return *this;
}

void drop_failure(Failure* f) noexcept { delete f; }

int compare_c_strings(const char* a, const char* b) { return std::strcmp(a, b); }

Failure* fail_compare(const Site& site, const char* op, Value left, Value right, const Message& msg, Note note) {
    std::string m;
    if (const auto d = long_difference(left, right)) {
        m += "\n  left: " + d->left;
        m += "\n right: " + d->right;
        if (!d->where.empty()) m += "\n  diff: " + d->where;
    } else {
        m += "\n  left: " + show(left);
        m += "\n right: " + show(right);
    }
    if (note == Note::Pointers) m += "\n  note: compared as pointers";
    m += expr_line(site, msg);
    return failure(site, first_line(site, std::string(" `left ") + op + " right` failed", msg), msg, std::move(m));
}

Failure* fail_near(const Site& site, const char* rule, const char* tol_label, Value left, Value right, double diff,
                   Value tolerance, const Message& msg) {
    std::string m = "\n  left: " + show(left);
    m += "\n right: " + show(right);
    m += "\n  diff: " + show(value_of(diff));
    m += "\n";
    m += tol_label;
    m += ": " + show(tolerance);
    m += expr_line(site, msg);
    return failure(site, first_line(site, std::string(" `") + rule + "` failed", msg), msg, std::move(m));
}

Failure* fail_bool(const Site& site, const Message& msg) {
    return failure(site, first_line(site, " failed: " + operand_text(site, msg), msg), msg, {});
}

Failure* throws_nothing(const Site& site) {
    const std::string expected = site.right != nullptr ? std::string(" ") + site.right : std::string();
    return throw_failure(site, first_line(site, std::string(" failed: `") + site.left + "` did not throw" + expected, {}));
}

Failure* throws_text(const Site& site, const char* what, const char* substring) {
    if (what != nullptr && std::strstr(what, substring) != nullptr) return nullptr;
    std::string m = first_line(site, std::string(" failed: `") + site.left + "` threw " + site.right + " without " +
                                         debug_str(substring) + " in its message",
                               {});
    m += what != nullptr ? "\n  what: " + debug_str(what) : std::string("\n  what: (none: the type has no what())");
    return throw_failure(site, m);
}

Failure* throws_other(const Site& site) {
    if (rt::current_exception_is_foreign()) throw;
    return throw_failure(site, first_line(site,
                                          std::string(" failed: `") + site.left + "` threw " +
                                              describe_current_exception() + "\n  expected: " + site.right,
                                          {}));
}

Failure* threw_unexpected(const Site& site) {
    if (rt::current_exception_is_foreign()) throw;
    return throw_failure(
        site, first_line(site, std::string(" failed: `") + site.left + "` threw " + describe_current_exception(), {}));
}

// The exact-text and any-exception throw forms.
Failure* throws_exact_text(const Site& site, const char* what, const char* expected) {
    if (what != nullptr && std::strcmp(what, expected) == 0) return nullptr;
    std::string m = first_line(site, std::string(" failed: `") + site.left + "` threw " + site.right +
                                         " with another message",
                               {});
    m += "\n  expected: " + debug_str(expected);
    m += what != nullptr ? "\n    actual: " + debug_str(what) : std::string("\n    actual: (none: the type has no what())");
    return throw_failure(site, m);
}

void throws_any() {
    if (rt::current_exception_is_foreign()) throw;
}

void fail_check(const char* message, std::size_t size, Location loc) {
    const rt::TallyRef tally = rt::current_tally();
    if (!tally) panic_text(message, size, loc);
    if (loc.file == nullptr && !tally->site.file.empty())
        loc = Location{tally->site.file.c_str(), tally->site.line, tally->site.col};
    std::string at = loc.file != nullptr ? loc.file : "<unknown>";
    at += ':' + std::to_string(loc.line);
    std::string text(message, size);
    rt::append_context(text);
    tally->add_failure(text, at);
    std::string r = "thread '";
    r += rt::current_thread_name();
    r += "' check failed at ";
    r += loc.file != nullptr ? loc.file : "<unknown>";
    r += ':' + std::to_string(loc.line) + ':' + std::to_string(loc.col) + ":\n";
    r += text;
    r += '\n';
    rt::print_panic_report(r);
}

void push_context(const Message& message) { rt::push_context(format_message(message)); }
void pop_context() { rt::pop_context(); }

}  // namespace zevatest::detail
