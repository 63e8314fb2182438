// The registry: the macro sites and register_test entries, sorted and
// checked for duplicate names when a run starts.
#include "lib/registry.hpp"

#include "base/error.hpp"

#include <zevatest/types.hpp>
#include <zevatest/zevatest.hpp>

#include <algorithm>
#include <string>
#include <string_view>

namespace zevatest {
namespace {

// A registered test: a macro site's constant data, or an entry added with
// register_test. Entries are built from the site data only when a run
// starts, straight into the run's list.
struct Registered {
    // Exactly one of the two pointers is set: register_static fills info, register_test fills
    // entry.
    const detail::StaticInfo* info;
    const TestDescAndFn* entry;

    // A site's name is a pointer and length pair, read here without building a TestName.
    std::string_view name() const {
        return info != nullptr ? std::string_view(info->name.data, info->name.size) : entry->desc.name.as_slice();
    }
    std::string_view file() const { return info != nullptr ? info->loc.file : entry->desc.source_path; }
    std::uint64_t line() const { return info != nullptr ? info->loc.line : entry->desc.start_line; }
};

// Construct-on-first-use, so registrations from static initializers in any translation unit find
// the vector already built.
std::vector<Registered>& registry() {
    static std::vector<Registered> entries;
    return entries;
}

// Builds a fresh entry from site data; a site with no test function becomes a benchmark, and
// options apply in order, so a later ShouldPanic or Type replaces an earlier one.
TestDescAndFn from_static(const detail::StaticInfo& info) {
    TestDescAndFn entry;
    entry.body = info.test != nullptr ? TestFn::make_static_test(info.test) : TestFn::make_static_bench(info.bench);
    TestDesc& d = entry.desc;
    d.name = TestName::static_name(std::string_view(info.name.data, info.name.size));
    d.source_path = info.loc.file;
    d.start_line = d.end_line = info.loc.line;
    d.start_col = d.end_col = info.loc.col;
    for (unsigned i = 0; i < info.option_count; ++i) {
        const detail::TestOption& o = info.options[i];
        switch (o.kind) {
        case detail::TestOption::Kind::Ignore:
            d.ignore = true;
            if (o.has_text) d.ignore_message = std::string_view(o.text.data, o.text.size);
            break;
        case detail::TestOption::Kind::ShouldPanic:
            d.should_panic =
                o.has_text ? ShouldPanic::containing(std::string_view(o.text.data, o.text.size)) : ShouldPanic::any();
            break;
        case detail::TestOption::Kind::Type:
            d.test_type = o.type;
            break;
        }
    }
    return entry;
}

}  // namespace

// Only static bodies can be rebuilt from their function pointer; any other kind throws FatalError,
// which also reaches register_test entries through build_registered.
TestDescAndFn make_owned_test(const TestDescAndFn& entry) {
    switch (entry.body.kind) {
    case TestFn::Kind::StaticTest:
        return TestDescAndFn{entry.desc, TestFn::make_static_test(entry.body.static_test)};
    case TestFn::Kind::StaticBench:
        return TestDescAndFn{entry.desc, TestFn::make_static_bench(entry.body.static_bench)};
    default:
        throw FatalError("non-static tests passed to test_main_static");
    }
}

namespace {

// The message reads like: two tests are named "t": a.cpp:3 and b.cpp:9, the first site being the
// earlier one in sorted order.
[[noreturn]] void refuse_duplicate(std::string_view name, std::string_view file_a, std::uint64_t line_a,
                                   std::string_view file_b, std::uint64_t line_b) {
    throw FatalError("two tests are named \"" + std::string(name) + "\": " + std::string(file_a) + ":" +
                     std::to_string(line_a) + " and " + std::string(file_b) + ":" + std::to_string(line_b));
}

}  // namespace

// Expects a name-sorted vector: only neighbours are compared, so unsorted duplicates would go
// unseen.
void refuse_duplicate_names(const std::vector<TestDescAndFn>& sorted) {
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const TestDesc& a = sorted[i - 1].desc;
        const TestDesc& b = sorted[i].desc;
        if (a.name.as_slice() == b.name.as_slice())
            refuse_duplicate(a.name.as_slice(), a.source_path, a.start_line, b.source_path, b.start_line);
    }
}

namespace detail {

void register_test(const TestDescAndFn* entry) { registry().push_back(Registered{nullptr, entry}); }

// Only the address is stored, so the site data must live as long as the registry.
bool register_static(const StaticInfo& info) {
    registry().push_back(Registered{&info, nullptr});
    return true;
}

// stable_sort keeps registration order among equal names, then one pass over neighbours throws on
// the first duplicate; with names c, a, c the sorted list is a, c, c and the pair at positions 1
// and 2 is reported.
std::size_t sort_registered() {
    auto& entries = registry();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Registered& a, const Registered& b) { return a.name() < b.name(); });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Registered& a = entries[i - 1];
        const Registered& b = entries[i];
        if (a.name() == b.name()) refuse_duplicate(a.name(), a.file(), a.line(), b.file(), b.line());
    }
    return entries.size();
}

// Appends in sorted order; must follow sort_registered, which fixed that order and rejected
// duplicates.
void build_registered(std::vector<TestDescAndFn>& out) {
    for (const Registered& r : registry())
        out.push_back(r.info != nullptr ? from_static(*r.info) : make_owned_test(*r.entry));
}

}  // namespace detail
}  // namespace zevatest
