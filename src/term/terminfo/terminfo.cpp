#include "term/terminfo/terminfo.hpp"

#include "term/terminfo/parser/compiled.hpp"
#include "term/terminfo/searcher.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevatest {

namespace {

TermInfoError io_failure(IoError e) {
    std::string text = e.message();
    return TermInfoError{TermInfoError::Kind::IoFailure, std::move(text), std::move(e)};
}

TermInfoError no_entry() {
    return io_failure(IoError::custom(IoError::Kind::NotFound, "terminfo file not found"));
}

}  // namespace

TermInfoResult terminfo_from_path(const std::string& path) {
    // Non-blocking, so that opening a FIFO returns at once; a FIFO, a device
    // or a socket is then treated as no entry (the name may have changed
    // since the search looked at it). A folder opens, and fails to parse.
    const UniqueFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (!file) return io_failure(IoError::from_errno(errno));
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return io_failure(IoError::from_errno(errno));
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return no_entry();

    // The parser never looks past max_compiled_entry_prefix bytes, so the
    // read stops there however large the file is. Entries are a few KiB:
    // the buffer starts small and doubles only while the file goes on.
    std::string bytes;
    std::size_t got = 0;
    while (got < max_compiled_entry_prefix) {
        if (got == bytes.size())
            bytes.resize(std::min(max_compiled_entry_prefix, std::max<std::size_t>(4096, 2 * bytes.size())));
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            return TermInfoError{TermInfoError::Kind::MalformedEntry,
                                 std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")",
                                 std::nullopt};
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }

    auto parsed = parse_terminfo(reinterpret_cast<const unsigned char*>(bytes.data()), got);
    if (auto* msg = std::get_if<std::string>(&parsed))
        return TermInfoError{TermInfoError::Kind::MalformedEntry, std::move(*msg), std::nullopt};
    return std::move(std::get<TermInfo>(parsed));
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
    TermInfoResult result = terminfo_from_name(term);
    if (std::holds_alternative<TermInfoError>(result)) {
        const char* msyscon = std::getenv("MSYSCON");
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
    info.strings["setaf"] = "\x1b[3%p1%dm";
    info.strings["setab"] = "\x1b[4%p1%dm";
    return info;
}

}  // namespace zevatest
