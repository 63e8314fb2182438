/*
 * Repeats the console run once per pass, copying the test list for each pass but the last, which
 * takes the original, and carrying the log and report settings from one pass to the next.
 */
#include "entry/passes.hpp"

#include "base/io.hpp"
#include "console/console.hpp"

#include <string>
#include <utility>

namespace zevatest::detail {

bool run_passes(TestOpts opts, TestList list) {
    const Repeat repeat = opts.repeat;
    // A single pass prints no pass banner and hands the list straight on.
    if (repeat.passes == 1) return run_tests_console(opts, std::move(list));
    bool all_ok = true;
    for (std::uint64_t pass = 1; pass <= repeat.passes; ++pass) {
        write_stderr("ZEVA_TEST_REPEAT: pass " + std::to_string(pass) + (repeat.until_fail ? " of at most " : " of ") +
                     std::to_string(repeat.passes) + "\n");
        // Every pass but the last needs its own copy, since run_tests_console consumes the list it
        // is given.
        TestList tests = pass == repeat.passes ? std::move(list) : list;
        const bool ok = run_tests_console(opts, std::move(tests));
        all_ok = all_ok && ok;
        // Passes after the first add to the log instead of starting it afresh.
        opts.logfile_append = true;
        // The report of a failed pass stays: the file never reads green
        // after a pass failed.
        if (!ok) opts.report_file.reset();
        if (!ok && repeat.until_fail) break;
    }
    return all_ok;
}

}  // namespace zevatest::detail
