/*
 * Narrows a run's test list by the options, one stage after another: name filters, skip patterns,
 * the single test_only substring, name patterns, should-panic exclusion, handling of ignored
 * tests, and sharding last. Each stage removes entries in place and keeps the survivors in their
 * relative order, so later stages and the shard split see the earlier stages' result. Exact
 * filters over a sorted list take a binary-search path instead of a linear scan.
 * convert_benchmarks_to_tests is separate and marks benchmark bodies to run once as tests.
 */
#include "run/filter.hpp"

#include <algorithm>
#include <string_view>

namespace zevatest {

namespace {

// In substring mode an empty pattern matches every name, since find of an empty string returns 0.
bool matches(std::string_view name, const std::string& pattern, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

// An empty pattern list matches nothing.
bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return matches(name, p, exact); });
}

template <class Pred>
void keep_if(std::vector<TestDescAndFn>& tests, Pred keep) {
    // remove_if keeps the kept entries in their original order.
    tests.erase(std::remove_if(tests.begin(), tests.end(), [&](const TestDescAndFn& t) { return !keep(t); }),
                tests.end());
}

}  // namespace

std::vector<TestDescAndFn> filter_exact_match(std::vector<TestDescAndFn> tests,
                                              const std::vector<std::string>& filters) {
    // `tests` is in strictly ascending name order, so each filter costs one
    // binary search.
    std::vector<std::size_t> positions;
    for (const std::string& f : filters) {
        const auto it = std::lower_bound(tests.begin(), tests.end(), std::string_view(f),
                                         [](const TestDescAndFn& t, std::string_view key) {
                                             return t.desc.name.as_slice() < key;
                                         });
        // A filter naming no test is dropped without notice.
        if (it != tests.end() && it->desc.name.as_slice() == f) positions.push_back(std::size_t(it - tests.begin()));
    }
    // Sorting and removing duplicate positions makes repeated filters yield one copy and keeps the
    // list's name order whatever the filter order: filters {"b","a","b"} over [a,b,c] give
    // positions {1,0,1}, then {0,1}, then [a,b].
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    std::vector<TestDescAndFn> out;
    out.reserve(positions.size());
    for (std::size_t pos : positions) out.push_back(std::move(tests[pos]));
    return out;
}

std::vector<TestDescAndFn> filter_tests(const TestOpts& opts, TestList list) {
    std::vector<TestDescAndFn> tests = std::move(list.tests);

    if (!opts.filters.empty()) {
        // The binary search needs sorted names, so an unsorted list falls back to the linear scan,
        // which still compares whole names when filter_exact is set.
        if (opts.filter_exact && !list.unsorted) {
            tests = filter_exact_match(std::move(tests), opts.filters);
        } else {
            keep_if(tests, [&](const TestDescAndFn& t) {
                return matches_any(t.desc.name.as_slice(), opts.filters, opts.filter_exact);
            });
        }
    }

    // Skip patterns follow filter_exact too, so with it set only whole names are skipped.
    if (!opts.skip.empty()) {
        keep_if(tests, [&](const TestDescAndFn& t) {
            return !matches_any(t.desc.name.as_slice(), opts.skip, opts.filter_exact);
        });
    }

    if (opts.test_only) {
        keep_if(tests, [&](const TestDescAndFn& t) {
            // test_only is always a substring match, whatever filter_exact says.
            return matches(t.desc.name.as_slice(), *opts.test_only, false);
        });
    }

    if (opts.name_patterns) {
        keep_if(tests, [&](const TestDescAndFn& t) { return opts.name_patterns->admits(t.desc.name.as_slice()); });
    }

    if (opts.exclude_should_panic) {
        keep_if(tests, [](const TestDescAndFn& t) { return t.desc.should_panic.kind == ShouldPanic::Kind::NoPanic; });
    }

    switch (opts.run_ignored) {
    case RunIgnored::IncludeIgnored:
        // Clearing the flag makes ignored tests run.
        for (auto& t : tests) t.desc.ignore = false;
        break;
    case RunIgnored::ExcludeIgnored:
        break;
    case RunIgnored::OnlyIgnored:
        // Only ignored tests survive, and clearing their flag makes them run instead of being
        // reported as ignored.
        keep_if(tests, [](const TestDescAndFn& t) { return t.desc.ignore; });
        for (auto& t : tests) t.desc.ignore = false;
        break;
    }
    // Sharding comes after every filter, so shard positions count only the tests still in the
    // list.
    if (opts.shard) tests = keep_shard(std::move(tests), *opts.shard);
    return tests;
}

std::vector<TestDescAndFn> keep_shard(std::vector<TestDescAndFn> tests, const Sharding& shard) {
    std::vector<TestDescAndFn> out;
    // The reserve is an estimate of one shard's share plus one.
    out.reserve(tests.size() / shard.total + 1);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        if (in_shard(shard, i)) out.push_back(std::move(tests[i]));
    }
    return out;
}

std::vector<TestDescAndFn> convert_benchmarks_to_tests(std::vector<TestDescAndFn> tests) {
    // Sets as_test for every entry: true exactly for bodies holding a benchmark, false for the
    // rest.
    for (auto& t : tests) t.body.as_test = t.body.has_bench_body();
    return tests;
}

}  // namespace zevatest
