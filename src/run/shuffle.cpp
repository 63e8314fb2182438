/*
 * Chooses the seed for a shuffled run and reorders the test list from it. The seed is the
 * configured one or, when shuffling is on, the wall clock in nanoseconds. shuffle_tests seeds an
 * Rng with it, plus a SipHasher digest of the ordered test names, and mixes that digest into every
 * draw. So the same seed with the same name list gives the same order.
 */
#include "run/shuffle.hpp"

#include "base/error.hpp"
#include "model/siphash.hpp"

#include <ctime>
#include <string>

namespace zevatest {

namespace detail {
// For example, secs 2 and nsecs 5 give 2000000005. Secs -3 throws, with "3 s before" in the
// message.
std::uint64_t seed_from_wall_clock(std::int64_t secs, long nsecs) {
    if (secs < 0) {
        throw FatalError("Failed to get system time: the wall clock is " + std::to_string(-secs) +
                         " s before 1970-01-01T00:00:00Z");
    }
    // Unsigned arithmetic wraps, which is the reduction mod 2^64.
    return static_cast<std::uint64_t>(secs) * 1000000000ULL + static_cast<std::uint64_t>(nsecs);
}
}  // namespace detail

std::optional<std::uint64_t> get_shuffle_seed(const TestOpts& opts) {
    // A configured seed is used even when shuffling is not enabled.
    if (opts.shuffle_seed) return opts.shuffle_seed;
    if (!opts.shuffle_enabled) return std::nullopt;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return detail::seed_from_wall_clock(static_cast<std::int64_t>(ts.tv_sec), ts.tv_nsec);
}

std::uint64_t Rng::rand_u64() {
    SipHasher h(1, 3, 0, 0);
    h.write_u64_le(state);
    h.write_u64_le(extra);
    // The hash becomes the next state, so each draw depends on the previous one and on extra.
    state = h.finish();
    return state;
}

// Requires end > start, since end == start divides by zero. With start 0 and end 5 the result is
// the draw mod 5, in 0..4.
std::uint64_t Rng::rand_range(std::uint64_t start, std::uint64_t end) { return start + rand_u64() % (end - start); }

std::uint64_t hash_test_names(const std::vector<std::pair<TestId, TestDescAndFn>>& tests) {
    SipHasher h(1, 3, 0, 0);
    // The count goes in first. Then, for each name, come its form, its bytes and a 0xff marker,
    // plus the padding for aligned names, so form and padding also feed the digest.
    h.write_u64_le(tests.size());
    for (const auto& entry : tests) {
        const TestName& name = entry.second.desc.name;
        h.write_u64_le(static_cast<std::uint64_t>(name.form()));
        const std::string_view text = name.as_slice();
        h.write(text.data(), text.size());
        h.write_u8(0xff);
        if (name.form() == TestName::Form::Aligned) h.write_u64_le(static_cast<std::uint64_t>(name.padding()));
    }
    return h.finish();
}

void shuffle_tests(std::uint64_t seed, std::vector<std::pair<TestId, TestDescAndFn>>& tests) {
    // The digest is taken before any swap, from the order the caller passed in.
    Rng rng{seed, hash_test_names(tests)};
    const std::size_t n = tests.size();
    // Fisher-Yates: element i trades places with one of the elements from i
    // to the end (itself included).
    for (std::size_t i = 0; i < n; ++i) {
        // k is in 0..n-i-1, and the partner is tests[i+k]. For example, with n 3 and i 0 it picks
        // 0..2. At i = n-1 the range has size 1, so k is 0. An empty list never draws.
        const std::size_t k = static_cast<std::size_t>(rng.rand_range(0, n - i));
        if (k != 0) std::swap(tests[i], tests[i + k]);
    }
}

}  // namespace zevatest
