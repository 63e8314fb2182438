/*
 * Maps errno values to IoError kinds and implements the byte sinks. FdWriter and FileWriter go
 * through write_fd and write_without_sigpipe, and write_all loops over any Writer's write.
 * StdoutWriter and StdoutBatch share g_stdout_batch under stdout_lock: while a batch lives, small
 * standard-output writes are kept in its string until flush or its destructor writes them.
 * write_stdout_batch_while_dying reads the same pointer and relies on the caller's held lock.
 */
#include "base/io.hpp"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace zevatest {

Mutex& stdout_lock() {
    static Mutex m;
    return m;
}

Mutex& stderr_lock() {
    static Mutex m;
    return m;
}

namespace {
// The live StdoutBatch's bytes, or null.
std::string* g_stdout_batch ZEVA_GUARDED_BY(stdout_lock()) = nullptr;
// A write at least this long goes out at once, after the batch.
constexpr std::size_t kBatchDirect = std::size_t{1} << 20;
}  // namespace

// Only these errno values get a named kind; every other code, ENOSPC included, becomes Other, and
// the message is always strerror's text.
IoError IoError::from_errno(int code) {
    Kind k = Kind::Other;
    switch (code) {
    case ENOENT: k = Kind::NotFound; break;
    case EACCES:
    case EPERM: k = Kind::PermissionDenied; break;
    case EPIPE: k = Kind::BrokenPipe; break;
    case EINTR: k = Kind::Interrupted; break;
    default: break;
    }
    return IoError(k, code, std::strerror(code));
}

const char* IoError::kind_name(Kind k) {
    switch (k) {
    case Kind::NotFound: return "NotFound";
    case Kind::PermissionDenied: return "PermissionDenied";
    case Kind::BrokenPipe: return "BrokenPipe";
    case Kind::WriteZero: return "WriteZero";
    case Kind::Interrupted: return "Interrupted";
    case Kind::InvalidData: return "InvalidData";
    case Kind::Other: break;
    }
    return "Other";
}

namespace {
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
}  // namespace

std::string IoError::debug() const {
    if (code_ != 0) {
        // ENOSPC has no Kind of its own, so only its debug form names StorageFull in place of
        // Other.
        if (kind_ == Kind::Other && code_ == ENOSPC)
            return "Os { code: " + std::to_string(code_) + ", kind: StorageFull, message: " + quoted(message()) + " }";
        return "Os { code: " + std::to_string(code_) + ", kind: " + kind_name(kind_) + ", message: " + quoted(message()) +
               " }";
    }
    // A code of 0 marks an error made by custom(), which has its own debug form.
    return std::string("Custom { kind: ") + kind_name(kind_) + ", error: " + quoted(message()) + " }";
}

void Writer::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t n;
        try {
            n = write(bytes.data(), bytes.size());
        } catch (const IoError& e) {
            // EINTR retries the same bytes; any other IoError propagates, and the bytes already
            // written stay written.
            if (e.kind() == IoError::Kind::Interrupted) continue;
            throw;
        }
        // A write that accepts nothing would loop forever, so it ends the loop as WriteZero.
        if (n == 0) throw IoError::custom(IoError::Kind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(n);
    }
}

namespace {

// One write(2) with SIGPIPE blocked in the calling thread. A write to a
// pipe without reader raises SIGPIPE for this thread; it is taken here, so
// the write only fails with EPIPE. A SIGPIPE the thread had blocked itself
// is none of ours and stays pending.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t len) noexcept {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t old;
    (void)pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    const ssize_t n = ::write(fd, data, len);
    // errno is saved at once because the signal calls below may change it; callers read it after
    // the return.
    const int code = errno;
    // When SIGPIPE was already blocked, the mask is left alone and no pending SIGPIPE is consumed.
    if (!sigismember(&old, SIGPIPE)) {
        if (n < 0 && code == EPIPE) {
            const timespec no_wait{0, 0};
            // On EPIPE the pending SIGPIPE is taken with a zero timeout, so restoring the mask
            // does not deliver it; EINTR repeats the wait.
            while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
            }
        }
        (void)pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    errno = code;
    return n;
}

std::size_t write_fd(int fd, const char* data, std::size_t len) {
    const ssize_t n = write_without_sigpipe(fd, data, len);
    if (n < 0) throw IoError::from_errno(errno);
    return static_cast<std::size_t>(n);
}

}  // namespace

bool write_all_fd(int fd, const char* data, std::size_t len, Sigpipe sigpipe) noexcept {
    while (len > 0) {
        // Held pays for the mask calls on each attempt; Raised calls write directly.
        const ssize_t n = sigpipe == Sigpipe::Held ? write_without_sigpipe(fd, data, len) : ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 also ends the loop, since retrying it could spin without progress.
        if (n <= 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

void write_stderr(std::string_view bytes) noexcept {
    LockGuard g(stderr_lock());
    // The IoError is dropped inside the lock, which keeps this noexcept.
    try {
        FdWriter(2).write_all(bytes);
    } catch (const IoError&) {
    }
}

std::size_t FdWriter::write(const char* data, std::size_t len) { return write_fd(fd_, data, len); }

std::size_t StdoutWriter::write(const char* data, std::size_t len) {
    LockGuard g(stdout_lock());
    if (g_stdout_batch != nullptr) {
        // Pieces under 1 MiB are only appended and reported as fully written, so no system call
        // happens until the batch is flushed.
        if (len < kBatchDirect) {
            g_stdout_batch->append(data, len);
            return len;
        }
        // A large piece (a test's long output) is not copied into the
        // batch: what the batch holds goes first, then the piece.
        struct Clear {
            std::string& s;
            ~Clear() { s.clear(); }
        } clear{*g_stdout_batch};
        // The held bytes go first to keep standard-output order: a 2 MiB piece then follows
        // everything batched before it.
        FdWriter(1).write_all(*g_stdout_batch);
    }
    return write_fd(1, data, len);
}

StdoutBatch::StdoutBatch() {
    LockGuard g(stdout_lock());
    g_stdout_batch = &bytes_;
}

StdoutBatch::~StdoutBatch() {
    {
        LockGuard g(stdout_lock());
        // The pointer is cleared before flushing, so later writes go straight to descriptor 1;
        // flush takes the lock again on its own.
        g_stdout_batch = nullptr;
    }
    try {
        flush();
    } catch (const IoError&) {
        // Already reported, or about to be, by whoever left early.
    }
}

void StdoutBatch::flush() {
    LockGuard g(stdout_lock());
    struct Clear {
        std::string& s;
        ~Clear() { s.clear(); }  // also when the write fails
    } clear{bytes_};
    FdWriter(1).write_all(bytes_);
}

void write_stdout_batch_while_dying() noexcept {
    // No lock is taken here: the caller already holds stdout_lock for good.
    if (g_stdout_batch == nullptr) return;
    try {
        FdWriter(1).write_all(*g_stdout_batch);
    } catch (const IoError&) {
    }
    g_stdout_batch->clear();
}

FileWriter::FileWriter(const std::string& path, bool append) {
    // Without append the file is truncated on open; with it every write lands at the current end.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd_ < 0) throw IoError::from_errno(errno);
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileWriter::write(const char* data, std::size_t len) { return write_fd(fd_, data, len); }

bool touch_file(const std::string& path) {
    // Without O_TRUNC an existing file keeps its content; the descriptor is closed at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace zevatest
