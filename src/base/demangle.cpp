/*
 * Turns mangled type names into readable ones through the C++ ABI demangler, and names the type of
 * the exception being handled.
 */
#include "base/demangle.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace zevatest {

std::string demangle(const char* mangled) {
    int status = 0;
    // The demangler's buffer is released with std::free on every path.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // A nonzero status or a null buffer means the name could not be read, so the mangled text is
    // returned.
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

std::string current_exception_type_name() {
    const std::type_info* t = abi::__cxa_current_exception_type();
    return t != nullptr ? demangle(t->name()) : std::string();
}

}  // namespace zevatest
