#pragma once

#include "options/options.hpp"
#include "model/test_result.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zevatest {

// The configured seed; else, when shuffling is enabled, the wall clock in
// nanoseconds since the Unix epoch (mod 2^64); else nothing.
std::optional<std::uint64_t> get_shuffle_seed(const TestOpts& opts);

namespace detail {
// Seconds and nanoseconds since the Unix epoch as one nanosecond count,
// mod 2^64. A time before the epoch throws FatalError.
std::uint64_t seed_from_wall_clock(std::int64_t secs, long nsecs);
}  // namespace detail

struct Rng {
    std::uint64_t state;
    std::uint64_t extra;
    std::uint64_t rand_u64();
    std::uint64_t rand_range(std::uint64_t start, std::uint64_t end);
};

// Hash of the names (in order) as the shuffle mixes them into every draw.
std::uint64_t hash_test_names(const std::vector<std::pair<TestId, TestDescAndFn>>& tests);
void shuffle_tests(std::uint64_t seed, std::vector<std::pair<TestId, TestDescAndFn>>& tests);

}  // namespace zevatest
