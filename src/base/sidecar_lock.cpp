#include "base/sidecar_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevatest {

namespace {

bool same_file(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

SidecarLock::SidecarLock(std::string path) : sidecar_(std::move(path) + ".lock") {
    // The holder removes the sidecar as it lets go: a lock taken on a file
    // that was removed meanwhile protects nothing, so it is taken again on
    // the file the path names now.
    for (;;) {
        // Never through a symbolic link: one planted at the sidecar's name
        // would have the harness create or lock a file elsewhere.
        const int fd = ::open(sidecar_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return;
        int r;
        do {
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
            ::close(fd);
            return;
        }
        if (same_file(fd, sidecar_)) {
            fd_ = fd;
            state_ = State::Held;
            return;
        }
        ::close(fd);
    }
}

SidecarLock::~SidecarLock() {
    if (fd_ < 0) return;
    // Removed while still held, so no process locks a sidecar on its way out.
    (void)::unlink(sidecar_.c_str());
    ::close(fd_);
}

}  // namespace zevatest
