#include "options/repeat.hpp"

#include "base/error.hpp"
#include "options/env.hpp"
#include "options/parse_int.hpp"

namespace zevatest {

namespace {

constexpr const char* kRepeatVar = "ZEVA_TEST_REPEAT";
constexpr std::string_view kUntilFail = "until-fail";

std::variant<std::uint64_t, std::string> passes(std::string_view text) {
    auto n = parse_unsigned(text, UINT64_MAX);
    if (const auto* v = std::get_if<std::uint64_t>(&n); v && *v == 0) return std::string("no pass at all");
    return n;
}

}  // namespace

std::variant<Repeat, std::string> parse_repeat(std::string_view value) {
    Repeat r;
    std::string_view count = value;
    if (value.starts_with(kUntilFail)) {
        r.until_fail = true;
        count = value.substr(kUntilFail.size());
        if (count.empty()) {
            r.passes = kUntilFailPasses;
            return r;
        }
        if (!count.starts_with(':')) return std::string("unknown form");
        count.remove_prefix(1);
    }
    auto n = passes(count);
    if (auto* msg = std::get_if<std::string>(&n)) return std::move(*msg);
    r.passes = std::get<std::uint64_t>(n);
    return r;
}

Repeat repeat_from_env() {
    const std::optional<std::string> value = non_empty(env_var(kRepeatVar));
    if (!value) return {};
    auto parsed = parse_repeat(*value);
    if (auto* msg = std::get_if<std::string>(&parsed))
        throw FatalError(std::string(kRepeatVar) + " is `" + *value +
                         "`, should be a number of passes, until-fail or until-fail:N (" + *msg + ")");
    return std::get<Repeat>(parsed);
}

}  // namespace zevatest
