// An advisory lock that says a file is in use by this process: an exclusive
// flock on a sidecar beside it (`<path>.lock`), taken without waiting and
// released, the sidecar removed, when the lock ends. The file itself is left
// alone, so a writer may still replace it by renaming another over it.
#pragma once

#include "base/noncopyable.hpp"

#include <string>

namespace zevatest {

class SidecarLock : NonCopyable {
public:
    enum class State {
        Held,         // this process holds the lock
        Busy,         // another process holds it
        Unavailable,  // the sidecar cannot be created (a read-only folder, say)
    };

    explicit SidecarLock(std::string path);
    ~SidecarLock();

    State state() const { return state_; }
    const std::string& sidecar() const { return sidecar_; }

private:
    std::string sidecar_;
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace zevatest
