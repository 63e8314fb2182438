/*
 * Loads terminfo entries. terminfo_from_env takes the name from TERM and calls terminfo_from_name,
 * which finds a file with get_dbpath_for_term and hands it to terminfo_from_path; that function
 * reads at most the parser's prefix and decodes it. Open errors and missing entries become
 * IoFailure, while read and parse errors become MalformedEntry. msys_terminfo supplies a built-in
 * entry used as the fallback.
 */
#include "term/terminfo/terminfo.hpp"

#include "term/terminfo/parser/compiled.hpp"
#include "term/terminfo/searcher.hpp"
#include "base/read_file.hpp"
#include "base/utf8.hpp"

#include <cstdlib>
#include <cstring>

namespace zevatest {

namespace {

TermInfoError io_failure(IoError e) {
    // The text is copied out before e is moved into the error record.
    std::string text = e.message();
    return TermInfoError{TermInfoError::Kind::IoFailure, std::move(text), std::move(e)};
}

// The same NotFound error is used both for a name with no file and for a path that is not a file.
TermInfoError no_entry() {
    return io_failure(IoError::custom(IoError::Kind::NotFound, "terminfo file not found"));
}

}  // namespace

TermInfoResult terminfo_from_path(const std::string& path) {
    // The parser never looks past max_compiled_entry_prefix bytes, so the
    // read stops there however large the file is. A FIFO, a device or a
    // socket is no entry (the name may have changed since the search looked
    // at it); a folder opens, and fails at the read.
    Result<std::string, ReadFailure> read = read_whole_file(path, max_compiled_entry_prefix);
    if (!read.ok()) {
        ReadFailure* failed = &read.error();
        // Only open errors keep the I/O error; a failed read is reported as a malformed entry
        // whose message carries the OS error number.
        switch (failed->step) {
        case ReadFailure::Step::Open: return io_failure(std::move(failed->error));
        case ReadFailure::Step::NotAFile: return no_entry();
        case ReadFailure::Step::Read: break;
        }
        return TermInfoError{TermInfoError::Kind::MalformedEntry,
                             failed->error.message() + " (os error " + std::to_string(failed->error.raw_os_error()) + ")",
                             std::nullopt};
    }
    const std::string& bytes = read.value();
    Result<TermInfo> parsed = parse_terminfo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!parsed.ok()) return TermInfoError{TermInfoError::Kind::MalformedEntry, std::move(parsed).error().message, std::nullopt};
    return std::move(parsed).value();
}

TermInfoResult terminfo_from_name(const std::string& name) {
    const auto path = get_dbpath_for_term(name);
    if (!path) return no_entry();
    return terminfo_from_path(*path);
}

TermInfoResult terminfo_from_env() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || !utf8::valid(term))
        return TermInfoError{TermInfoError::Kind::TermNotSet, "TERM environment variable not set", std::nullopt};
    // An unset or non-UTF-8 TERM returns before this point, so the fallback below never applies to
    // it.
    TermInfoResult result = terminfo_from_name(term);
    if (!result.ok()) {
        const char* msyscon = std::getenv("MSYSCON");
        // The fallback is taken only when MSYSCON is exactly "mintty.exe", and the original lookup
        // error is then dropped.
        if (msyscon != nullptr && std::strcmp(msyscon, "mintty.exe") == 0) return msys_terminfo();
    }
    return result;
}

TermInfo msys_terminfo() {
    TermInfo info;
    info.names = {"cygwin"};
    info.numbers["colors"] = 8;
    info.strings["sgr0"] = "\x1b[0m";
    info.strings["bold"] = "\x1b[1m";
    // The parameter is inserted in decimal by the parameter language, so a value of 2 gives ESC [
    // 3 2 m.
    info.strings["setaf"] = "\x1b[3%p1%dm";
    info.strings["setab"] = "\x1b[4%p1%dm";
    return info;
}

}  // namespace zevatest
