#include "base/file_replace.hpp"

#include <cstring>

#include "base/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevatest {

namespace {

constexpr int kMaxLinks = 40;     // as the kernel's own limit (ELOOP)
constexpr int kMaxAttempts = 100;  // fresh temporary names tried before giving up
constexpr std::size_t kNameMax = NAME_MAX;

std::string folder_prefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string read_link(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) throw IoError::from_errno(errno);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// `path` with every symbolic link in its last component followed (a
// relative link is read from the link's own folder). A dangling link gives
// the path it points to, which is then created.
std::string final_target(std::string path) {
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target = read_link(path);
        path = (!target.empty() && target[0] == '/') ? std::move(target) : folder_prefix(path) + target;
    }
    throw IoError::from_errno(ELOOP);
}

// A name beside `target` that is hard to guess; creation refuses it when
// anything already has it.
std::string temporary_name(const std::string& target, unsigned attempt) {
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long x = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                           (static_cast<unsigned long long>(::getpid()) << 32) ^ attempt ^
                           static_cast<unsigned long long>(now.tv_sec);
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix = ".tmp.";
    for (int i = 0; i < 12; ++i) {
        suffix += kDigits[x % 36];
        x /= 36;
    }
    // The name fits in a folder entry (NAME_MAX) whatever the target's
    // length: a long one is shortened.
    const std::size_t slash = target.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t keep = std::min(target.size() - base, kNameMax - suffix.size());
    return target.substr(0, base + keep) + suffix;
}

void write_all_to(int fd, const std::function<void(Writer&)>& fill) {
    FdWriter out(fd);
    fill(out);
}

void write_in_place(const std::string& target, const std::function<void(Writer&)>& fill) {
    UniqueFd file{::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)};
    if (!file) throw IoError::from_errno(errno);
    write_all_to(file.get(), fill);
    if (::close(file.release()) != 0) throw IoError::from_errno(errno);
}

void replace_regular(const std::string& target, const struct stat* existing,
                     const std::function<void(Writer&)>& fill) {
    std::string tmp;
    UniqueFd file;
    for (unsigned attempt = 0; !file; ++attempt) {
        tmp = temporary_name(target, attempt);
        file.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file && (errno != EEXIST || attempt + 1 >= kMaxAttempts)) throw IoError::from_errno(errno);
    }
    try {
        if (existing != nullptr && ::fchmod(file.get(), existing->st_mode & 07777) != 0)
            throw IoError::from_errno(errno);
        write_all_to(file.get(), fill);
        // On disk before it takes the target's name: a machine that stops
        // then leaves the old file or the new one, never an empty one.
        if (::fsync(file.get()) != 0) throw IoError::from_errno(errno);
        if (::close(file.release()) != 0) throw IoError::from_errno(errno);
        if (::rename(tmp.c_str(), target.c_str()) != 0) throw IoError::from_errno(errno);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
}

}  // namespace

void write_file_replacing(const std::string& path, const std::function<void(Writer&)>& fill) {
    const std::string target = final_target(path);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) throw IoError::from_errno(errno);
        replace_regular(target, nullptr, fill);
    } else if (S_ISREG(st.st_mode)) {
        replace_regular(target, &st, fill);
    } else if (S_ISDIR(st.st_mode)) {
        throw IoError::from_errno(EISDIR);
    } else {
        write_in_place(target, fill);
    }
}

Status write_file_text(const std::string& path, std::string_view text) {
    try {
        write_file_replacing(path, [&](Writer& out) { out.write_all(text); });
        return ok_status();
    } catch (const IoError& e) {
        return Failure{e.raw_os_error() != 0 ? std::strerror(e.raw_os_error()) : e.message()};
    }
}

}  // namespace zevatest
