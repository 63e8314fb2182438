// zevatest::capture_output: what a function prints, as a string.
//
//   const std::string out = zevatest::capture_output([] { greet("Ada"); });
//   ZEVA_ASSERT_EQ(out, "hello, Ada\n");
//
// Included by <zevatest/zevatest.hpp>. It does not include <string>, which
// would double what every test file pays to include the authoring header:
// the file that calls capture_output needs std::string complete (include
// <string>, or any header that brings it).
#pragma once

#include <zevatest/body.hpp>
#include <zevatest/traits.hpp>

namespace zevatest {

namespace detail {
// Runs run(ctx) on the calling thread with its output captured, and appends
// what it wrote to `out`. If run throws, what it wrote goes to the capture
// around the call (the test's output) and the exception propagates.
void capture_output_into(std::string& out, void (*run)(void* ctx), void* ctx);

// std::string, named through a template parameter so that it need not be
// complete until capture_output is called.
template <class>
struct CapturedText {
    using type = std::string;
};
}  // namespace detail

// Runs f() on the calling thread and returns what it and the threads it
// starts wrote to std::cout, std::cerr and std::clog until f returned. The
// text does not reach the test's own output. Captures nest: an inner
// capture_output takes what is written while it runs. If f throws, what it
// wrote up to the throw goes to the test's output (so a failing assertion's
// report inside f is seen) and the exception propagates. std::cout's stream
// buffer is left alone, so tests running in parallel can each capture.
// Writes to the C streams or straight to descriptors 1 and 2 are not
// captured. A thread f started that writes after f returned writes to the
// real standard output or error.
template <class F>
typename detail::CapturedText<F>::type capture_output(F&& f) {
    using Fn = detail::remove_reference_t<F>;
    typename detail::CapturedText<F>::type out;
    void* const ctx = const_cast<void*>(static_cast<const volatile void*>(detail::address_of(f)));
    detail::capture_output_into(out, [](void* c) { (*static_cast<Fn*>(c))(); }, ctx);
    return out;
}

}  // namespace zevatest
