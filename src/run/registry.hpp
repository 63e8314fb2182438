// The registry of tests added by the ZEVA_TEST and ZEVA_BENCH macros and by
// detail::register_test, and the owned copies the run is built from.
#pragma once

#include <zevatest/types.hpp>

#include <cstddef>
#include <vector>

namespace zevatest {

// An owned copy of a registry entry; throws FatalError for a body that is not
// StaticTest or StaticBench.
TestDescAndFn make_owned_test(const TestDescAndFn& entry);

// Throws FatalError naming both positions when two neighbours of a list
// sorted by name have the same name.
void refuse_duplicate_names(const std::vector<TestDescAndFn>& sorted);

namespace detail {

// Sorts the registered tests by name (stable) and returns their number;
// two tests with the same name throw FatalError naming both positions.
std::size_t sort_registered();

// Appends an owned entry for every registered test, in sorted order.
void build_registered(std::vector<TestDescAndFn>& out);

}  // namespace detail
}  // namespace zevatest
