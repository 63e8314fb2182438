#pragma once

#include "options/options.hpp"

#include <zevatest/types.hpp>

#include <string>
#include <vector>

namespace zevatest {

struct TestList {
    std::vector<TestDescAndFn> tests;
    bool unsorted = true;
};

std::vector<TestDescAndFn> filter_tests(const TestOpts& opts, TestList list);
std::vector<TestDescAndFn> filter_exact_match(std::vector<TestDescAndFn> tests, const std::vector<std::string>& filters);
// The tests of one shard: those whose position in `tests`, modulo the
// shard count, is the shard's index.
std::vector<TestDescAndFn> keep_shard(std::vector<TestDescAndFn> tests, const Sharding& shard);
std::vector<TestDescAndFn> convert_benchmarks_to_tests(std::vector<TestDescAndFn> tests);

}  // namespace zevatest
