// Panic reports and payload classification.
#include "rt/panic.hpp"

#include "base/demangle.hpp"
#include "rt/capture.hpp"
#include "rt/context.hpp"
#include "rt/section_label.hpp"
#include "rt/thread.hpp"

#include <zevatest/panic.hpp>

#include <cxxabi.h>
#include <typeinfo>

namespace zevatest {

// Each Panic owns its own heap string: the copy constructor allocates a fresh one, and the
// destructor deletes only that one.
Panic::Panic(const std::string& message) : message_(new std::string(message)) {}
Panic::Panic(const std::string& message, detail::Location where)
    : message_(new std::string(message)), where_(where) {}
Panic::Panic(const Panic& other) : message_(new std::string(*other.message_)), where_(other.where_) {}
// Assignment copies the text into the string this object already owns instead of allocating
// another.
Panic& Panic::operator=(const Panic& other) {
    *message_ = *other.message_;
    where_ = other.where_;
    return *this;
}
Panic::~Panic() { delete message_; }

namespace rt {

std::string unexpected_exception_line() {
    std::string line = "error: unexpected exception of type `" + current_exception_type_name() + "`";
    // Rethrowing the exception being handled lets the catch clauses read what() from a
    // std::exception; any other type leaves the line without text after the type name.
    try {
        throw;
    } catch (const std::exception& e) {
        const char* what = e.what();  // an override may return null
        line += ": ";
        line += what != nullptr ? what : "";
    } catch (...) {
    }
    return line + "\n";
}

void print_panic_report(std::string_view report) {
    // The section line is added to a copy so that the report and its section go out in a single
    // write. For example, "thread 'main' panicked at a.cpp:3:7:\nboom\n" in section "parse" gains
    // "in section: parse\n".
    if (const SectionLabel section = current_section_label()) {
        std::string r(report);
        r += "in section: " + *section + "\n";
        write_stream(2, r.data(), r.size());
        return;
    }
    write_stream(2, report.data(), report.size());
}

std::string panic_report(std::string_view file, std::uint64_t line, std::uint64_t col, std::string_view message) {
    std::string r;
    const std::string& name = current_thread_name();
    r.reserve(name.size() + file.size() + message.size() + 64);
    r += "thread '";
    r += name;
    r += "' panicked at ";
    r += file;
    r += ':';
    r += std::to_string(line);
    r += ':';
    r += std::to_string(col);
    r += ":\n";
    r += message;
    r += '\n';
    return r;
}

PanicPayload payload_from_current_exception(const TestDesc& desc) {
    // A test without a source path is reported at "<unknown>:0:0".
    if (desc.source_path.empty()) return payload_from_current_exception("<unknown>", 0, 0);
    return payload_from_current_exception(desc.source_path, desc.start_line, desc.start_col);
}

PanicPayload payload_from_current_exception(std::string_view file, std::uint64_t line, std::uint64_t col) {
    // Foreign unwinding from thread exit or cancellation is rethrown before the catch (...) below
    // could swallow it.
    if (current_exception_is_foreign()) throw;
    PanicPayload p;
    try {
        throw;
    } catch (const Panic& e) {
        // The Panic's message becomes the payload unchanged, and no second report is printed.
        return e.message();  // panic_at printed the report when it threw
    } catch (const std::string& e) {
        p = e;
    } catch (const char* e) {
        p = std::string(e ? e : "");
    } catch (const std::exception& e) {
        const char* what = e.what();  // a user's override may return null
        p = std::string(what != nullptr ? what : "");
    } catch (...) {
        // Never null here: only a foreign exception has no C++ type, and
        // those were rethrown above.
        const std::type_info* t = abi::__cxa_current_exception_type();
        p = std::type_index(t ? *t : typeid(void));
    }
    // Only a text payload adds its text to the report; a type payload gives the type name alone.
    const auto* text = std::get_if<std::string>(&p);
    print_panic_report(panic_report(file, line, col,
                                    unexpected_exception_text(current_exception_type_name(), text ? *text : "")));
    return p;
}

// Type "std::runtime_error" with what "bad" gives "unexpected exception std::runtime_error: bad";
// an empty what gives only "unexpected exception std::runtime_error".
std::string unexpected_exception_text(std::string_view type, std::string_view what) {
    std::string s = "unexpected exception ";
    s += type;
    if (!what.empty()) {
        s += ": ";
        s += what;
    }
    return s;
}

std::string test_position(const TestDesc& desc) {
    if (desc.source_path.empty()) return {};
    return std::string(desc.source_path) + ':' + std::to_string(desc.start_line);
}

FailureSource failure_source_of_current_exception(const TestDesc& desc) {
    try {
        throw;
    } catch (const Panic& e) {
        const detail::Location at = e.where();
        // A Panic that recorded a file names its own raising line, otherwise the test's position;
        // its error_type stays empty.
        if (at.file != nullptr) return {std::string(at.file) + ':' + std::to_string(at.line), {}};
        return {test_position(desc), {}};
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        // Any other exception gets the test's position and its demangled type name.
        return {test_position(desc), t != nullptr ? demangle(t->name()) : std::string("an unknown exception")};
    }
}

bool current_exception_is_foreign() {
    // std::current_exception() yields nothing for an exception it cannot
    // share, which is exactly a non-C++ one.
    return !std::current_exception();
}

// A message "bad input" writes "Error: bad input\n", followed by a section line when inside a
// section.
void print_returned_error(std::string_view message) {
    std::string line;
    line.reserve(message.size() + 8);
    line += "Error: ";
    line += message;
    line += '\n';
    print_panic_report(line);
}

}  // namespace rt

namespace detail {

void panic_at(const std::string& message, Location loc) {
    std::string text = message;
    // Context lines are added before printing, so the printed report and the thrown Panic carry
    // the same text. The report is written before the throw, which is why
    // payload_from_current_exception prints nothing for a Panic.
    rt::append_context(text);
    rt::print_panic_report(rt::panic_report(loc.file ? loc.file : "<unknown>", loc.line, loc.col, text));
    throw Panic(text, loc);
}

// The explicit size allows a message that contains NUL bytes or has no terminator.
void panic_text(const char* message, std::size_t size, Location loc) { panic_at(std::string(message, size), loc); }

}  // namespace detail
}  // namespace zevatest
