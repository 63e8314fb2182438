// Placeholder until filtering lands.
#include "filter.hpp"

#include <stdexcept>

namespace zevatest {
// Returns a copy of the entry, descriptor and body taken as they are.
TestDescAndFn make_owned_test(const TestDescAndFn& e) { return e; }
std::vector<TestDescAndFn> filter_tests(const TestOpts&, TestList) { throw std::logic_error("filter_tests: not implemented"); }
std::vector<TestDescAndFn> filter_exact_match(std::vector<TestDescAndFn>, const std::vector<std::string>&) { throw std::logic_error("not implemented"); }
std::vector<TestDescAndFn> convert_benchmarks_to_tests(std::vector<TestDescAndFn>) { throw std::logic_error("not implemented"); }
}  // namespace zevatest
