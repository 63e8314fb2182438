// The console run driver and the listing driver.
#pragma once

#include "model/event.hpp"
#include "formatters/formatter.hpp"
#include "run/filter.hpp"
#include "options/options.hpp"

#include <cstddef>
#include <memory>
#include <optional>

namespace zevatest {

// The width right-padded names are padded to: the name length of the test
// with the largest padded length (its name length when its body is
// right-padded, else 0), the last one among equals; 0 for an empty list.
std::size_t name_width(const TestList& tests);

// How the human-readable formatters lay out a run; the defaults are a
// listing's (no colour, no padding, one test at a time, no times).
struct FormatterSettings {
    bool use_color = false;
    std::size_t max_name_len = 0;
    bool is_multithreaded = false;
    std::optional<TestTimeOptions> time_options;
};

// The formatter of each output format, for runs and listings alike.
std::unique_ptr<OutputFormatter> make_formatter(OutputFormat format, OutputLocation out,
                                                const FormatterSettings& settings);
// A run's formatter: make_formatter on standard output (a terminal when
// there is one) with the settings `opts` asks for.
std::unique_ptr<OutputFormatter> get_formatter(const TestOpts& opts, std::size_t max_name_len);

// Runs the tests; true when no test failed. Throws IoError.
bool run_tests_console(const TestOpts& opts, TestList tests);
// Lists the tests. Throws IoError.
void list_tests_console(const TestOpts& opts, TestList tests);

void on_test_event(TestEvent event, ConsoleTestState& st, OutputFormatter& out);
void handle_test_result(ConsoleTestState& st, CompletedTest completed);

}  // namespace zevatest
