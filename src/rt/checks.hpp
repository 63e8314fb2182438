// The failed-check count of the running test. A test's worker sets it up
// (CheckScope); threads the test starts inherit it, like the capture buffer.
#pragma once

#include "base/mutex.hpp"
#include "base/noncopyable.hpp"
#include "model/test_result.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zevatest::rt {

// The first failed check of a test: its report and where it is ("file:line").
struct FailedCheck {
    std::string message;
    std::string at;
};

// Where the running test is written (its macro's line and column): a check
// reported without a position of its own (GoogleTest's failures that have
// none) is reported there. An empty file: not known.
struct TestSite {
    std::string file;
    unsigned line = 0;
    unsigned col = 0;
};

class CheckTally {
public:
    explicit CheckTally(TestSite test_site = {}) : site(std::move(test_site)) {}

    const TestSite site;
    std::atomic<unsigned long> failed{0};

    // Counts a failed check; the first one counted is kept.
    void add_failure(std::string_view message, std::string_view at);
    FailedCheck first_failure() const;

private:
    mutable Mutex lock_;
    FailedCheck first_ ZEVA_GUARDED_BY(lock_);
    bool has_first_ ZEVA_GUARDED_BY(lock_) = false;
};
using TallyRef = std::shared_ptr<CheckTally>;

// The calling thread's tally (null outside a test), and setting it.
TallyRef current_tally();
TallyRef set_tally(TallyRef tally);

// Gives the calling thread a fresh tally for one test body, and removes it
// again when it ends.
class CheckScope : NonCopyable {
public:
    explicit CheckScope(TestSite site = {});
    ~CheckScope();
    unsigned long failed() const;

private:
    TallyRef tally_;
};

// A test whose checks failed fails whatever its body did: with the message
// "1 check failed" / "N checks failed", after the message it already had.
TestResult with_failed_checks(TestResult result, unsigned long failed);

}  // namespace zevatest::rt
