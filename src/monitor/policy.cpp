// The monitor's decisions.
#include "monitor/policy.hpp"

#include <algorithm>
#include <csignal>
#include <utility>

namespace zevatest::monitor {

std::string signal_name(int sig) {
    static constexpr struct {
        int sig;
        const char* name;
    } kNames[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
                  {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                  {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
                  {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
                  {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"}};
    for (const auto& n : kNames)
        if (n.sig == sig) return n.name;
    return "signal " + std::to_string(sig);
}

}  // namespace zevatest::monitor

namespace zevatest::monitor::policy {

namespace {

std::string signal_text(int sig) { return signal_name(sig) + " (signal " + std::to_string(sig) + ")"; }

// What ended the test process, in the words of a failure message.
std::string death_cause(const Ending& ending, const std::optional<Crash>& crash) {
    if (crash) {
        std::string cause = crash->cause == wire::Cause::Exit ? "exit(" + std::to_string(crash->number) + ")"
                                                              : signal_text(crash->number);
        if (!crash->complete) cause += "; its crash record was cut off";
        return cause;
    }
    if (ending.signaled) return signal_text(ending.number);
    return "_exit(" + std::to_string(ending.number) + ")";
}

}  // namespace

Policy::Policy(std::vector<TestId> order, bool fail_fast, Out& out) : fail_fast_(fail_fast), out_(out) {
    std::size_t n = 0;
    for (TestId id : order) n = std::max(n, id + 1);
    tests_.resize(n);
    rank_.resize(n);
    for (std::size_t i = 0; i < order.size(); ++i) {
        tests_[order[i]].planned = true;
        rank_[order[i]] = i;
    }
    queue_.push_back(Segment{std::move(order), false});
}

std::optional<Segment> Policy::next() {
    settle_unexplained();
    if (over_ || (fail_fast_ && any_failure_)) return std::nullopt;
    while (!queue_.empty()) {
        Segment s = std::move(queue_.back());
        queue_.pop_back();
        std::erase_if(s.ids, [&](TestId id) { return tests_[id].done; });
        if (s.ids.empty()) continue;
        seg_ = s;
        started_ = 0;
        running_.clear();
        progressed_ = false;
        done_ = false;
        broken_.clear();
        dumps_.clear();
        stopped_for_time_ = false;
        return s;
    }
    return std::nullopt;
}

std::optional<TestId> Policy::on_starting() {
    if (started_ >= seg_.ids.size()) {
        on_broken("a test started beyond the end of its plan");
        return std::nullopt;
    }
    const TestId id = seg_.ids[started_++];
    running_.push_back(id);
    announce(id);
    return id;
}

bool Policy::on_completed(TestId id, bool failed) {
    const auto at = std::find(running_.begin(), running_.end(), id);
    if (!known(id) || tests_[id].done || at == running_.end()) {
        on_broken("a result for test id " + std::to_string(id) + ", which was not running");
        return false;
    }
    running_.erase(at);
    tests_[id].done = true;
    progressed_ = true;
    if (failed) any_failure_ = true;
    return true;
}

bool Policy::is_running(TestId id) const { return std::find(running_.begin(), running_.end(), id) != running_.end(); }

void Policy::on_done() {
    if (!running_.empty()) {
        on_broken("the end of its run while tests were still running");
        return;
    }
    done_ = true;
}

void Policy::on_broken(std::string what) {
    if (broken_.empty()) broken_ = "a broken record stream (" + std::move(what) + ")";
}

// ---- hard time limits ----

void Policy::on_dump(TestId id, std::string output) { dumps_.emplace_back(id, std::move(output)); }

std::string Policy::take_dump(TestId id) {
    for (auto& [dumped, output] : dumps_)
        if (dumped == id) return std::move(output);
    return {};
}

void Policy::on_timed_out(TestId id, std::string message) {
    // The monitor ends the process either way: that is no death.
    stopped_for_time_ = true;
    if (!is_running(id)) return;  // its result arrived first
    std::erase(running_, id);
    // Not blamed: a time limit says nothing about an earlier death.
    fail(id, std::move(message), take_dump(id), false);
}

void Policy::on_run_out_of_time(std::string line) {
    out_of_time_ = std::move(line);
    stopped_for_time_ = true;
}

void Policy::on_end(Ending ending, std::optional<Crash> crash, int interrupted_by) {
    if (interrupted_by != 0) {
        for (TestId id : running_) fail(id, "interrupted by " + signal_name(interrupted_by), take_dump(id), false);
        end_.complete = false;
        end_.interrupted_by = interrupted_by;
        over_ = true;
        return;
    }
    if (stopped_for_time_) {
        // The monitor ended the process: no death to explain.
        if (!out_of_time_.empty()) {
            std::size_t not_run = 0;
            for (const TestState& t : tests_) not_run += t.planned && !t.done ? 1 : 0;
            fail_run(out_of_time_ + "; " + std::to_string(not_run) + " tests did not run");
            end_.complete = false;
            over_ = true;
            return;
        }
        rerun_rest({});
        return;
    }
    const bool broken = !broken_.empty();
    if (broken) crash.reset();  // the stream it came with cannot be trusted
    const bool clean = !ending.signaled && ending.number == 0;
    if (!broken && done_ && clean && !crash) return;

    const std::string cause = broken ? broken_ : death_cause(ending, crash);
    const bool names_test = crash && known(crash->test_id);
    if (!broken && done_) {
        // Every test reported; something ended the process after them.
        if (names_test)
            fail_after_test(crash->test_id, cause);
        else
            fail_run("the test process ended after its last test: " + cause);
        return;
    }
    if (names_test && !tests_[crash->test_id].done) {
        // A crash record names the test whose body (or a thread it started)
        // was running; its Starting record need not have arrived.
        const TestId id = crash->test_id;
        std::erase(running_, id);
        announce(id);
        fail(id, "the test process ended: " + cause, std::move(crash->output), true);
        rerun_rest({});
        return;
    }
    if (names_test) {
        fail_after_test(crash->test_id, cause);
    } else if (running_.size() == 1) {
        fail(running_.front(), "the test process ended: " + cause, crash ? std::move(crash->output) : std::string(),
             true);
    } else if (running_.empty()) {
        fail_run("the test process crashed outside any test: " + cause);
    } else {
        std::vector<TestId> suspects = running_;
        std::sort(suspects.begin(), suspects.end(), [&](TestId a, TestId b) { return rank_[a] < rank_[b]; });
        unexplained_.push_back(Unexplained{cause, suspects});
        rerun_rest(std::move(suspects));
        return;
    }
    if (!progressed_) {
        // The next test process would end the same way.
        end_.complete = false;
        over_ = true;
        return;
    }
    rerun_rest({});
}

void Policy::fail_after_test(TestId id, const std::string& cause) {
    fail_run("a thread started by test " + out_.name(id) + " ended the test process after the test had finished: " +
             cause);
}

void Policy::announce(TestId id) {
    if (tests_[id].announced) return;
    tests_[id].announced = true;
    out_.starting(id);
}

void Policy::fail(TestId id, std::string message, std::string output, bool blamed) {
    TestState& t = tests_[id];
    if (t.done) return;
    t.done = true;
    t.blamed = blamed;
    any_failure_ = true;
    progressed_ = true;
    out_.failed(id, std::move(message), std::move(output));
}

void Policy::fail_run(std::string line) {
    end_.errors.push_back(line);
    out_.error(std::move(line));
}

// What the ended process did not finish goes back to the queue; the
// suspects of a death first, one at a time.
void Policy::rerun_rest(std::vector<TestId> suspects) {
    Segment rest{{}, seg_.serial};
    for (TestId id : seg_.ids)
        if (!tests_[id].done && std::find(suspects.begin(), suspects.end(), id) == suspects.end())
            rest.ids.push_back(id);
    queue_.push_back(std::move(rest));
    if (!suspects.empty()) queue_.push_back(Segment{std::move(suspects), true});
}

// A death whose suspects all ran again without one of them ending the
// process is still a death: the run fails, naming them.
void Policy::settle_unexplained() {
    std::erase_if(unexplained_, [&](const Unexplained& u) {
        bool all_done = true;
        bool blamed = false;
        for (TestId id : u.suspects) {
            all_done = all_done && tests_[id].done;
            blamed = blamed || tests_[id].blamed;
        }
        if (!all_done || over_) return false;
        if (!blamed) {
            std::string names;
            for (TestId id : u.suspects) names += (names.empty() ? "" : ", ") + out_.name(id);
            fail_run("the test process ended (" + u.cause + ") while " + names +
                     " were running; none of them ended it when run again alone");
        }
        return true;
    });
}

}  // namespace zevatest::monitor::policy
