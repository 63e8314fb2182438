#include "base/read_file.hpp"

#include "base/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevatest {

std::variant<std::string, ReadFailure> read_whole_file(const std::string& path, std::size_t limit) {
    const UniqueFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (!file) return ReadFailure{ReadFailure::Step::Open, IoError::from_errno(errno)};
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return ReadFailure{ReadFailure::Step::Open, IoError::from_errno(errno)};
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return ReadFailure{ReadFailure::Step::NotAFile,
                           IoError::custom(IoError::Kind::InvalidData, "not a regular file")};

    // Files under /proc and /sys report a size of 0, so the size is only a
    // first guess: the buffer doubles while the file goes on.
    std::string bytes;
    const auto size_hint = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1;
    std::size_t got = 0;
    while (got < limit) {
        if (got == bytes.size())
            bytes.resize(std::min(limit, std::max({std::size_t{4096}, size_hint, 2 * bytes.size()})));
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadFailure{ReadFailure::Step::Read, IoError::from_errno(errno)};
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> try_read_file(const std::string& path, std::size_t limit) {
    std::variant<std::string, ReadFailure> read = read_whole_file(path, limit);
    if (auto* bytes = std::get_if<std::string>(&read)) return std::move(*bytes);
    return std::nullopt;
}

}  // namespace zevatest
