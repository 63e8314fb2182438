// I/O errors and the byte-sink interface every output goes through. How an
// IoError travels, and every other kind of error, is in base/error.hpp.
#pragma once

#include "base/error.hpp"
#include "base/mutex.hpp"
#include "base/noncopyable.hpp"

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace zevatest {

// The harness's standard-output and standard-error locks: every write of
// the harness to descriptor 1 or 2 holds the matching one.
Mutex& stdout_lock();
Mutex& stderr_lock();

// An I/O failure. Thrown by writers and propagated unchanged to the entry,
// which reports its debug form once.
class IoError : public Error {
public:
    enum class Kind { NotFound, PermissionDenied, BrokenPipe, WriteZero, Interrupted, InvalidData, Other };

    static IoError from_errno(int code);
    static IoError custom(Kind kind, std::string message) { return IoError(kind, 0, std::move(message)); }

    Kind kind() const { return kind_; }
    int raw_os_error() const { return code_; }
    // "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }" or
    // "Custom { kind: WriteZero, error: \"failed to write whole buffer\" }".
    std::string debug() const;
    static const char* kind_name(Kind k);

private:
    IoError(Kind k, int code, std::string m) : Error(std::move(m)), kind_(k), code_(code) {}
    Kind kind_;
    int code_;  // 0 for errors that are not from the OS
};

// A byte sink. write() accepts some prefix of the bytes and returns its
// length, or throws IoError.
class Writer {
public:
    virtual ~Writer() = default;
    virtual std::size_t write(const char* data, std::size_t len) = 0;
    virtual void flush() = 0;
    // Writes every byte: retries interrupted writes, fails with WriteZero
    // ("failed to write whole buffer") when a write accepts nothing. The
    // loop over any Writer; on a bare descriptor, write_all_fd below.
    void write_all(std::string_view bytes);
};

// Writes to a descriptor it does not own, taking no lock: the caller holds
// whatever lock the descriptor needs. SIGPIPE is held back during each
// write (a closed reader is the IoError BrokenPipe, never the end of the
// process) and left at whatever action the process has otherwise, so tests
// and the processes they start see its default.
class FdWriter final : public Writer {
public:
    explicit FdWriter(int fd) : fd_(fd) {}
    std::size_t write(const char* data, std::size_t len) override;
    void flush() override {}

private:
    int fd_;
};

// Writes all of `data` to descriptor `fd`: the one write-everything loop
// on a bare descriptor (FdWriter's writes, the monitor's records, the crash
// handlers, the acknowledgements). Retries interrupted and partial writes;
// SIGPIPE is held back around each write, so a closed reader is EPIPE, never
// the end of the process (Sigpipe::Raised leaves it to the process's action,
// saving two system calls a write, for a writer whose process ends anyway
// when its reader is gone). False when a write fails (errno says why) or
// accepts nothing. Async-signal-safe: no allocation, no lock.
enum class Sigpipe { Held, Raised };
bool write_all_fd(int fd, const char* data, std::size_t len, Sigpipe sigpipe = Sigpipe::Held) noexcept;

// Writes all of `bytes` to descriptor 2 under the standard-error lock, for
// warnings and last words: a failure is dropped, there is nowhere left to
// report it.
void write_stderr(std::string_view bytes) noexcept;

// Writes straight to file descriptor 1 under the harness's standard-output
// lock (one lock per write call). Unbuffered, so flush does nothing.
class StdoutWriter final : public Writer {
public:
    std::size_t write(const char* data, std::size_t len) override;
    void flush() override {}
};

// While a StdoutBatch lives, what StdoutWriter writes is collected and
// written out by flush() in one go: what the monitor prints for the records
// of one read, or the console for one event of a run without the monitor.
// The destructor writes what is left, ignoring errors. One at a time.
class StdoutBatch : NonCopyable {
public:
    StdoutBatch();
    ~StdoutBatch();
    // Writes what was collected (throws IoError; the bytes are dropped then).
    void flush();

private:
    std::string bytes_;
};

// For a process about to abort, with the standard-output lock held for
// good: writes what a live StdoutBatch has collected, ignoring errors, so it
// is not lost and comes out before the last words.
void write_stdout_batch_while_dying() noexcept ZEVA_REQUIRES(stdout_lock());

// A file opened for writing (created or truncated, mode 0666 before umask).
class FileWriter final : public Writer, NonCopyable {
public:
    // Truncates the file, or with `append` adds to it. Throws IoError.
    explicit FileWriter(const std::string& path, bool append = false);
    ~FileWriter() override;
    std::size_t write(const char* data, std::size_t len) override;
    void flush() override {}

private:
    int fd_ = -1;
};

// Creates the file when it does not exist (mode 0666 before umask), leaving
// any content; returns false when it cannot.
bool touch_file(const std::string& path);

}  // namespace zevatest
