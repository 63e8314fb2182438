// The harness entry: the registry, test_main_static, and the choice between
// help, listing and running.
#include "console.hpp"
#include "env.hpp"
#include "io.hpp"
#include "lib/filter.hpp"
#include "parse_opts.hpp"
#include "rt/capture.hpp"
#include "rt/process.hpp"
#include "rt/thread.hpp"

#include <zevatest/zevatest.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace zevatest {
namespace {

// Construct-on-first-use, so the vector exists whenever a static initializer in any translation
// unit calls register_test; it holds pointers it does not own, so each entry must outlive the run.
std::vector<const TestDescAndFn*>& registry() {
    static std::vector<const TestDescAndFn*> entries;
    return entries;
}

// The entries made by the macros; they live until the process ends.
std::deque<TestDescAndFn>& static_entries() {
    // A deque is used because emplace_back never moves existing elements, so the address handed to
    // registry() by register_static stays valid as more sites register.
    static std::deque<TestDescAndFn> entries;
    return entries;
}

// The write happens under the shared stderr lock so the message is not interleaved with output
// from other threads; the process then ends with status 101.
[[noreturn]] void io_error_exit(const IoError& e) {
    std::string msg = "error: io error when listing tests: " + e.debug() + "\n";
    {
        std::lock_guard<std::mutex> g(rt::stderr_lock());
        (void)!::fwrite(msg.data(), 1, msg.size(), stderr);
    }
    rt::exit_process(101);
}

}  // namespace

namespace detail {

// Duplicates are accepted here; run_registered finds them once the registry is sorted.
void register_test(const TestDescAndFn* entry) { registry().push_back(entry); }

// Always returns true; the value carries no result.
bool register_static(const StaticInfo& info) {
    TestDescAndFn& entry = static_entries().emplace_back();
    // A site with no test function is taken as a benchmark.
    entry.body = info.test != nullptr ? TestFn::make_static_test(info.test) : TestFn::make_static_bench(info.bench);
    TestDesc& d = entry.desc;
    d.name = TestName::static_name(info.name);
    d.source_path = info.loc.file;
    // A macro site records a single position, so start and end coincide.
    d.start_line = d.end_line = info.loc.line;
    d.start_col = d.end_col = info.loc.col;
    // Options apply in order: a later ShouldPanic or Type replaces an earlier one, and an Ignore
    // without text leaves any message an earlier Ignore set.
    for (unsigned i = 0; i < info.option_count; ++i) {
        const TestOption& o = info.options[i];
        switch (o.kind) {
        case TestOption::Kind::Ignore:
            d.ignore = true;
            if (o.has_text) d.ignore_message = o.text;
            break;
        case TestOption::Kind::ShouldPanic:
            d.should_panic = o.has_text ? ShouldPanic::containing(o.text) : ShouldPanic::any();
            break;
        case TestOption::Kind::Type:
            d.test_type = o.type;
            break;
        }
    }
    register_test(&entry);
    return true;
}

void run_registered(int argc, char** argv) {
    auto& entries = registry();
    // Sorting puts equal names next to each other so one linear pass finds them; stable_sort keeps
    // registration order among equals, so names registered as b, a, b become a, b, b and the
    // report cites the earlier b first.
    std::stable_sort(entries.begin(), entries.end(), [](const TestDescAndFn* a, const TestDescAndFn* b) {
        return a->desc.name.as_slice() < b->desc.name.as_slice();
    });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i - 1]->desc.name.as_slice() == entries[i]->desc.name.as_slice()) {
            const TestDesc& a = entries[i - 1]->desc;
            const TestDesc& b = entries[i]->desc;
            // Only the first duplicate pair found is reported; the call does not return.
            rt::fatal("two tests are named \"" + std::string(a.name.as_slice()) + "\": " +
                      std::string(a.source_path) + ":" + std::to_string(a.start_line) + " and " +
                      std::string(b.source_path) + ":" + std::to_string(b.start_line));
        }
    }
    test_main_static(argc, argv, entries.data(), entries.size());
}

}  // namespace detail

void test_main_static(int argc, char** argv, const TestDescAndFn* const* tests, std::size_t count) {
    // Started before the arguments are read, so every later failure goes through the process
    // runtime.
    rt::start_process();

    std::vector<std::string> args;
    args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) {
        // A null argv entry is read as an empty string.
        std::string_view a = argv[i] ? argv[i] : "";
        // An argument that is not valid UTF-8 ends the run, naming its index and its debug form.
        if (!is_valid_utf8(a)) rt::fatal("argument " + std::to_string(i) + " is not valid Unicode: " + debug_str(a));
        args.emplace_back(a);
    }

    TestList list;
    list.unsorted = false;
    list.tests.reserve(count);
    // Every entry is converted before the command line is parsed, so this happens even when only
    // help is printed.
    for (std::size_t i = 0; i < count; ++i) list.tests.push_back(make_owned_test(*tests[i]));

    OptRes res = parse_opts(args);
    // After help, returns without listing or running anything.
    if (std::holds_alternative<HelpPrinted>(res)) return;
    if (auto* msg = std::get_if<std::string>(&res)) {
        std::string line = "error: " + *msg + "\n";
        {
            std::lock_guard<std::mutex> g(rt::stderr_lock());
            (void)!::fwrite(line.data(), 1, line.size(), stderr);
        }
        // A malformed command line is printed as "error: <message>" and ends with status 101.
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

    // The capture hooks are installed only when output is captured.
    if (!opts.nocapture) {
        rt::install_capture_flushing_hook();
        rt::register_capture_spawn_hook();
    }
    bool ok = false;
    try {
        ok = run_tests_console(opts, std::move(list));
    } catch (const IoError& e) {
        // The hook is taken back on the error path too, before the process exits.
        rt::take_hook();
        io_error_exit(e);
    }
    rt::take_hook();
    // A failed run ends with status 101; a passing run returns normally.
    if (!ok) rt::exit_process(101);
}

}  // namespace zevatest
