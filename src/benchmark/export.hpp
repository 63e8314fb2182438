// The run's benchmarks as one file in Google Benchmark's JSON format
// (ZEVA_BENCH_JSON_FILE), and the warnings about a machine that measures
// badly.
#pragma once

#include "base/result.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevatest {

class BenchExport {
public:
    // Keeps a benchmark's entries (CompletedTest::bench_record, as
    // json_record writes it), with its family's index among the families
    // added so far and its own among that family's benchmarks, as Google
    // Benchmark numbers the benchmarks it runs.
    void add(const std::string& record);
    // Writes {"context": ..., "benchmarks": [...]} to `path`, replacing it at
    // once, or says why it cannot.
    Status write(const std::string& path) const;

private:
    std::string entries_;
    std::vector<std::pair<std::string, std::size_t>> families_;  // each family and how many of it were added
};

// "warning: ..." lines for CPU frequency scaling (a scaling_governor that
// is not "performance") and a load average above the number of CPUs; empty
// when neither applies.
std::string environment_warnings();

}  // namespace zevatest
