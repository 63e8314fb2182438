/*
 * Member functions of TestDesc and TestFn: padding a name for aligned columns, the mode label
 * shown beside a test, and turning a test function into a Runnable.
 */
#include <zevatest/types.hpp>

namespace zevatest {

std::string TestDesc::padded_name(std::size_t column_count, NamePadding padding) const {
    std::string s(name.as_slice());
    // A name at or past column_count is returned unchanged, never cut.
    if (padding == NamePadding::PadRight && s.size() < column_count) s.append(column_count - s.size(), ' ');
    return s;
}

std::optional<std::string_view> TestDesc::test_mode() const {
    if (ignore) return std::nullopt;
    // The order sets precedence: an ignored test gets no label, and should-panic wins over the
    // compile flags.
    if (should_panic.kind != ShouldPanic::Kind::NoPanic) return "should panic";
    if (compile_fail) return "compile fail";
    if (compile_only) return "compile";
    return std::nullopt;
}

Runnable TestFn::into_runnable() && {
    const Runnable::Kind runnable_kind = is_bench() ? Runnable::Kind::Bench : Runnable::Kind::Test;
    return Runnable{runnable_kind, std::move(*this)};
}

}  // namespace zevatest
