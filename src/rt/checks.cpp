// The failed-check count of a running test.
#include "rt/checks.hpp"

#include "rt/thread_ref.hpp"

#include <string>
#include <utility>

namespace zevatest::rt {

namespace {
using ThreadTally = ThreadRef<CheckTally, struct TallyTag>;
}

TallyRef current_tally() { return ThreadTally::get(); }

TallyRef set_tally(TallyRef tally) { return ThreadTally::set(std::move(tally)); }

void CheckTally::add_failure(std::string_view message, std::string_view at) {
    // The count is bumped before the lock is taken, so CheckScope::failed reads it without the
    // lock. Only the first failure's message and position are stored; later failures are only
    // counted.
    failed.fetch_add(1);
    const LockGuard guard(lock_);
    if (has_first_) return;
    has_first_ = true;
    first_ = FailedCheck{std::string(message), std::string(at)};
}

FailedCheck CheckTally::first_failure() const {
    const LockGuard guard(lock_);
    return first_;
}

// The constructor installs the new tally on this thread. The destructor sets the thread's tally to
// null, not back to whatever tally was set before.
CheckScope::CheckScope(TestSite site) : tally_(std::make_shared<CheckTally>(std::move(site))) { (void)set_tally(tally_); }
CheckScope::~CheckScope() { (void)set_tally(nullptr); }
unsigned long CheckScope::failed() const { return tally_->failed.load(); }

TestResult with_failed_checks(TestResult result, unsigned long failed) {
    if (failed == 0) return result;
    // Example: failed = 3 on a FailedWithMessage{"boom"} gives "boom\n3 checks failed". Any other
    // result kind is replaced by just "3 checks failed".
    std::string message = std::to_string(failed) + (failed == 1 ? " check failed" : " checks failed");
    if (const auto* failed_with = std::get_if<result::FailedWithMessage>(&result))
        message = failed_with->message + "\n" + message;
    return result::FailedWithMessage{std::move(message)};
}

}  // namespace zevatest::rt
