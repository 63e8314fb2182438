// The capture-inheriting spawn hook. The library defines pthread_create
// itself, so every thread start in the program passes through here,
// std::thread included. A thread started by a thread that registered the
// hook (or inherited it) begins with its starter's capture buffer and is
// marked in turn; threads started by unmarked threads go straight to the
// real pthread_create untouched.
//
// The definition is weak: a program that defines pthread_create itself
// links, and its definition wins (threads its tests start then keep no
// capture and no test identity). The real function is the sanitizer
// runtime's interceptor, else the C library's own name for it in a static
// build, else the next definition after this one in a dynamic build; when
// none can be found the hook fails with EAGAIN, and the harness runs the
// test on the calling thread.
#include "rt/checks.hpp"
#include "rt/capture.hpp"
#include "rt/panic.hpp"
#include "rt/section_label.hpp"
#include "rt/thread.hpp"

#include <cerrno>
#include <cxxabi.h>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <threads.h>

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

constinit thread_local bool t_spawn_hook = false;

struct SpawnStart {
    void* (*start)(void*);
    void* arg;
    zevatest::rt::CaptureRef capture;
    zevatest::rt::TallyRef checks;
    zevatest::rt::SectionLabel section;
};

}  // namespace

// Sanitizer runtimes intercept pthread_create under this name; calling it
// keeps their bookkeeping of the new thread intact. Without a sanitizer the
// weak reference stays null.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));
// glibc's static library defines pthread_create weakly, as an alias of this
// name, which a static link resolves (dlsym finds nothing there). The
// shared library does not export it: the weak reference stays null and the
// dynamic linker's next definition is used instead.
extern "C" int __pthread_create_2_1(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

namespace {
// A weak reference does not make a static link take the archive member
// that defines the name, and with this file's pthread_create defined
// nothing else asks for it. thrd_create (C11, in the C library) calls
// glibc's thread start, so this one reference to it brings that code into a
// static program; a dynamic one binds it to the shared library as any call.
[[gnu::used]] void* const g_keep_thread_start = reinterpret_cast<void*>(&thrd_create);
}  // namespace

namespace {

// Null when the program has no thread-creating function this hook can find.
CreateFn real_pthread_create() {
    static const CreateFn fn = []() -> CreateFn {
        if (&__interceptor_pthread_create != nullptr) return &__interceptor_pthread_create;
        if (&__pthread_create_2_1 != nullptr) return &__pthread_create_2_1;
        return reinterpret_cast<CreateFn>(::dlsym(RTLD_NEXT, "pthread_create"));
    }();
    return fn;
}

extern "C" void* zeva_spawn_trampoline(void* arg) {
    auto* s = static_cast<SpawnStart*>(arg);
    void* (*start)(void*) = s->start;
    void* start_arg = s->arg;
    zevatest::rt::CaptureRef capture = std::move(s->capture);
    zevatest::rt::TallyRef checks = std::move(s->checks);
    zevatest::rt::SectionLabel section = std::move(s->section);
    delete s;
    t_spawn_hook = true;
    if (!zevatest::rt::is_worker_entry(start)) zevatest::rt::run_thread_start_hook();
    zevatest::rt::set_output_capture(std::move(capture));
    (void)zevatest::rt::set_tally(std::move(checks));
    (void)zevatest::rt::set_section_label(std::move(section));
    // In a thread of a test, an exception escaping the thread fails that
    // test instead of ending the process; its report goes to the test's
    // output. Elsewhere it ends the process, as for any thread.
    try {
        return start(start_arg);
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must finish unwinding
    } catch (...) {
        zevatest::rt::CaptureBuffer* test = zevatest::rt::current_output_capture_raw();
        if (test == nullptr || test->test_id == zevatest::rt::CaptureBuffer::kNoTest ||
            zevatest::rt::current_exception_is_foreign())
            throw;
        (void)zevatest::rt::payload_from_current_exception("<unknown>", 0, 0);
        zevatest::rt::mark_thread_panicked(*test);
    }
    return nullptr;
}

}  // namespace

extern "C" __attribute__((weak)) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                    void* (*start)(void*), void* arg) noexcept {
    const CreateFn real = real_pthread_create();
    if (real == nullptr) return EAGAIN;
    if (!t_spawn_hook) return real(thread, attr, start, arg);
    auto* s = new (std::nothrow) SpawnStart{start, arg, zevatest::rt::current_output_capture(),
                                                  zevatest::rt::current_tally(),
                                                  zevatest::rt::current_section_label()};
    if (s == nullptr) return EAGAIN;
    const int rc = real(thread, attr, zeva_spawn_trampoline, s);
    if (rc != 0) delete s;
    return rc;
}

namespace zevatest::rt {

void register_capture_spawn_hook() { t_spawn_hook = true; }
bool capture_spawn_hook_registered() { return t_spawn_hook; }

}  // namespace zevatest::rt
