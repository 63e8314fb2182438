// A run's passes (ZEVA_TEST_REPEAT): the console run once per pass.
#pragma once

#include "run/filter.hpp"
#include "options/options.hpp"

namespace zevatest::detail {

// Runs the selected tests `opts.repeat.passes` times (stopping after the
// first failing pass under until-fail), each pass reported in full as a run
// of its own, and returns whether every pass succeeded. Before each pass of
// several, a line on standard error names it. The log file holds every
// pass; the report file the last pass, or the first that failed.
bool run_passes(TestOpts opts, TestList list);

}  // namespace zevatest::detail
