// A program that defines pthread_create itself (to count thread starts, as
// a tracing tool might): it must link, and its definition wins.
#include <zevatest/zevatest.hpp>

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>

namespace {
std::atomic<int> g_starts{0};
using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
    static const auto real = reinterpret_cast<CreateFn>(::dlsym(RTLD_NEXT, "pthread_create"));
    g_starts.fetch_add(1);
    return real(thread, attr, start, arg);
}

ZEVA_TEST("own::thread_starts_are_counted") {
    const int before = g_starts.load();
    std::thread t([] {});
    t.join();
    ZEVA_ASSERT_EQ(g_starts.load(), before + 1);
}
