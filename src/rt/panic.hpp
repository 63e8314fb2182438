// Catching a test body's panic and turning it into a payload.
#pragma once

#include "../test_result.hpp"

#include <exception>
#include <string>

namespace zevatest::rt {

// The panic report "thread '<name>' panicked at <file>:<line>:<col>:\n<msg>\n".
std::string panic_report(std::string_view file, unsigned long long line, unsigned long long col,
                         std::string_view message);

// Classifies the exception currently being handled (call inside a catch
// block). For an exception not thrown through zevatest::panic, prints an
// equivalent report to std::cerr naming `desc`'s position.
PanicPayload payload_from_current_exception(const TestDesc& desc);

}  // namespace zevatest::rt
