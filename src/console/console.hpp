// The console run driver and the listing driver.
#pragma once

#include "model/event.hpp"
#include "formatters/formatter.hpp"
#include "lib/filter.hpp"
#include "options/options.hpp"

#include <memory>

namespace zevatest {

// The width right-padded names are padded to: the name length of the test
// with the largest padded length (its name length when its body is
// right-padded, else 0), the last one among equals; 0 for an empty list.
std::size_t name_width(const TestList& tests);

std::unique_ptr<OutputFormatter> get_formatter(const TestOpts& opts, std::size_t max_name_len);

// Runs the tests; true when no test failed. Throws IoError.
bool run_tests_console(const TestOpts& opts, TestList tests);
// Lists the tests. Throws IoError.
void list_tests_console(const TestOpts& opts, TestList tests);

void on_test_event(TestEvent event, ConsoleTestState& st, OutputFormatter& out);
void handle_test_result(ConsoleTestState& st, CompletedTest completed);

}  // namespace zevatest
