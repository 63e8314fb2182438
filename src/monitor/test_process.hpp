// The monitor's test process, its own side: the records it sends as its
// scheduler reports events (EventSink), and how it ends once its run is
// over (end_test_process). The layout of the records is wire.hpp's; what
// they may say, the ledger's and the policy's.
#pragma once

#include "base/mutex.hpp"
#include "run/scheduler.hpp"
#include "model/event.hpp"
#include "monitor/ledger.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zevatest::monitor {

// The status of a test process whose run ended well but in which
// LeakSanitizer found leaks (LeakSanitizer's own exit code).
inline constexpr int kLeaksStatus = 23;

// Writes each event's record at once: a result that completed reaches the
// monitor before anything that happens later can lose it. A start is only
// counted in the ledger, and the count goes before every record: the
// monitor reads the count before it reads the pipe, so it knows which tests
// run whenever it looks, and when the process ends. A completion is marked
// in the ledger before its record is written. With output capture off,
// tests write to the real standard output, so each record, starts
// included, is written and waited for until the monitor has printed it
// (`ack_fd` >= 0): the order on standard output is the in-process one.
class EventSink {
public:
    // `ids`: the test process's plan, in order (a test's slot in the
    // ledger is its position there).
    EventSink(int fd, int ack_fd, bool passing_output, Ledger& ledger, const std::vector<TestId>& ids);

    void add(const TestEvent& event);
    // The run is over: marks the ledger, then sends Done.
    void done();
    // The harness itself failed in the test process: the monitor reports it.
    void fatal(std::string_view report);
    // The first part of running test `id`'s output, sent before the test
    // completes so that the test process does not hold it all. From any
    // thread.
    void output(std::size_t id, std::string_view bytes);

private:
    void begin();
    void send(const std::string& bytes);

    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    int fd_;
    int ack_fd_;
    bool passing_output_;
    Ledger& ledger_;
    std::vector<std::size_t> slot_;  // by id
    std::string buf_;
    Mutex send_lock_;  // one record at a time on the pipe
};

// The test process's own descriptors: records to the monitor, crash and
// dump records, and with output capture off the monitor's acknowledgements
// (-1 otherwise).
struct TestProcessFds {
    int events = -1;
    int crash = -1;
    int ack = -1;
};

// The test process's life after the fork, once it holds only its own
// descriptors: installs the crash and dump handlers, runs the plan that
// `plan` builds (its tests are `ids`, in order) and sends each event, then
// ends the process (end_test_process). A fatal error of the harness is
// sent to the monitor, which reports it.
[[noreturn]] void run_test_process(const TestProcessFds& fds, Ledger& ledger, const std::vector<TestId>& ids,
                                   const TestOpts& opts, const std::function<RunPlan()>& plan);

// Makes the calling process (a test process, just forked) end with the
// monitor: when the monitor's thread dies, whatever ends it (SIGKILL
// included), the kernel signals the test process, which then kills its
// whole process group: the processes its tests started go with it. False
// when the monitor is gone already.
bool end_with_monitor(pid_t monitor_pid);

// Ends the test process after its run: flushes what the C and C++ streams
// hold (unless a thread left behind holds standard output's lock), writes
// the coverage data of gcov or of LLVM's profile runtime when the program
// has them, and runs LeakSanitizer's check when it is linked in; then
// _exit: status 0, or kLeaksStatus when LeakSanitizer found leaks (its
// report is on standard error). The tools are found through weak
// references: a program built without them needs nothing.
[[noreturn]] void end_test_process();

}  // namespace zevatest::monitor
