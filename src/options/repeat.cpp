/*
 * Turns a ZEVA_TEST_REPEAT value into a Repeat. parse_repeat strips an optional until-fail prefix
 * and hands the rest to passes, which parses the count and refuses zero. repeat_from_env reads the
 * variable: an unset or empty value keeps the default of one pass, and a bad value is turned into
 * a FatalError.
 */
#include "options/repeat.hpp"

#include "base/error.hpp"
#include "options/env.hpp"
#include "options/parse_int.hpp"

namespace zevatest {

namespace {

constexpr const char* kRepeatVar = "ZEVA_TEST_REPEAT";
constexpr std::string_view kUntilFail = "until-fail";

Result<std::uint64_t> passes(std::string_view text) {
    Result<std::uint64_t> n = parse_u64(text);
    if (n.ok() && n.value() == 0) return Failure{"no pass at all"};
    return n;
}

}  // namespace

Result<Repeat> parse_repeat(std::string_view value) {
    Repeat r;
    std::string_view count = value;
    if (value.starts_with(kUntilFail)) {
        r.until_fail = true;
        count = value.substr(kUntilFail.size());
        if (count.empty()) {
            r.passes = kUntilFailPasses;
            return r;
        }
        // A suffix other than ":N", as in "until-fails", is refused here instead of being read as
        // a count.
        if (!count.starts_with(':')) return Failure{"unknown form"};
        count.remove_prefix(1);
    }
    // A plain "3" reaches here unchanged, while "until-fail:5" arrives as "5". So "until-fail:0"
    // is refused just like "0".
    Result<std::uint64_t> n = passes(count);
    if (!n.ok()) return std::move(n).error();
    r.passes = n.value();
    return r;
}

Repeat repeat_from_env() {
    const std::optional<std::string> value = non_empty(env_var(kRepeatVar));
    if (!value) return {};
    const Result<Repeat> parsed = parse_repeat(*value);
    if (!parsed.ok())
        throw FatalError(std::string(kRepeatVar) + " is `" + *value +
                         "`, should be a number of passes, until-fail or until-fail:N (" + parsed.error().message + ")");
    return parsed.value();
}

}  // namespace zevatest
