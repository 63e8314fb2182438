// Readable C++ type names.
#pragma once

#include <string>

namespace zevatest {

// The readable name of a type from its mangled name (std::type_info::name()),
// e.g. "std::runtime_error"; the mangled name itself when it cannot be read.
std::string demangle(const char* mangled);

// The readable name of the type of the exception being handled (call inside
// a catch block), or "" when it has no C++ type.
std::string current_exception_type_name();

}  // namespace zevatest
