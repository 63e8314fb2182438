// The monitor's decisions.
#include "monitor/policy.hpp"

#include "monitor/test_process.hpp"
#include "rt/capture.hpp"

#include <algorithm>
#include <csignal>
#include <utility>

namespace zevatest::monitor {

// Looks the number up in a fixed table of the common POSIX signals and returns its name; a number
// not in the table, say n, comes back as "signal n", so every signal gets some text.
std::string signal_name(int sig) {
    static constexpr struct {
        int sig;
        const char* name;
    } kNames[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
                  {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                  {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
                  {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
                  {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"},   {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"},
                  {SIGTTOU, "SIGTTOU"}};
    for (const auto& n : kNames)
        if (n.sig == sig) return n.name;
    return "signal " + std::to_string(sig);
}

}  // namespace zevatest::monitor

namespace zevatest::monitor::policy {

namespace {

// Marks a test that has no position in the current segment; the largest size_t can never be a real
// index into a segment's ids.
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

// Gives the name followed by the number, as "SIGABRT (signal N)", so a message reads the same on
// platforms that number signals differently.
std::string signal_text(int sig) { return signal_name(sig) + " (signal " + std::to_string(sig) + ")"; }

// What ended the test process, in the words of a failure message.
std::string death_cause(const Ending& ending, const std::optional<Crash>& crash) {
    // The causes are tried in a fixed order: a crash record the ledger vouched for, then a stop
    // that was never continued, then a plain fatal signal, and last the exit status.
    if (crash) {
        std::string cause = crash->cause == wire::Cause::Exit        ? "exit(" + std::to_string(crash->number) + ")"
                            : crash->cause == wire::Cause::Sanitizer ? std::string("a sanitizer reported an error")
                                                                     : signal_text(crash->number);
        // A crash record whose CrashEnd never arrived still names the cause, but its output may be
        // partial, and the message says so.
        if (!crash->complete) cause += "; its crash record was cut off";
        return cause;
    }
    if (ending.stopped_by != 0) {
        std::string cause = "stopped by " + signal_text(ending.stopped_by) + " and never continued";
        // These two stops come from background terminal access, so the message points at the
        // test's use of the terminal.
        if (ending.stopped_by == SIGTTIN || ending.stopped_by == SIGTTOU)
            cause += " (a test used the terminal, which the test process may not)";
        return cause;
    }
    if (ending.signaled) return signal_text(ending.number);
    // Not signaled and no crash record: the number is the status the process passed to _exit.
    return "_exit(" + std::to_string(ending.number) + ")";
}

}  // namespace

// Ids index the per-test vectors directly, so they are sized to the largest id plus one; ids
// absent from the order stay unplanned. For order {4, 1}: n is 5, rank_[4] is 0 and rank_[1] is 1.
// The whole order is queued as one segment that may run tests in parallel.
Policy::Policy(std::vector<TestId> order, bool fail_fast, Out& out) : fail_fast_(fail_fast), out_(out) {
    std::size_t n = 0;
    for (TestId id : order) n = std::max(n, id + 1);
    tests_.resize(n);
    rank_.resize(n);
    slot_.assign(n, kNoSlot);
    for (std::size_t i = 0; i < order.size(); ++i) {
        tests_[order[i]].planned = true;
        rank_[order[i]] = i;
    }
    queue_.push_back(Segment{std::move(order), false});
}

// Segments are popped from the back of the queue, so the ones pushed last run first. Tests
// finished in an earlier process are dropped, and a segment left empty is skipped. All per-process
// state is reset before a segment is handed out. When nothing is left, the tests that never ran
// are settled and nullopt ends the run.
std::optional<Segment> Policy::next() {
    settle_unexplained();
    // Slots of the previous segment must be cleared first, or slot_of would still map its tests
    // into a plan that is gone.
    for (TestId id : seg_.ids) slot_[id] = kNoSlot;
    seg_ = {};
    ledger_ = nullptr;
    // An interrupt, an out-of-time run, an unrecoverable crash or a --fail-fast failure discards
    // everything still queued.
    if (over_ || (fail_fast_ && any_failure_)) queue_.clear();
    while (!queue_.empty()) {
        Segment s = std::move(queue_.back());
        queue_.pop_back();
        std::erase_if(s.ids, [&](TestId id) { return tests_[id].done; });
        if (s.ids.empty()) continue;
        seg_ = s;
        for (std::size_t i = 0; i < seg_.ids.size(); ++i) slot_[seg_.ids[i]] = i;
        started_ = 0;
        running_.clear();
        progressed_ = false;
        done_ = false;
        broken_.clear();
        hung_after_run_.clear();
        dumps_.clear();
        outputs_.clear();
        piped_.reset();
        dump_.reset();
        dumps_read_ = 0;
        stopped_for_time_ = false;
        return s;
    }
    settle_not_run();
    return std::nullopt;
}

std::optional<std::size_t> Policy::slot_of(TestId id) const {
    if (!known(id) || slot_[id] == kNoSlot) return std::nullopt;
    return slot_[id];
}

// Tests must start in plan order: each Starting record takes the next slot of the segment. runs
// counts starts across all test processes and drives rerun_rest.
std::optional<TestId> Policy::on_starting() {
    if (started_ >= seg_.ids.size()) {
        on_broken("a test started beyond the end of its plan");
        return std::nullopt;
    }
    const TestId id = seg_.ids[started_++];
    ++tests_[id].runs;
    running_.push_back(id);
    // announce prints the start only once per test, so a test that is run again is not announced
    // twice.
    announce(id);
    return id;
}

// A result is accepted only for a running, unfinished test whose ledger mark agrees with it; a
// missing mark, or a mark whose failed flag differs from the record, is taken as a broken stream.
bool Policy::on_completed(TestId id, bool failed) {
    const auto at = std::find(running_.begin(), running_.end(), id);
    if (!known(id) || tests_[id].done || at == running_.end()) {
        on_broken("a result for test id " + std::to_string(id) + ", which was not running");
        return false;
    }
    const Mark mark = ledger_ != nullptr ? ledger_->mark(*slot_of(id)) : Mark::None;
    if (mark == Mark::None || (mark == Mark::Failed) != failed) {
        on_broken("a result for test " + out_.name(id) + " that its test process did not record");
        return false;
    }
    running_.erase(at);
    tests_[id].done = true;
    progressed_ = true;
    if (failed) any_failure_ = true;
    return true;
}

bool Policy::is_running(TestId id) const { return std::find(running_.begin(), running_.end(), id) != running_.end(); }

// Done counts only if the ledger says the run finished and no test is still running, except when
// --fail-fast ended the run early.
void Policy::on_done() {
    if (ledger_ == nullptr || !ledger_->finished()) {
        on_broken("an end of its run that the test process did not record");
        return;
    }
    if (!running_.empty()) {
        if (!(fail_fast_ && any_failure_)) {
            on_broken("the end of its run while tests were still running");
            return;
        }
        // --fail-fast ended the run: what still runs is not reported.
        running_.clear();
    }
    done_ = true;
}

// Only the first problem is kept, so a later one caused by the first does not replace it in the
// failure message.
void Policy::on_broken(std::string what) {
    if (broken_.empty()) broken_ = "a broken record stream (" + std::move(what) + ")";
}

// Output is collected per running test, part by part, until take_output joins it; output for a
// test not running breaks the stream.
void Policy::on_output(TestId id, std::string bytes) {
    if (!is_running(id)) return on_broken("output for test id " + std::to_string(id) + ", which was not running");
    for (auto& [test, parts] : outputs_)
        if (test == id) return parts.push_back(std::move(bytes));
    outputs_.emplace_back(id, std::vector<std::string>{}).second.push_back(std::move(bytes));
}

// Joins the buffered parts in arrival order and appends rest; with nothing buffered, rest is
// returned unchanged. The extra 4096 bytes reserved leave room for a failure note.
std::string Policy::take_output(TestId id, std::string rest) {
    const auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o.first == id; });
    if (it == outputs_.end()) return rest;
    std::size_t size = rest.size();
    for (const std::string& part : it->second) size += part.size();
    // Room for the note a failure appends, so that it does not copy it all.
    std::string whole;
    whole.reserve(size + 4096);
    for (std::string& part : it->second) {
        whole += part;
        std::string().swap(part);  // each part's memory goes as it is copied
    }
    whole += rest;
    outputs_.erase(it);
    return whole;
}

// Output of a test that passed is never shown, so it is simply discarded.
void Policy::drop_output(TestId id) {
    std::erase_if(outputs_, [&](const auto& o) { return o.first == id; });
}

// Two kinds of record share this pipe. A dump record (cause Dump) is self-contained and is filed
// in dumps_ for a later time-limit or stop message. Any other CrashBegin opens the single crash
// record that a process may send before dying.
void Policy::on_crash_record(wire::Record rec) {
    const bool begins = rec.tag == wire::Tag::CrashBegin;
    if (begins && rec.cause == wire::Cause::Dump) {
        if (dump_) return on_broken("a dump record inside a dump record");
        dump_ = Crash{rec.test_id, rec.cause, rec.number, {}, false};
        return;
    }
    // While a dump is open, only its output and its end may follow; a CrashBegin of any cause
    // inside it breaks the stream.
    if (dump_) {
        if (rec.tag == wire::Tag::CrashOutput) {
            dump_->output += rec.bytes;
        } else if (rec.tag == wire::Tag::CrashEnd) {
            dumps_.emplace_back(dump_->test_id, std::move(dump_->output));
            dump_.reset();
            ++dumps_read_;
        } else {
            on_broken("a crash record inside a dump record");
        }
        return;
    }
    switch (rec.tag) {
    case wire::Tag::CrashBegin:
        // A test process dies once, so a second crash record cannot be genuine.
        if (piped_) return on_broken("a second crash record");
        piped_ = Crash{rec.test_id, rec.cause, rec.number, {}, false};
        break;
    case wire::Tag::CrashOutput:
        // Output after CrashEnd is rejected, as is output with no CrashBegin.
        if (!piped_ || piped_->complete) return on_broken("crash output outside a crash record");
        piped_->output += rec.bytes;
        break;
    case wire::Tag::CrashEnd:
        if (!piped_ || piped_->complete) return on_broken("a crash record ended twice");
        piped_->complete = true;
        break;
    default: on_broken("an event record on the crash pipe"); break;
    }
}

// Used when the process was stopped and a dump could not run; the note explains why no backtrace
// follows. Output for a test that already finished is dropped.
void Policy::on_peeked_output(TestId id, std::string output) {
    if (!is_running(id)) return;
    output += "\nno backtrace: the test process was stopped by a signal and not continued\n";
    dumps_.emplace_back(id, std::move(output));
}

// ---- hard time limits ----

std::string Policy::take_dump(TestId id) {
    // Moves out the first dump for the test; a test that was never dumped gets empty output.
    for (auto& [dumped, output] : dumps_)
        if (dumped == id) return std::move(output);
    return {};
}

void Policy::on_timed_out(TestId id, std::string message) {
    // The monitor ends the process either way: that is no death.
    stopped_for_time_ = true;
    if (!is_running(id)) return;  // its result arrived first
    // It is no longer running, so the end of the process will not blame it.
    std::erase(running_, id);
    // Not blamed: a time limit says nothing about an earlier death.
    fail(id, std::move(message), take_dump(id), false);
}

// The whole run ran out of time; on_end uses the line as the reason for every test left.
void Policy::on_run_out_of_time(std::string line) {
    out_of_time_ = std::move(line);
    stopped_for_time_ = true;
}

// ---- the end of a test process ----

std::size_t Policy::recover_lost() {
    // Scans the started slots for tests the ledger marked but whose result never came through the
    // pipe. A pass or ignore is reported as recovered, without its output. A failure, or any other
    // mark, is reported failed but not blamed. The count returned goes into on_end's message.
    if (ledger_ == nullptr) return 0;
    std::size_t lost = 0;
    for (std::size_t slot = 0; slot < started_; ++slot) {
        const TestId id = seg_.ids[slot];
        const Mark mark = ledger_->mark(slot);
        if (tests_[id].done || mark == Mark::None) continue;
        ++lost;
        std::erase(running_, id);
        if (mark == Mark::Passed || mark == Mark::Ignored) {
            drop_output(id);
            tests_[id].done = true;
            progressed_ = true;
            out_.recovered(id, mark);
        } else {
            fail(id,
                 mark == Mark::Failed ? "the test failed; its report was lost with the test process's records"
                                      : "the benchmark's figures were lost with the test process's records",
                 {}, false);
        }
    }
    return lost;
}

// The ledger's crash note is what decides; the piped record only adds output, and only when test,
// cause and number all match. A note of another cause, such as a dump, is not a crash.
std::optional<Crash> Policy::checked_crash(std::optional<Crash> piped) {
    const std::optional<CrashNote> note = ledger_ != nullptr ? ledger_->crash() : std::nullopt;
    if (!note) {
        if (piped) on_broken("a crash record that no crash handler began");
        return std::nullopt;
    }
    Crash crash{static_cast<std::size_t>(note->test), static_cast<wire::Cause>(note->cause), note->number, {}, false};
    if (crash.cause != wire::Cause::Signal && crash.cause != wire::Cause::Exit && crash.cause != wire::Cause::Sanitizer)
        return std::nullopt;
    if (piped && piped->test_id == crash.test_id && piped->cause == crash.cause && piped->number == crash.number) {
        crash.output = std::move(piped->output);
        crash.complete = piped->complete;
    } else if (piped) {
        on_broken("a crash record that differs from what its crash handler began");
    }
    // A test id outside the plan becomes kNoTest, so no unknown id reaches the per-test vectors.
    if (!known(crash.test_id)) crash.test_id = rt::CaptureBuffer::kNoTest;
    return crash;
}

void Policy::on_end(Ending ending, int interrupted_by) {
    const std::size_t lost = recover_lost();
    // Moving from an optional leaves it engaged, so the reset that follows is what keeps the next
    // process from seeing a second crash record.
    std::optional<Crash> crash = checked_crash(std::move(piped_));
    piped_.reset();
    // An interrupt fails every running test and ends the run at once, recording the signal for
    // finish().
    if (interrupted_by != 0) {
        for (TestId id : running_) fail(id, "interrupted by " + signal_name(interrupted_by), take_dump(id), false);
        running_.clear();
        end_.interrupted_by = interrupted_by;
        end_.not_run_reason = "the run was interrupted by " + signal_name(interrupted_by);
        fail_run(end_.not_run_reason);
        over_ = true;
        return;
    }
    if (stopped_for_time_) {
        // The monitor ended the process: no death to explain.
        if (!out_of_time_.empty()) {
            end_.not_run_reason = out_of_time_;
            std::size_t not_run = 0;
            for (const TestState& t : tests_) not_run += t.planned && !t.done ? 1 : 0;
            fail_run(out_of_time_ + "; " + std::to_string(not_run) + " tests did not run");
            over_ = true;
            return;
        }
        // Only one test's time limit ended the process, so the rest of the segment runs in a new
        // one.
        rerun_rest();
        return;
    }
    const bool broken = !broken_.empty();
    const bool clean = !ending.signaled && ending.number == 0;
    // Every test of the plan completed, as the ledger says, whatever became
    // of the Done record.
    const bool all_done = done_ || (ledger_ != nullptr && ledger_->finished() && running_.empty());
    if (all_done && clean && !crash) {
        // A clean end still reports an error if any record was lost and the ledger had to fill in.
        if (broken || lost > 0 || !done_)
            fail_run("the test process's records were lost" + (broken ? ": " + broken_ : std::string()) + "; " +
                     std::to_string(lost) + " tests were reported from its ledger");
        return;
    }

    // A crash the ledger vouches for is the cause, even beside a broken
    // stream (a record the crash cut off).
    const std::string cause = crash ? death_cause(ending, crash) : broken ? broken_ : death_cause(ending, crash);
    // Only a crash whose test id is part of the plan can put the blame on a test.
    const bool names_test = crash && known(crash->test_id);
    // With every test reported, the order is: a test hung after its run, then a leak status from
    // LeakSanitizer, then a thread of a named test, else the process itself.
    if (all_done) {
        // Every test reported; something ended the process after them.
        if (!hung_after_run_.empty())
            fail_run(hung_after_run_);
        else if (!crash && !broken && !ending.signaled && ending.number == kLeaksStatus)
            fail_run("LeakSanitizer found memory leaked by the tests (its report is above)");
        else if (names_test)
            fail_after_test(crash->test_id, cause);
        else
            fail_run("the test process ended after its last test: " + cause);
        return;
    }
    // A crash naming a running test blames it; one naming a finished test blames a thread that
    // outlived it; with no name, a single running test is blamed; with several, nobody is blamed
    // yet.
    if (names_test && is_running(crash->test_id)) {
        // The crash happened on the thread of a running test (or of a
        // thread it started).
        const TestId id = crash->test_id;
        std::erase(running_, id);
        // Blamed, so settle_unexplained counts any earlier death this test was a suspect in as
        // explained.
        fail(id, "the test process ended: " + cause, std::move(crash->output), true);
    } else if (names_test && tests_[crash->test_id].done) {
        fail_after_test(crash->test_id, cause);
    } else if (running_.size() == 1) {
        // Without a crash record, what a dump got of its output (a stopped
        // test process).
        const TestId id = running_.front();
        fail(id, "the test process ended: " + cause, crash ? std::move(crash->output) : take_dump(id), true);
        running_.clear();
    } else if (running_.empty()) {
        // A crash with no test running is reported; if no test finished in this process, the run
        // stops rather than loop on the same crash.
        fail_run("the test process crashed outside any test: " + cause);
        if (!progressed_) {
            // The next test process would end the same way.
            over_ = true;
            return;
        }
    } else {
        // Several tests were running and none is named: they become suspects in plan order, and
        // each one is run again alone by rerun_rest.
        std::vector<TestId> suspects = running_;
        std::sort(suspects.begin(), suspects.end(), [&](TestId a, TestId b) { return rank_[a] < rank_[b]; });
        unexplained_.push_back(Unexplained{cause, suspects});
        ++unexplained_deaths_;
    }
    rerun_rest();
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

// Only the first verdict on a test counts; its buffered output is placed before the output passed
// in.
void Policy::fail(TestId id, std::string message, std::string output, bool blamed) {
    TestState& t = tests_[id];
    if (t.done) return;
    t.done = true;
    t.blamed = blamed;
    any_failure_ = true;
    progressed_ = true;
    out_.failed(id, std::move(message), take_output(id, std::move(output)));
}

// Each run-level error is both kept in the RunEnd and shown at once.
void Policy::fail_run(std::string line) {
    end_.errors.push_back(line);
    out_.error(std::move(line));
}

// Tests never started go into one segment pushed first, so it runs last. Each test that has run
// before gets a serial segment of its own, pushed in reverse so they pop in plan order. For seg_
// {a, b, c, d} with a done, b and c started and d not: the queue gets {d}, then {c}, then {b}.
void Policy::rerun_rest() {
    // After two deaths no test explained, one test at a time: a death is
    // then always one test's.
    Segment rest{{}, seg_.serial || unexplained_deaths_ >= 2};
    std::vector<TestId> again;
    for (TestId id : seg_.ids) {
        if (tests_[id].done) continue;
        (tests_[id].runs > 0 ? again : rest.ids).push_back(id);
    }
    queue_.push_back(std::move(rest));
    for (auto it = again.rbegin(); it != again.rend(); ++it) queue_.push_back(Segment{{*it}, true});
}

// A death whose suspects all ran again without one of them ending the
// process is still a death: the run fails, naming them.
void Policy::settle_unexplained() {
    // A death is settled once all its suspects are done; if any of them was blamed, it is
    // explained and dropped without an error. After over_, entries are kept and never reported.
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

// Runs once, when the queue is empty. Any test planned but not done is recorded in plan order; an
// interrupt or a run out of time has already set the reason and logged its own error, so no second
// error line is added.
void Policy::settle_not_run() {
    if (settled_) return;
    settled_ = true;
    if (fail_fast_ && any_failure_) return;  // --fail-fast stopped the run: no one's fault
    std::vector<TestId> not_run;
    for (TestId id = 0; id < tests_.size(); ++id)
        if (tests_[id].planned && !tests_[id].done) not_run.push_back(id);
    std::sort(not_run.begin(), not_run.end(), [&](TestId a, TestId b) { return rank_[a] < rank_[b]; });
    end_.complete = not_run.empty();
    if (not_run.empty()) return;
    if (end_.not_run_reason.empty()) {
        end_.not_run_reason = "the run ended before the test ran";
        fail_run(std::to_string(not_run.size()) + " planned tests did not run");
    }
    not_run_ = std::move(not_run);
}

}  // namespace zevatest::monitor::policy
