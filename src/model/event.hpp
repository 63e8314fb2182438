// The scheduler's events: what run_tests reports, in order, to the console
// driver.
#pragma once

#include "model/test_result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace zevatest {

namespace event {

// How many tests of the input list filtering removed. Reported first.
struct FilteredOut {
    std::size_t count = 0;
};

// How many tests and benchmarks will run, and the seed when the order is
// shuffled. Reported second.
struct Planned {
    std::size_t count = 0;
    std::optional<std::uint64_t> shuffle_seed;
};

// A test or benchmark is about to start.
struct Starting {
    TestDesc desc;
};

// A test has been running longer than the warning time (at most once per
// test, concurrent runs only).
struct Timeout {
    TestDesc desc;
};

}  // namespace event

// One event of a run; a finished test or benchmark is reported as its
// CompletedTest.
using TestEvent = std::variant<event::FilteredOut, event::Planned, event::Starting, event::Timeout, CompletedTest>;

}  // namespace zevatest
