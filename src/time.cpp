// Placeholder until time limits land.
#include "time.hpp"

#include <stdexcept>

namespace zevatest {
std::string TestExecTime::to_string() const { throw std::logic_error("not implemented"); }
std::string TestSuiteExecTime::to_string() const { throw std::logic_error("not implemented"); }
bool TestTimeOptions::is_warn(const TestDesc&, Duration) const { throw std::logic_error("not implemented"); }
bool TestTimeOptions::is_critical(const TestDesc&, Duration) const { throw std::logic_error("not implemented"); }
}  // namespace zevatest
