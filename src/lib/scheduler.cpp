// Placeholder until the scheduler lands.
#include "scheduler.hpp"

#include <stdexcept>

namespace zevatest {
void run_tests(const TestOpts&, TestList, const NotifyFn&, SchedulerClock) { throw std::logic_error("run_tests: not implemented"); }
}  // namespace zevatest
