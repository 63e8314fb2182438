// The harness entry: test_main_static, run_registered, and the choice
// between help, listing and running.
#include "entry/entry.hpp"

#include "base/demangle.hpp"
#include "base/error.hpp"
#include "base/io.hpp"
#include "base/prefault.hpp"
#include "base/utf8.hpp"
#include "console/console.hpp"
#include "entry/googletest.hpp"
#include "entry/passes.hpp"
#include "run/death_child.hpp"
#include "run/filter.hpp"
#include "run/registry.hpp"
#include "options/bazel.hpp"
#include "options/concurrency.hpp"
#include "options/parse_opts.hpp"
#include "options/stack.hpp"
#include "rt/capture.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"
#include "rt/thread.hpp"

#include <zevatest/types.hpp>
#include <zevatest/zevatest.hpp>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zevatest {
namespace {

// JSON and JUnit can carry only UTF-8: a test name that is not is refused
// at start-up, naming the test's position, as two tests with one name are.
void check_names_are_utf8(const std::vector<TestDescAndFn>& tests) {
    for (const TestDescAndFn& t : tests) {
        const std::string_view name = t.desc.name.as_slice();
        if (utf8::valid(name)) continue;
        std::string message = "the name of a test is not valid UTF-8: " + debug_str(name);
        if (!t.desc.source_path.empty())
            message += " at " + std::string(t.desc.source_path) + ":" + std::to_string(t.desc.start_line);
        throw FatalError(message);
    }
}

// The entry proper: `build` appends the owned entries of the `count`
// tests to the run's list. Returns the process's exit status; errors travel
// up to run_guarded.
template <class Build>
int test_main(int argc, char** argv, std::size_t count, Build&& build) {
    // GoogleTest's failures pass silently unless <zevatest/gmock.hpp> routes
    // them: such a program does not run at all.
    if (const std::optional<std::string> refusal = detail::googletest_without_adapter()) {
        write_stderr(*refusal);
        return rt::kFailureStatus;
    }
    std::vector<std::string> args;
    args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        if (!utf8::valid(a)) throw FatalError("argument " + std::to_string(i) + " is not valid Unicode: " + debug_str(a));
        args.emplace_back(a);
    }

    TestList list;
    list.unsorted = false;
    list.tests.reserve(count);
    prefault(list.tests.data(), count * sizeof(TestDescAndFn));
    build(list.tests);
    check_names_are_utf8(list.tests);
    // A process started for one death test runs that test's body, not a run.
    if (const detail::death::ChildRequest* death = detail::death::child_request()) run_death_child(*death, list.tests);

    OptRes res = parse_opts(args);
    if (std::holds_alternative<HelpPrinted>(res)) return 0;
    if (auto* msg = std::get_if<std::string>(&res)) {
        write_stderr("error: " + *msg + "\n");
        return rt::kFailureStatus;
    }
    TestOpts& opts = std::get<TestOpts>(res);
    if (opts.shard) {
        if (const std::optional<std::string> status_file = shard_status_file_from_env()) (void)touch_file(*status_file);
    }

    if (opts.list) {
        list_tests_console(opts, std::move(list));
        return 0;
    }

    if (!opts.nocapture) rt::install_capture_flushing_hook();
    // Threads a test starts inherit its capture buffer (none under
    // --nocapture) and its failed-check count, whatever the options.
    rt::register_capture_spawn_hook();
    // The one place the thread count is settled; the console driver and the
    // scheduler read it from the options.
    if (!opts.test_threads) opts.test_threads = get_concurrency();
    const bool ok = detail::run_passes(opts, std::move(list));
    rt::take_hook();
    return ok ? 0 : rt::kFailureStatus;
}

// Process set-up shared by both entries. Bazel's marker of a run in
// progress (TEST_PREMATURE_EXIT_FILE) is created here and removed whenever
// the harness itself ends the process, so only a test that ends it (exit()
// from a test) leaves the marker behind.
void start_harness() {
    rt::start_process();
    rt::set_worker_stack_size(worker_stack_size_from_env());
    if (std::optional<std::string> marker = premature_exit_file_from_env()) {
        (void)touch_file(*marker);
        rt::remove_file_at_exit(std::move(*marker));
    }
}

}  // namespace

namespace detail {

int run_guarded(const std::function<int()>& step) {
    try {
        return step();
    } catch (const FatalError& e) {
        rt::take_hook();
        const detail::Location& at = e.where();
        write_stderr(rt::panic_report(at.file, at.line, at.col, e.message()));
    } catch (const IoError& e) {
        rt::take_hook();
        // The same text whether the error came while listing or while
        // running: the wording is fixed for both, listing included.
        write_stderr("error: io error when listing tests: " + e.debug() + "\n");
    } catch (...) {
        // The unwinding of an exiting thread is not an error: let it go on.
        if (rt::current_exception_is_foreign()) throw;
        rt::take_hook();
        write_stderr(rt::unexpected_exception_line());
    }
    return rt::kFailureStatus;
}

void guard_entry(const std::function<void()>& step) {
    const int status = run_guarded([&] {
        step();
        return 0;
    });
    if (status != 0) rt::exit_process(status);
}

void run_registered(int argc, char** argv) {
    const int status = zevatest::run(argc, argv);
    if (status != 0) rt::exit_process(status);
}

}  // namespace detail

int run(int argc, char** argv) {
    start_harness();
    const int status = detail::run_guarded([&] {
        const std::size_t count = detail::sort_registered();
        return test_main(argc, argv, count, detail::build_registered);
    });
    rt::remove_exit_file();
    return status;
}

void test_main_static(int argc, char** argv, const TestDescAndFn* const* tests, std::size_t count) {
    start_harness();
    const int status = detail::run_guarded([&] {
        return test_main(argc, argv, count, [&](std::vector<TestDescAndFn>& out) {
            for (std::size_t i = 0; i < count; ++i) out.push_back(make_owned_test(*tests[i]));
            // Exact filters look names up by binary search: an embedder's
            // list in any other order would match nothing.
            std::stable_sort(out.begin(), out.end(), [](const TestDescAndFn& a, const TestDescAndFn& b) {
                return a.desc.name.as_slice() < b.desc.name.as_slice();
            });
            // The list comes from the embedder: its names are checked as the
            // registry's are.
            refuse_duplicate_names(out);
        });
    });
    if (status != 0) rt::exit_process(status);
    rt::remove_exit_file();
}

}  // namespace zevatest
