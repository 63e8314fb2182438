// Crash records from signal handlers and exit().
#include "monitor/crash.hpp"

#include "base/io.hpp"
#include "base/mutex.hpp"
#include "monitor/backtrace.hpp"
#include "monitor/ledger.hpp"
#include "monitor/crash_pipe.hpp"
#include "rt/process.hpp"
#include "rt/capture.hpp"
#include "rt/section_label.hpp"
#include "rt/thread.hpp"

#include <atomic>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// The sanitizers' hooks (AddressSanitizer, UndefinedBehaviorSanitizer, ...);
// each is null when the program has no sanitizer.
extern "C" {
void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));
void __asan_set_error_report_callback(void (*)(const char*)) __attribute__((weak));
// Present in a ThreadSanitizer build.
void __tsan_init() __attribute__((weak));
}

namespace zevatest::monitor::crash {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Enough for the handler and the C library calls it makes, with room for
// a sanitizer's frames; a worker's reserve (rt::kThreadReserve) is this size.
constexpr std::size_t kAltStackSize = rt::kThreadReserve;

// Written once by install(), before any test thread exists; read by the
// handlers. A process the test process forks inherits the handlers but is
// not the test process: they act only in `g_pid`.
int g_fd = -1;
pid_t g_pid = 0;
Ledger* g_ledger = nullptr;
// How long a crash waits for the tests beside it to finish.
constexpr int kNeighbourWaitMs = 3000;
// 0: no record yet; 1: a thread is writing it; 2: written.
std::atomic<int> g_record{0};
// Tests whose own thread crashed too while the record was being written:
// they will never report, and the record does not wait for them.
std::atomic<long> g_crashed_too{0};

// AddressSanitizer's report of the error that ends the process, kept
// until its death callback sends it.
std::atomic<const char*> g_sanitizer_report{nullptr};

// Whether the calling thread has its alternate signal stack.
constinit thread_local bool t_has_alt_stack = false;

// Threads other than the harness's workers take their alternate stack from
// a pool: a thread returns its stack when it ends, so a run of many such
// threads allocates only as many as run at once.
struct AltStackPool {
    Mutex lock;
    std::vector<void*> free ZEVA_GUARDED_BY(lock);
};
AltStackPool* g_pool = nullptr;  // never freed: the test process ends with _exit

struct PooledAltStack {
    void* mem = nullptr;
    ~PooledAltStack() {
        if (mem == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        (void)sigaltstack(&off, nullptr);
        LockGuard g(g_pool->lock);
        g_pool->free.push_back(mem);
    }
};
thread_local PooledAltStack t_pooled_alt_stack;

bool set_alt_stack(void* mem, std::size_t size) {
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = size;
    return sigaltstack(&ss, nullptr) == 0;
}

// The start hook. A worker offers the reserve mapped with its stack, which
// is reused only after the thread is joined: nothing to give back and no
// system call when the thread ends.
void give_thread_alt_stack(void* reserve, std::size_t size) {
    if (t_has_alt_stack) return;
    if (reserve != nullptr) {
        t_has_alt_stack = set_alt_stack(reserve, size);
        return;
    }
    void* mem = nullptr;
    {
        LockGuard g(g_pool->lock);
        if (!g_pool->free.empty()) {
            mem = g_pool->free.back();
            g_pool->free.pop_back();
        }
    }
    if (mem == nullptr) {
        // Not malloc: its first call on a new thread attaches the thread to
        // an arena, which costs more than the test it runs.
        mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED) return;  // no stack: a stack overflow then goes unrecorded
    }
    if (!set_alt_stack(mem, kAltStackSize)) {
        LockGuard g(g_pool->lock);
        g_pool->free.push_back(mem);
        return;
    }
    t_pooled_alt_stack.mem = mem;
    t_has_alt_stack = true;
}

// Other threads of the test may be appending: hold them off if the lock is
// free. If this thread died while holding it, read anyway (hence no
// analysis here); a test that wrecked its own buffer can only garble its
// own record.
// Returns whether the output ends inside a line.
bool write_crash_output(int fd, rt::CaptureBuffer& buf) noexcept ZEVA_NO_THREAD_SAFETY_ANALYSIS {
    const TryLockGuard g(buf.lock);
    crash_pipe::output(fd, buf.bytes.data(), buf.bytes.size());
    return !buf.bytes.empty() && buf.bytes.back() != '\n';
}

// Whether the calling thread belongs to a test still running: inside a
// body, or holding the open buffer of one.
bool in_running_test(const rt::CaptureBuffer* buf) noexcept { return (buf != nullptr && !buf->closed) || rt::in_body(); }

// After the test's output: the sanitizer's report, when it gave it to us.
void write_sanitizer_report() noexcept {
    const char* report = g_sanitizer_report.load();
    static constexpr char kNote[] = "\n(the sanitizer's report is on standard error)\n";
    static constexpr char kHead[] = "\n";
    if (report == nullptr) return crash_pipe::output(g_fd, kNote, sizeof kNote - 1);
    std::size_t len = 0;
    while (report[len] != '\0') ++len;
    crash_pipe::output(g_fd, kHead, sizeof kHead - 1);
    crash_pipe::output(g_fd, report, len);
}

// exit() on a thread whose thread-locals are gone: the output of its test,
// when that test is still running (a finished test's output went with its
// result). The registry keeps the buffer alive while it is written.
struct LeftOutput {
    std::size_t test;
    bool written;
};
void write_left_output(rt::CaptureBuffer& buf, void* arg) noexcept {
    auto* left = static_cast<LeftOutput*>(arg);
    if (left->written || buf.test_id != left->test) return;
    left->written = true;
    write_captured(g_fd, &buf);
}

// Writes the record once per process. A second thread that gets here while
// the first is writing waits a while for it, so the record is not cut off
// by the process ending under it. (It reads `closed` without the lock: the
// buffer may belong to this very thread, which may hold it.)
void write_record(wire::Cause cause, int number, const void* context = nullptr) noexcept ZEVA_NO_THREAD_SAFETY_ANALYSIS {
    int expected = 0;
    if (!g_record.compare_exchange_strong(expected, 1)) {
        if (in_running_test(rt::current_output_capture_raw())) g_crashed_too.fetch_add(1);
        for (int i = 0; i < kNeighbourWaitMs + 2000 && g_record.load() != 2; ++i) {
            const timespec ms{0, 1000000};
            ::nanosleep(&ms, nullptr);
        }
        return;
    }
    // The thread's own buffer, held by its thread-locals; gone when exit()
    // has torn those down (the buffer is then found by its test, below).
    rt::CaptureBuffer* buf = rt::current_output_capture_raw();
    const std::size_t test = rt::test_for_crash_report();
    // The ledger's note vouches for the record; then the monitor learns at
    // once that the process is ending, whatever happens while the rest of
    // the record waits.
    g_ledger->crashed(CrashNote{test, static_cast<std::uint8_t>(cause), number});
    crash_pipe::begin(g_fd, test, cause, number);
    // The tests running beside this one finish and send their results
    // first (none starts meanwhile: see ending()), so none runs again. A
    // thread inside a body (its buffer open) counts itself.
    const long own = in_running_test(buf) ? 1 : 0;
    (void)rt::wait_results_reported(own, g_crashed_too, kNeighbourWaitMs);
    if (buf != nullptr) {
        write_captured(g_fd, buf);
    } else {
        LeftOutput left{test, false};
        rt::visit_running_captures(&write_left_output, &left);
    }
    if (cause == wire::Cause::Signal) backtrace::write(g_fd, context, "thread that crashed");
    if (cause == wire::Cause::Sanitizer) write_sanitizer_report();
    crash_pipe::end(g_fd);
    g_record.store(2);
}

void on_sanitizer_report(const char* report) { g_sanitizer_report.store(report); }

// A sanitizer found an error and ends the process: on the thread that hit
// it, after its report, before its _exit.
void on_sanitizer_death() {
    if (::getpid() == g_pid) write_record(wire::Cause::Sanitizer, 0);
}

void on_fatal_signal(int sig, siginfo_t*, void* context) {
    if (::getpid() == g_pid) write_record(wire::Cause::Signal, sig, context);
    rt::raise_default(sig);
}

// exit() from a test: record it and end at once. Handlers registered after
// this one have run already (exit calls them in reverse order: the
// destructors of function-local statics first built during the run among
// them); the rest, and the static destructors of the program, do not run
// under the feet of the threads that are still running. In a process a
// test forked, exit() goes on as it would without the harness.
void on_exit_called(int status, void*) {
    if (::getpid() != g_pid) return;
    write_record(wire::Cause::Exit, status);
    ::_exit(status);
}

// The names of the tests while an ExitGuard lives.
std::atomic<const std::vector<std::string>*> g_guarded{nullptr};

// Inside on_exit_in_process; ~ExitGuard waits until none is.
std::atomic<int> g_guard_readers{0};

void on_exit_in_process(int status, void*) {
    g_guard_readers.fetch_add(1);
    const std::vector<std::string>* names = g_guarded.load();
    if (names == nullptr) {
        g_guard_readers.fetch_sub(1);
        return;
    }
    const std::size_t id = rt::test_for_crash_report();
    std::string line = "error: ";
    line += id < names->size() ? "test " + (*names)[id] : std::string("a thread of no test");
    line += " called exit(" + std::to_string(status) + ") while the tests ran in one process; the run ends here\n";
    write_stderr(line);
    ::_exit(rt::kFailureStatus);
}

}  // namespace

void write_captured(int fd, rt::CaptureBuffer* buf) noexcept {
    // Inside zevatest::capture_output the buffer is nested in the test's:
    // the record holds the test's output first, then the nested captures'.
    rt::CaptureBuffer* chain[16];
    std::size_t depth = 0;
    for (rt::CaptureBuffer* b = buf; b != nullptr && depth < 16; b = b->enclosing.get()) chain[depth++] = b;
    bool line_open = false;
    while (depth > 0) line_open = write_crash_output(fd, *chain[--depth]);
    // The section the thread was in, as a failure inside it would name it.
    if (const std::string* section = rt::section_label_in_handler()) {
        static constexpr char kHead[] = "\nin section: ";
        crash_pipe::output(fd, kHead + (line_open ? 0 : 1), sizeof kHead - (line_open ? 1 : 2));
        crash_pipe::output(fd, section->data(), section->size());
        crash_pipe::output(fd, "\n", 1);
    }
}

ExitGuard::ExitGuard(std::vector<std::string> names) : names_(std::move(names)) {
    static const bool registered = ::on_exit(&on_exit_in_process, nullptr) == 0;
    (void)registered;
    g_guarded.store(&names_);
}

// A thread that calls exit() while the guard goes either sees no names, or
// is still reading them: the names live until it is done (it never is: it
// ends the process).
ExitGuard::~ExitGuard() {
    g_guarded.store(nullptr);
    while (g_guard_readers.load() != 0) std::this_thread::yield();
}

bool ending() noexcept { return g_record.load() != 0; }

void install(int fd, Ledger& ledger) {
    g_fd = fd;
    g_ledger = &ledger;
    g_pid = ::getpid();
    g_pool = new AltStackPool();
    give_thread_alt_stack(nullptr, 0);
    rt::set_thread_start_hook(&give_thread_alt_stack);
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = &on_fatal_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        (void)sigaction(sig, &sa, nullptr);
    }
    (void)::on_exit(&on_exit_called, nullptr);
    if (__asan_set_error_report_callback != nullptr) __asan_set_error_report_callback(&on_sanitizer_report);
    // ThreadSanitizer also ends the process for what it finds when a
    // process ends (threads never joined, at _exit): that is no test's
    // error, and the death is blamed as any death without a record is.
    if (__sanitizer_set_death_callback != nullptr && __tsan_init == nullptr)
        __sanitizer_set_death_callback(&on_sanitizer_death);
}

}  // namespace zevatest::monitor::crash
