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

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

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

std::string expr_line(const Site& site) {
    std::string s = "\n  expr: ";
    s += site.macro;
    s += '(';
    s += site.left;
    if (site.right != nullptr) {
        s += ", ";
        s += site.right;
    }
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

int compare_c_strings(const char* a, const char* b) { return std::strcmp(a, b); }

void fail_compare(const Site& site, const char* op, Value left, Value right, const Message& msg, Note note) {
    std::string m = first_line(site, std::string(" `left ") + op + " right` failed", msg);
    if (const auto d = long_difference(left, right)) {
        m += "\n  left: " + d->left;
        m += "\n right: " + d->right;
        if (!d->where.empty()) m += "\n  diff: " + d->where;
    } else {
        m += "\n  left: " + show(left);
        m += "\n right: " + show(right);
    }
    if (note == Note::Pointers) m += "\n  note: compared as pointers";
    m += expr_line(site);
    report(site, m);
}

void fail_near(const Site& site, const char* rule, const char* tol_label, Value left, Value right, double diff,
               Value tolerance, const Message& msg) {
    std::string m = first_line(site, std::string(" `") + rule + "` failed", msg);
    m += "\n  left: " + show(left);
    m += "\n right: " + show(right);
    m += "\n  diff: " + show(value_of(diff));
    m += "\n";
    m += tol_label;
    m += ": " + show(tolerance);
    m += expr_line(site);
    report(site, m);
}

void fail_bool(const Site& site, const Message& msg) {
    report(site, first_line(site, std::string(" failed: ") + site.left, msg));
}

void throws_nothing(const Site& site) {
    const std::string expected = site.right != nullptr ? std::string(" ") + site.right : std::string();
    report(site, first_line(site, std::string(" failed: `") + site.left + "` did not throw" + expected, {}));
}

void throws_text(const Site& site, const char* what, const char* substring) {
    if (what != nullptr && std::strstr(what, substring) != nullptr) return;
    std::string m = first_line(site, std::string(" failed: `") + site.left + "` threw " + site.right + " without " +
                                         debug_str(substring) + " in its message",
                               {});
    m += what != nullptr ? "\n  what: " + debug_str(what) : std::string("\n  what: (none: the type has no what())");
    report(site, m);
}

void throws_other(const Site& site) {
    if (rt::current_exception_is_foreign()) throw;
    report(site, first_line(site, std::string(" failed: `") + site.left + "` threw " + describe_current_exception() +
                                      "\n  expected: " + site.right,
                            {}));
}

void threw_unexpected(const Site& site) {
    if (rt::current_exception_is_foreign()) throw;
    report(site, first_line(site, std::string(" failed: `") + site.left + "` threw " + describe_current_exception(),
                            {}));
}

// The exact-text and any-exception throw forms.
void throws_exact_text(const Site& site, const char* what, const char* expected) {
    if (what != nullptr && std::strcmp(what, expected) == 0) return;
    std::string m = first_line(site, std::string(" failed: `") + site.left + "` threw " + site.right +
                                         " with another message",
                               {});
    m += "\n  expected: " + debug_str(expected);
    m += what != nullptr ? "\n    actual: " + debug_str(what) : std::string("\n    actual: (none: the type has no what())");
    report(site, m);
}

void throws_any() {
    if (rt::current_exception_is_foreign()) throw;
}

void fail_check(const char* message, std::size_t size, Location loc) {
    const rt::TallyRef tally = rt::current_tally();
    if (!tally) panic_text(message, size, loc);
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
