// Bazel's test protocol and the CI report file, read from the environment:
// sharding (TEST_TOTAL_SHARDS, TEST_SHARD_INDEX), the extra name filter
// (TESTBRIDGE_TEST_ONLY) and the report file's path (ZEVA_TEST_JUNIT_FILE,
// else XML_OUTPUT_FILE). Each is off while its variables are unset.
#pragma once

#include "base/result.hpp"
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zevatest {

// This process runs the tests whose position in the filtered order, modulo
// `total`, equals `index`.
struct Sharding {
    std::size_t total = 1;
    std::size_t index = 0;
    bool operator==(const Sharding&) const = default;
};

// The sharding the two variables' values ask for: nothing when both are
// unset, otherwise the shard or the message explaining what is wrong (one
// unset, not a number, no shards, index out of range).
Result<std::optional<Sharding>> parse_sharding(const std::optional<std::string>& total,
                                                                  const std::optional<std::string>& index);

// Whether the test at `position` of the filtered order belongs to `shard`.
inline bool in_shard(const Sharding& shard, std::size_t position) { return position % shard.total == shard.index; }

// Where the run's JUnit report goes.
struct ReportFileOpts {
    std::string path;
    std::string suite_name;  // the program's file name
};

// The report file of a run of `program` (argv[0]): nothing when neither
// variable names a path (an empty value names none).
std::optional<ReportFileOpts> report_file_from_env(std::string_view program);

// TEST_PREMATURE_EXIT_FILE and TEST_SHARD_STATUS_FILE, when set and not
// empty.
std::optional<std::string> premature_exit_file_from_env();
std::optional<std::string> shard_status_file_from_env();

// TESTBRIDGE_TEST_ONLY, when set and not empty.
std::optional<std::string> test_only_filter_from_env();

}  // namespace zevatest
