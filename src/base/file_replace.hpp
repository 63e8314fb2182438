// Writing a whole file that other people may have pointed somewhere: the
// one way the harness writes its files (the report file, the benchmark
// export, baselines).
#pragma once

#include "base/io.hpp"
#include "base/result.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace zevatest {

// Writes what `fill` writes to the file `path` names, following symbolic
// links to their final target:
// - a regular file, or no file yet: `fill` writes a new file created
//   beside the target with O_CREAT | O_EXCL | O_NOFOLLOW under a fresh name,
//   which is then renamed over the target, so readers see the old or the new
//   report, never half of one; a symbolic link planted at the temporary name
//   makes the creation fail instead of being followed. An existing file keeps
//   its permission bits.
// - a device, a FIFO or a socket: written in place, never replaced.
// Throws IoError (a directory is EISDIR); the temporary file is removed then.
void write_file_replacing(const std::string& path, const std::function<void(Writer&)>& fill);

// The same with `text` as the whole file; what failed as the system's words
// for it ("Permission denied").
Status write_file_text(const std::string& path, std::string_view text);

}  // namespace zevatest
