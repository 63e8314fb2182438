// The harness entry: test_main_static, run_registered, and the choice
// between help, listing and running.
#include "lib/entry.hpp"

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "console/console.hpp"
#include "lib/filter.hpp"
#include "lib/registry.hpp"
#include "options/concurrency.hpp"
#include "options/parse_opts.hpp"
#include "rt/capture.hpp"
#include "rt/process.hpp"
#include "rt/thread.hpp"

#include <zevatest/types.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace zevatest {
namespace {

// Same report as for a listing failure, even when the error came from a run; written under the
// stderr lock, then status 101.
[[noreturn]] void io_error_exit(const IoError& e) {
    std::string msg = "error: io error when listing tests: " + e.debug() + "\n";
    {
        std::lock_guard<std::mutex> g(stderr_lock());
        (void)!::fwrite(msg.data(), 1, msg.size(), stderr);
    }
    rt::exit_process(101);
}

// The entry proper: `build` appends the owned entries of the `count`
// tests to the run's list.
template <class Build>
void test_main(int argc, char** argv, std::size_t count, Build&& build) {
    // Started before the arguments are read, so every later failure goes through the process
    // runtime.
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
    // The tests are built before the options are parsed, so build runs even when only help is
    // printed.
    build(list.tests);

    OptRes res = parse_opts(args);
    if (std::holds_alternative<HelpPrinted>(res)) return;
    if (auto* msg = std::get_if<std::string>(&res)) {
        std::string line = "error: " + *msg + "\n";
        {
            std::lock_guard<std::mutex> g(stderr_lock());
            (void)!::fwrite(line.data(), 1, line.size(), stderr);
        }
        rt::exit_process(101);
    }
    // Held by non-const reference because test_threads is filled in below when the command line
    // left it unset.
    TestOpts& opts = std::get<TestOpts>(res);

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
    // The one place the thread count is settled; the console driver and the
    // scheduler read it from the options.
    if (!opts.test_threads) opts.test_threads = get_concurrency();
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

// sort_registered throws FatalError on a duplicate name before anything is parsed; its count only
// reserves room for build_registered's entries.
void run_registered(int argc, char** argv) {
    const std::size_t count = sort_registered();
    test_main(argc, argv, count, build_registered);
}

}  // namespace detail

void test_main_static(int argc, char** argv, const TestDescAndFn* const* tests, std::size_t count) {
    // The lambda captures tests and count by reference; this holds because test_main calls it
    // before returning.
    test_main(argc, argv, count, [&](std::vector<TestDescAndFn>& out) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(make_owned_test(*tests[i]));
    });
}

}  // namespace zevatest
