// Clang's thread-safety analysis (-Wthread-safety), in abseil's style: a
// field names the mutex that guards it, a function the mutexes it needs.
// Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define ZEVA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZEVA_THREAD_ANNOTATION(x)
#endif

#define ZEVA_CAPABILITY(name) ZEVA_THREAD_ANNOTATION(capability(name))
#define ZEVA_SCOPED_CAPABILITY ZEVA_THREAD_ANNOTATION(scoped_lockable)
#define ZEVA_GUARDED_BY(mu) ZEVA_THREAD_ANNOTATION(guarded_by(mu))
#define ZEVA_REQUIRES(...) ZEVA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZEVA_ACQUIRE(...) ZEVA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZEVA_RELEASE(...) ZEVA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ZEVA_TRY_ACQUIRE(...) ZEVA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// For the rare function that reads guarded data on purpose without its lock
// (a crash handler); say why where it is used.
#define ZEVA_NO_THREAD_SAFETY_ANALYSIS ZEVA_THREAD_ANNOTATION(no_thread_safety_analysis)
