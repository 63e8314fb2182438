// Reading a whole file into memory: the one reader of the harness's small
// files (settings under /proc and /sys, baselines, terminfo entries).
#pragma once

#include "base/io.hpp"
#include "base/result.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace zevatest {

struct ReadFailure {
    enum class Step {
        Open,     // open(2) or fstat(2) failed: `error` says why (NotFound: no file)
        NotAFile, // a FIFO, a device or a socket (`error` is a custom InvalidData)
        Read,     // read(2) failed; a folder fails here (EISDIR)
    };
    Step step;
    IoError error;
};

// The bytes of the file at `path`, at most `limit` of them (a longer file
// is cut there, not refused), or where it failed. The file is opened without
// blocking and never becomes a controlling terminal, so a FIFO put where a
// file was expected is refused at once instead of waiting for a writer.
// Interrupted reads are retried.
Result<std::string, ReadFailure> read_whole_file(const std::string& path,
                                                 std::size_t limit = std::numeric_limits<std::size_t>::max());

// The same bytes, or nothing whatever the failure: for the files that are
// only looked at when they are there.
std::optional<std::string> try_read_file(const std::string& path,
                                         std::size_t limit = std::numeric_limits<std::size_t>::max());

// What an open descriptor (a pipe) gives until its end, or nothing when a
// read fails.
std::optional<std::string> read_to_end(int fd);

}  // namespace zevatest
