/*
 * Reads Bazel's test variables and the report-file variables with env_var and non_empty, and turns
 * each into an optional setting. parse_sharding checks the two shard variables as a pair, so a
 * pair with only one set, or an index at or above the total, is reported as an error instead of
 * running unsharded.
 */
#include "options/bazel.hpp"

#include "options/env.hpp"
#include "options/parse_int.hpp"

namespace zevatest {

Result<std::optional<Sharding>> parse_sharding(const std::optional<std::string>& total,
                                              const std::optional<std::string>& index) {
    // Both unset is the one case that means no sharding; it is a success that holds an empty
    // optional, not a failure.
    if (!total && !index) return std::optional<Sharding>{};
    if (!total) return Failure{"TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not"};
    if (!index) return Failure{"TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not"};
    const Result<std::size_t> parsed_total = parse_usize(*total);
    // Zero shards is refused here because in_shard divides by shard.total, so a total of 0 would
    // be a division by zero there.
    if (!parsed_total.ok() || parsed_total.value() == 0)
        return Failure{"TEST_TOTAL_SHARDS is `" + *total + "`, should be a number > 0"};
    const Result<std::size_t> parsed_index = parse_usize(*index);
    if (!parsed_index.ok()) return Failure{"TEST_SHARD_INDEX is `" + *index + "`, should be a number"};
    const Sharding shard{parsed_total.value(), parsed_index.value()};
    // Parsed values are checked together: total "3" with index "2" gives shard {3, 2}, while index
    // "3" is refused because positions modulo 3 only reach 0 to 2.
    if (shard.index >= shard.total)
        return Failure{"TEST_SHARD_INDEX is `" + *index + "`, should be less than TEST_TOTAL_SHARDS (`" + *total + "`)"};
    return std::optional<Sharding>{shard};
}

std::optional<ReportFileOpts> report_file_from_env(std::string_view program) {
    // ZEVA_TEST_JUNIT_FILE is looked up first, so when both variables are set it wins over
    // XML_OUTPUT_FILE.
    std::optional<std::string> path = non_empty(env_var("ZEVA_TEST_JUNIT_FILE"));
    if (!path) path = non_empty(env_var("XML_OUTPUT_FILE"));
    if (!path) return std::nullopt;
    const std::size_t slash = program.rfind('/');
    // The suite name is argv[0] after its last '/': "/out/bin/foo_test" gives "foo_test", and a
    // name with no slash is used whole.
    std::string_view base = slash == std::string_view::npos ? program : program.substr(slash + 1);
    // A program path ending in '/', or an empty one, leaves nothing after the slash, so the suite
    // falls back to "test".
    if (base.empty()) base = "test";
    return ReportFileOpts{std::move(*path), std::string(base)};
}

std::optional<std::string> premature_exit_file_from_env() { return non_empty(env_var("TEST_PREMATURE_EXIT_FILE")); }

std::optional<std::string> shard_status_file_from_env() { return non_empty(env_var("TEST_SHARD_STATUS_FILE")); }

std::optional<std::string> test_only_filter_from_env() { return non_empty(env_var("TESTBRIDGE_TEST_ONLY")); }

}  // namespace zevatest
