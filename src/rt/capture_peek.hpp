// The output of the tests running in a stopped process forked from this
// one, read from its memory: the process cannot answer a request, and
// continuing it would let its tests run on.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zevatest::rt {

struct PeekedOutput {
    std::size_t test_id;
    std::string bytes;
};

// The captured output of each test registered as running in process `pid`
// (register_running_capture), read with process_vm_readv at the addresses
// this process has. `pid` must be stopped and forked from this process
// without an exec in between. Empty when the memory cannot be read (the
// kernel refuses, or the layout of a std::string is not one this reader
// knows); a buffer caught in the middle of growing is left out.
std::vector<PeekedOutput> peek_running_outputs(pid_t pid);

}  // namespace zevatest::rt
