// The harness entry: the registry, test_main_static, and the choice between
// help, listing and running.
#include "console/console.hpp"
#include "options/env.hpp"
#include "base/io.hpp"
#include "lib/filter.hpp"
#include "options/parse_opts.hpp"
#include "rt/capture.hpp"
#include "rt/process.hpp"
#include "rt/thread.hpp"
#include "base/utf8.hpp"

#include <zevatest/zevatest.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zevatest {
namespace {

// A registered test: a macro site's constant data, or an entry added with
// register_test. Entries are built from the site data only when a run
// starts, straight into the run's list.
struct Registered {
    const detail::StaticInfo* info;
    const TestDescAndFn* entry;

    std::string_view name() const { return info != nullptr ? info->name : entry->desc.name.as_slice(); }
    std::string_view file() const { return info != nullptr ? info->loc.file : entry->desc.source_path; }
    std::uint64_t line() const { return info != nullptr ? info->loc.line : entry->desc.start_line; }
};

std::vector<Registered>& registry() {
    static std::vector<Registered> entries;
    return entries;
}

TestDescAndFn from_static(const detail::StaticInfo& info) {
    TestDescAndFn entry;
    entry.body = info.test != nullptr ? TestFn::make_static_test(info.test) : TestFn::make_static_bench(info.bench);
    TestDesc& d = entry.desc;
    d.name = TestName::static_name(info.name);
    d.source_path = info.loc.file;
    d.start_line = d.end_line = info.loc.line;
    d.start_col = d.end_col = info.loc.col;
    for (unsigned i = 0; i < info.option_count; ++i) {
        const detail::TestOption& o = info.options[i];
        switch (o.kind) {
        case detail::TestOption::Kind::Ignore:
            d.ignore = true;
            if (o.has_text) d.ignore_message = o.text;
            break;
        case detail::TestOption::Kind::ShouldPanic:
            d.should_panic = o.has_text ? ShouldPanic::containing(o.text) : ShouldPanic::any();
            break;
        case detail::TestOption::Kind::Type:
            d.test_type = o.type;
            break;
        }
    }
    return entry;
}

[[noreturn]] void io_error_exit(const IoError& e) {
    std::string msg = "error: io error when listing tests: " + e.debug() + "\n";
    {
        std::lock_guard<std::mutex> g(rt::stderr_lock());
        (void)!::fwrite(msg.data(), 1, msg.size(), stderr);
    }
    rt::exit_process(101);
}

// The entry proper: `build` appends the owned entries of the `count`
// tests to the run's list.
template <class Build>
void test_main(int argc, char** argv, std::size_t count, Build&& build) {
    rt::start_process();

    std::vector<std::string> args;
    args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        if (!utf8::valid(a)) rt::fatal("argument " + std::to_string(i) + " is not valid Unicode: " + debug_str(a));
        args.emplace_back(a);
    }

    TestList list;
    list.unsorted = false;
    list.tests.reserve(count);
    build(list.tests);

    OptRes res = parse_opts(args);
    if (std::holds_alternative<HelpPrinted>(res)) return;
    if (auto* msg = std::get_if<std::string>(&res)) {
        std::string line = "error: " + *msg + "\n";
        {
            std::lock_guard<std::mutex> g(rt::stderr_lock());
            (void)!::fwrite(line.data(), 1, line.size(), stderr);
        }
        rt::exit_process(101);
    }
    const TestOpts& opts = std::get<TestOpts>(res);

    if (opts.list) {
        try {
            list_tests_console(opts, std::move(list));
        } catch (const IoError& e) {
            io_error_exit(e);
        }
        return;
    }

    if (!opts.nocapture) {
        rt::install_capture_flushing_hook();
        rt::register_capture_spawn_hook();
    }
    bool ok = false;
    try {
        ok = run_tests_console(opts, std::move(list));
    } catch (const IoError& e) {
        rt::take_hook();
        io_error_exit(e);
    }
    rt::take_hook();
    if (!ok) rt::exit_process(101);
}

}  // namespace

namespace detail {

void register_test(const TestDescAndFn* entry) { registry().push_back(Registered{nullptr, entry}); }

bool register_static(const StaticInfo& info) {
    registry().push_back(Registered{&info, nullptr});
    return true;
}

void run_registered(int argc, char** argv) {
    auto& entries = registry();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Registered& a, const Registered& b) { return a.name() < b.name(); });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Registered& a = entries[i - 1];
        const Registered& b = entries[i];
        if (a.name() == b.name()) {
            rt::fatal("two tests are named \"" + std::string(a.name()) + "\": " + std::string(a.file()) + ":" +
                      std::to_string(a.line()) + " and " + std::string(b.file()) + ":" + std::to_string(b.line()));
        }
    }
    test_main(argc, argv, entries.size(), [&](std::vector<TestDescAndFn>& out) {
        for (const Registered& r : entries)
            out.push_back(r.info != nullptr ? from_static(*r.info) : make_owned_test(*r.entry));
    });
}

}  // namespace detail

void test_main_static(int argc, char** argv, const TestDescAndFn* const* tests, std::size_t count) {
    test_main(argc, argv, count, [&](std::vector<TestDescAndFn>& out) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(make_owned_test(*tests[i]));
    });
}

}  // namespace zevatest
