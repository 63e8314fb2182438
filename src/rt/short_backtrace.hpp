// The frame that separates the harness from a test or benchmark body.
#pragma once

#include <zevatest/types.hpp>

namespace zevatest::rt {

// Every body is called through this function, which is never inlined and
// never tail-calls, so a backtrace taken inside a body can be cut at the
// first frame named begin_short_backtrace.
template <class F>
[[gnu::noinline]] Outcome begin_short_backtrace(F&& f) {
    Outcome result = f();
    black_box(result);
    return result;
}

}  // namespace zevatest::rt
