// Terminfo entries: finding, reading and the built-in console entry.
#pragma once

#include "base/io.hpp"
#include "base/result.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zevatest {

// One terminal description. Capabilities are keyed by their short terminfo
// names (a few string capabilities without a usable short name by their
// long name). Present booleans are true; string values are raw bytes.
struct TermInfo {
    std::vector<std::string> names;
    std::map<std::string, bool, std::less<>> bools;
    std::map<std::string, std::uint32_t, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> strings;
};

struct TermInfoError {
    enum class Kind {
        TermNotSet,      // TERM unset or not UTF-8
        MalformedEntry,  // the entry file was read but rejected by the parser
        IoFailure,       // no entry file, or it could not be opened
    };
    Kind kind;
    std::string message;        // the parser's message, or the I/O error's text
    std::optional<IoError> io;  // set for IoFailure
};

using TermInfoResult = Result<TermInfo, TermInfoError>;

// The entry of the terminal named by $TERM. When that lookup fails and
// $MSYSCON is "mintty.exe", the built-in console entry instead.
TermInfoResult terminfo_from_env();
// The entry of a named terminal from the database (see searcher.hpp).
TermInfoResult terminfo_from_name(const std::string& name);
// The entry stored in one file; a FIFO, a device or a socket is no entry,
// the same NotFound error as a missing file, found without blocking.
TermInfoResult terminfo_from_path(const std::string& path);
// The built-in entry for the mintty console ("cygwin", 8 colours).
TermInfo msys_terminfo();

}  // namespace zevatest
