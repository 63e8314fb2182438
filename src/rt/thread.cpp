// Thread names and named POSIX worker threads.
#include "rt/thread.hpp"

#include "base/utf8.hpp"
#include "base/error.hpp"
#include "base/mutex.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace zevatest::rt {

namespace {

constinit thread_local bool t_named = false;
constinit std::atomic<ThreadStartHook> g_thread_start_hook{nullptr};
thread_local std::string t_name;

bool is_main_thread() { return ::gettid() == ::getpid(); }

// The worker stack size; the entry sets it from ZEVA_MIN_STACK at start-up.
std::atomic<std::size_t> g_stack_size{2 * 1024 * 1024};

// The kernel keeps at most 15 bytes of a thread name; cut there, or earlier
// at a NUL, without splitting a UTF-8 sequence.
std::string os_thread_name(const std::string& name) {
    const std::string_view before_nul = std::string_view(name).substr(0, name.find('\0'));
    return std::string(before_nul.substr(0, utf8::prefix_within(before_nul, 15)));
}

// AddressSanitizer keeps its record of a thread by the thread's stack and
// fails an internal check when a joined thread's stack starts a new one: in
// an AddressSanitizer build the C library allocates worker stacks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnStacks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnStacks = false;
#else
constexpr bool kOwnStacks = true;
#endif
#else
constexpr bool kOwnStacks = true;
#endif

// Worker stacks the harness maps itself, each [guard page][stack][reserve],
// and reuses once their thread is joined. The C library neither caches nor
// trims a stack it is given, so a reused stack keeps its pages: no
// madvise when a thread ends and no page faults when the next one starts,
// as there are with the library's own stacks. A thread that is detached
// keeps its mapping for good.
class StackPool {
public:
    static StackPool& instance() {
        static StackPool* pool = new StackPool();  // threads may outlive static destruction
        return *pool;
    }
    std::size_t page() const { return page_; }
    std::size_t stack_size() const { return stack_; }
    // A mapping, or null when none can be had (the caller then lets the
    // C library allocate the stack).
    void* take() {
        if (!kOwnStacks) return nullptr;
        {
            LockGuard g(lock_);
            if (!free_.empty()) {
                void* m = free_.back();
                free_.pop_back();
                return m;
            }
        }
        if (stack_ > SIZE_MAX - page_ - kThreadReserve) return nullptr;
        void* m = ::mmap(nullptr, page_ + stack_ + kThreadReserve, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (m == MAP_FAILED) return nullptr;
        if (::mprotect(m, page_, PROT_NONE) != 0) {
            ::munmap(m, page_ + stack_ + kThreadReserve);
            return nullptr;
        }
        return m;
    }
    void give_back(void* m) {
        LockGuard g(lock_);
        free_.push_back(m);
    }

private:
    StackPool() : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        const std::size_t want = std::max(g_stack_size.load(std::memory_order_relaxed), static_cast<std::size_t>(PTHREAD_STACK_MIN));
        stack_ = want > SIZE_MAX - page_ ? want : (want + page_ - 1) & ~(page_ - 1);
    }
    std::size_t page_;
    std::size_t stack_;
    Mutex lock_;
    std::vector<void*> free_ ZEVA_GUARDED_BY(lock_);
};

}  // namespace

struct JoinHandle::State {
    std::atomic<int> refs{2};  // the thread and the handle
    pthread_t tid{};
    std::function<void()> task;
    std::string name;
    bool panicked = false;  // written by the thread, read after pthread_join
    void* stack = nullptr;    // from the stack pool, null for a stack of the C library's
    void* reserve = nullptr;  // kThreadReserve bytes above the stack, for the start hook

    static void release(State* s) {
        if (s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
    }
};

namespace {

extern "C" void* zeva_worker_main(void* arg) {
    auto* s = static_cast<JoinHandle::State*>(arg);
    run_thread_start_hook(s->reserve, s->reserve != nullptr ? kThreadReserve : 0);
    pthread_setname_np(pthread_self(), os_thread_name(s->name).c_str());
    set_current_thread_name(std::move(s->name));
    try {
        std::function<void()> task = std::move(s->task);
        task();
    } catch (...) {
        if (current_exception_is_foreign()) {
            JoinHandle::State::release(s);
            throw;
        }
        // An exception must not escape a thread (it would end the process);
        // report it like a panic and let join() tell the owner.
        (void)payload_from_current_exception("<unknown>", 0, 0);
        s->panicked = true;
    }
    JoinHandle::State::release(s);
    return nullptr;
}

}  // namespace

void set_thread_start_hook(ThreadStartHook hook) { g_thread_start_hook.store(hook); }

void run_thread_start_hook(void* reserve, std::size_t size) {
    if (ThreadStartHook hook = g_thread_start_hook.load(std::memory_order_relaxed)) hook(reserve, size);
}

bool is_worker_entry(void* (*start)(void*)) { return start == &zeva_worker_main; }

const std::string& current_thread_name() {
    static const std::string main_name = "main";
    static const std::string unnamed = "<unnamed>";
    if (t_named) return t_name;
    return is_main_thread() ? main_name : unnamed;
}

void set_current_thread_name(std::string name) {
    t_name = std::move(name);
    t_named = true;
}

JoinHandle::JoinHandle(JoinHandle&& o) noexcept : state_(o.state_) { o.state_ = nullptr; }

JoinHandle& JoinHandle::operator=(JoinHandle&& o) noexcept {
    if (this != &o) {
        JoinHandle old(std::move(*this));
        state_ = o.state_;
        o.state_ = nullptr;
    }
    return *this;
}

JoinHandle::~JoinHandle() {
    if (state_ == nullptr) return;
    pthread_detach(state_->tid);
    State::release(state_);
}

bool JoinHandle::join() {
    if (state_ == nullptr) return false;
    State* s = state_;
    state_ = nullptr;
    const int rc = pthread_join(s->tid, nullptr);
    if (rc != 0) throw FatalError(std::string("failed to join thread: ") + std::strerror(rc));
    if (s->stack != nullptr) StackPool::instance().give_back(s->stack);
    const bool panicked = s->panicked;
    State::release(s);
    return panicked;
}

void set_worker_stack_size(std::size_t bytes) { g_stack_size.store(bytes, std::memory_order_relaxed); }

int spawn_named(std::string name, std::function<void()>& task, JoinHandle& out) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return rc;
    StackPool& pool = StackPool::instance();
    void* stack = pool.take();
    int rc = 0;
    if (stack != nullptr) {
        rc = pthread_attr_setstack(&attr, static_cast<char*>(stack) + pool.page(), pool.stack_size());
    } else {
        rc = pthread_attr_setstacksize(&attr, pool.stack_size());
    }
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        if (stack != nullptr) pool.give_back(stack);
        return rc;
    }
    auto* s = new JoinHandle::State;
    s->task = std::move(task);
    s->name = std::move(name);
    s->stack = stack;
    if (stack != nullptr) s->reserve = static_cast<char*>(stack) + pool.page() + pool.stack_size();
    rc = pthread_create(&s->tid, &attr, zeva_worker_main, s);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        task = std::move(s->task);
        delete s;
        if (stack != nullptr) pool.give_back(stack);
        return rc;
    }
    JoinHandle h;
    h.state_ = s;
    out = std::move(h);
    return 0;
}

}  // namespace zevatest::rt
