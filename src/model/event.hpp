// The scheduler's events.
#pragma once

#include "model/test_result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace zevatest {

struct TestEvent {
    enum class Kind : std::uint8_t { FilteredOut, Planned, Starting, Timeout, Completed };
    Kind kind = Kind::FilteredOut;
    std::size_t count = 0;                     // FilteredOut, Planned
    std::optional<std::uint64_t> shuffle_seed;  // Planned
    std::optional<TestDesc> desc;              // Starting, Timeout
    std::optional<CompletedTest> completed;    // Completed
};

}  // namespace zevatest
