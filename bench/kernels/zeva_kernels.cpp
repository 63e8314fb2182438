// The kernels under zevatest.
#include "kernels.hpp"

#include <zevatest/zevatest.hpp>

// lz outlives the lambda that captures it by reference; b.bytes is the output size of one call.
ZEVA_BENCH("lz_decode", b) {
    kernels::Lz lz;
    b.bytes = lz.out_size;
    b.iter([&] { return lz.decode(); });
}

ZEVA_BENCH("parse_ints", b) {
    const kernels::Parser p;
    b.bytes = p.text.size();
    b.iter([&] { return p.parse(); });
}

ZEVA_BENCH("mix", b) {
    // The init-capture plus mutable keeps the state in the lambda, so each call advances it.
    b.iter([state = std::uint64_t{1}]() mutable { return kernels::mix(state); });
}

ZEVA_BENCH("allocate", b) {
    b.iter([] { return kernels::allocate(); });
}
