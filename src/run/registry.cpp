// The registry: the macro sites and register_test entries, sorted and
// checked for duplicate names when a run starts.
#include "run/registry.hpp"

#include "authoring/table.hpp"
#include "base/error.hpp"
#include "base/variant.hpp"

#include <zevatest/types.hpp>
#include <zevatest/zevatest.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

namespace zevatest {
namespace {

// A registered test: a macro site's constant data, a table's row, or an
// entry added with register_test. Entries are built only when a run starts,
// straight into the run's list.
using Registered = std::variant<const detail::StaticInfo*, const detail::RowSite*, const TestDescAndFn*>;

// The view points into the registered entry's own storage, which the registry refers to by
// pointer.
std::string_view name_of(const Registered& r) {
    return std::visit(Overloaded{[](const detail::StaticInfo* i) { return std::string_view(i->name.data, i->name.size); },
                                 [](const detail::RowSite* row) { return std::string_view(row->name); },
                                 [](const TestDescAndFn* e) { return e->desc.name.as_slice(); }},
                      r);
}

// "file:line" of a registered test.
std::string site_position(const Registered& r) {
    // Joins file and decimal line, as in "a.cpp:12".
    const auto at = [](std::string_view file, std::uint64_t line) { return std::string(file) + ":" + std::to_string(line); };
    return std::visit(Overloaded{[&](const detail::StaticInfo* i) { return at(i->loc.file, i->loc.line); },
                                 [&](const detail::RowSite* row) { return at(row->info->loc.file, row->info->loc.line); },
                                 [&](const TestDescAndFn* e) { return at(e->desc.source_path, e->desc.start_line); }},
                      r);
}

// A function-local static is built on first use, so registrations made during other files' static
// initialisation find the vector ready whatever the initialisation order.
std::vector<Registered>& registry() {
    static std::vector<Registered> entries;
    return entries;
}

// A site has one location, so start and end take the same line and column. Options are applied in
// order, so a later option of the same kind replaces an earlier one: two Timeout options leave the
// last one's value.
TestDescAndFn from_site(const detail::StaticInfo& info, TestFn body, std::string_view name, std::size_t class_size) {
    TestDescAndFn entry;
    entry.body = std::move(body);
    TestDesc& d = entry.desc;
    d.name = TestName::static_name(name);
    d.class_name_size = class_size;
    d.source_path = info.loc.file;
    d.start_line = d.end_line = info.loc.line;
    d.start_col = d.end_col = info.loc.col;
    for (unsigned i = 0; i < info.option_count; ++i) {
        const detail::TestOption& o = info.options[i];
        switch (o.kind) {
        case detail::TestOption::Kind::Ignore:
            d.ignore = true;
            // Without text the ignore message stays at its default.
            if (o.has_text) d.ignore_message = std::string_view(o.text.data, o.text.size);
            break;
        case detail::TestOption::Kind::ShouldPanic:
            d.should_panic =
                o.has_text ? ShouldPanic::containing(std::string_view(o.text.data, o.text.size)) : ShouldPanic::any();
            break;
        case detail::TestOption::Kind::Type:
            d.test_type = o.type;
            break;
        case detail::TestOption::Kind::Timeout:
            d.hard_timeout_ms = o.timeout_ms;
            break;
        }
    }
    return entry;
}

TestDescAndFn from_registered(const Registered& r) {
    return std::visit(
        Overloaded{[](const detail::StaticInfo* i) {
                       // A site with no test function is taken as a benchmark.
                       return from_site(*i,
                                        i->test != nullptr ? TestFn::make_static_test(i->test)
                                                           : TestFn::make_static_bench(i->bench),
                                        std::string_view(i->name.data, i->name.size), i->class_name_size);
                   },
                   [](const detail::RowSite* row) {
                       // A row takes its own name, while the class-name size comes from the site's
                       // name.
                       return from_site(*row->info,
                                        row->test != nullptr ? TestFn::make_row_test(row->test, row->row)
                                                             : TestFn::make_row_bench(row->bench, row->row),
                                        row->name, row->info->name.size);
                   },
                   [](const TestDescAndFn* e) { return make_owned_test(*e); }},
        r);
}

}  // namespace

TestDescAndFn make_owned_test(const TestDescAndFn& entry) {
    // A body marked as_test counts as non-static even when it holds a static benchmark.
    const bool is_static = !entry.body.as_test && (std::holds_alternative<StaticTestFn>(entry.body.fn) ||
                                                   std::holds_alternative<StaticBenchFn>(entry.body.fn));
    if (!is_static) throw FatalError("non-static tests passed to test_main_static");
    // Copies both parts, so the registered entry is left unchanged.
    return TestDescAndFn{entry.desc, entry.body};
}

namespace {

[[noreturn]] void refuse_duplicate(std::string_view name, const std::string& at_a, const std::string& at_b) {
    throw FatalError("two tests are named \"" + std::string(name) + "\": " + at_a + " and " + at_b);
}

}  // namespace

void refuse_duplicate_names(const std::vector<TestDescAndFn>& sorted) {
    // Only neighbours are compared, so equal names must be adjacent: the list has to be sorted by
    // name first. In [a,b,b] the pair at 1 and 2 throws.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const TestDesc& a = sorted[i - 1].desc;
        const TestDesc& b = sorted[i].desc;
        if (a.name.as_slice() == b.name.as_slice())
            refuse_duplicate(a.name.as_slice(), std::string(a.source_path) + ":" + std::to_string(a.start_line),
                             std::string(b.source_path) + ":" + std::to_string(b.start_line));
    }
}

namespace detail {

// Only the pointer is kept; the entry has to stay alive until build_registered has copied it.
void register_test(const TestDescAndFn* entry) { registry().emplace_back(entry); }

// Always returns true.
bool register_static(const StaticInfo& info) {
    registry().emplace_back(&info);
    return true;
}

void register_row(const RowSite& row) { registry().emplace_back(&row); }

std::size_t sort_registered() {
    auto& entries = registry();
    // The stable sort keeps registration order among equal names, so the error lists the
    // earlier-registered position first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Registered& a, const Registered& b) { return name_of(a) < name_of(b); });
    // After the sort, duplicates sit side by side; the first equal pair found throws, and the rest
    // are not reported.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::string_view name = name_of(entries[i]);
        if (name_of(entries[i - 1]) == name) refuse_duplicate(name, site_position(entries[i - 1]), site_position(entries[i]));
    }
    return entries.size();
}

void build_registered(std::vector<TestDescAndFn>& out) {
    // Appends in the registry's current order, which is sorted only once sort_registered has run;
    // `out` is not cleared first.
    for (const Registered& r : registry()) out.push_back(from_registered(r));
}

}  // namespace detail
}  // namespace zevatest
