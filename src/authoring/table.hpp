// The rows of table tests and benchmarks, as the registry holds them.
#pragma once

#include <zevatest/zevatest.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zevatest::detail {

// One row: its table's site, the table's one body, the row's index and its
// full name. Lives as long as the program.
struct RowSite {
    const StaticInfo* info;
    RowTestBody test;
    RowBenchBody bench;
    std::size_t row;
    std::string name;
};

// Adds a row to the registry (defined with the registry).
void register_row(const RowSite& row);

// The name of the table whose rows run `bench` (ZEVA_BENCH_CASES's "name"),
// or nothing when no table registered it.
std::optional<std::string_view> bench_table_name(RowBenchBody bench);

}  // namespace zevatest::detail
