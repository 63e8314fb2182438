#include "base/read_file.hpp"

#include "base/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zevatest {

namespace {

// Reads `fd` to its end, at most `limit` bytes; `size_hint`: a first guess
// of the size. The error of the read that failed, if one did.
std::variant<std::string, IoError> read_all(int fd, std::size_t limit, std::size_t size_hint) {
    std::string bytes;
    std::size_t got = 0;
    while (got < limit) {
        if (got == bytes.size())
            bytes.resize(std::min(limit, std::max({std::size_t{4096}, size_hint, 2 * bytes.size()})));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoError::from_errno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

Result<std::string, ReadFailure> read_whole_file(const std::string& path, std::size_t limit) {
    const UniqueFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (!file) return ReadFailure{ReadFailure::Step::Open, IoError::from_errno(errno)};
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return ReadFailure{ReadFailure::Step::Open, IoError::from_errno(errno)};
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return ReadFailure{ReadFailure::Step::NotAFile,
                           IoError::custom(IoError::Kind::InvalidData, "not a regular file")};

    // Files under /proc and /sys report a size of 0, so the size is only a
    // first guess: the buffer doubles while the file goes on.
    const auto size_hint = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1;
    std::variant<std::string, IoError> read = read_all(file.get(), limit, size_hint);
    if (auto* error = std::get_if<IoError>(&read)) return ReadFailure{ReadFailure::Step::Read, std::move(*error)};
    return std::move(std::get<std::string>(read));
}

std::optional<std::string> read_to_end(int fd) {
    std::variant<std::string, IoError> read = read_all(fd, std::numeric_limits<std::size_t>::max(), 0);
    if (auto* bytes = std::get_if<std::string>(&read)) return std::move(*bytes);
    return std::nullopt;
}

std::optional<std::string> try_read_file(const std::string& path, std::size_t limit) {
    Result<std::string, ReadFailure> read = read_whole_file(path, limit);
    if (read.ok()) return std::move(read).value();
    return std::nullopt;
}

}  // namespace zevatest
