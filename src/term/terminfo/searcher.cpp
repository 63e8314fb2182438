#include "term/terminfo/searcher.hpp"

#include "base/utf8.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zevatest {

namespace {

constexpr const char* kSystemDir = "/usr/share/terminfo";

bool metadata_ok(const std::filesystem::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// A FIFO, a device or a socket is never an entry: opening or reading one
// could block start-up, so such a name is passed over like a missing one.
// (A folder is still found; reading it fails as a malformed entry.)
bool is_entry_file(const std::filesystem::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// $HOME when set, else the account database's entry for this user.
std::optional<std::string> home_dir() {
    // An empty HOME names no directory; the account database decides then.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 1024);
    for (;;) {
        struct passwd pw;
        struct passwd* result = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || result == nullptr || pw.pw_dir == nullptr) return std::nullopt;
        return std::string(pw.pw_dir);
    }
}

std::vector<std::filesystem::path> search_dirs() {
    std::vector<std::filesystem::path> dirs;
    if (const char* terminfo = std::getenv("TERMINFO")) dirs.emplace_back(terminfo);

    const char* dirs_env = std::getenv("TERMINFO_DIRS");
    if (dirs_env != nullptr && utf8::valid(dirs_env)) {
        std::string_view rest(dirs_env);
        for (;;) {
            const auto colon = rest.find(':');
            const std::string_view piece = rest.substr(0, colon);
            dirs.emplace_back(piece.empty() ? std::string_view(kSystemDir) : piece);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    } else {
        if (auto home = home_dir()) dirs.push_back(std::filesystem::path(*home) / ".terminfo");
        for (const char* d : {"/etc/terminfo", "/lib/terminfo", kSystemDir, "/boot/system/data/terminfo"})
            dirs.emplace_back(d);
    }
    return dirs;
}

}  // namespace

std::optional<std::string> get_dbpath_for_term(const std::string& term) {
    if (term.empty() || !utf8::valid(term)) return std::nullopt;
    // TERM comes from outside: a name that is a path ("/", "." or "..") would
    // make the search open a file outside the database, so such names have no
    // entry.
    if (term.find('/') != std::string::npos || term == "." || term == "..") return std::nullopt;
    const utf8::Decoded first = utf8::decode_at(term, 0);
    const std::string letter = term.substr(0, first.len);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(first.cp));

    for (const auto& dir : search_dirs()) {
        if (!metadata_ok(dir)) continue;
        for (const std::string& sub : {letter, std::string(hex)}) {
            auto candidate = dir / sub / term;
            if (is_entry_file(candidate)) return candidate.string();
        }
    }
    return std::nullopt;
}

}  // namespace zevatest
