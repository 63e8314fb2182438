// Finding a terminal's compiled entry in the terminfo database directories.
#pragma once

#include <optional>
#include <string>

namespace zevatest {

// The path of the compiled entry for `term`, or nothing. Directories are
// searched in this order: $TERMINFO (its raw bytes); then either the
// ":"-separated $TERMINFO_DIRS (an empty piece stands for
// /usr/share/terminfo) or, when that is unset or not UTF-8, the home
// directory's .terminfo, /etc/terminfo, /lib/terminfo, /usr/share/terminfo
// and /boot/system/data/terminfo. A directory that does not exist is
// skipped; in one that does, <dir>/<first char>/<term> is tried before
// <dir>/<first char as lowercase hex>/<term>; a FIFO, a device or a socket
// there is passed over like a missing name. An empty or non-UTF-8 name finds nothing.
std::optional<std::string> get_dbpath_for_term(const std::string& term);

}  // namespace zevatest
