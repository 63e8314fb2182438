// The runtime layer: output capture, spawn-hook inheritance, panics and
// their payloads, named threads, the completion channel, process start-up
// and exit, and the capture-flushing terminate handler.
#include "base/demangle.hpp"
#include "base/error.hpp"
#include "base/io.hpp"
#include "entry/entry.hpp"
#include "rt/capture.hpp"
#include "rt/channel.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"
#include "rt/thread_ref.hpp"
#include "rt/thread.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <unistd.h>
#include <vector>

using namespace zevatest;
using namespace std::chrono_literals;

namespace {

// Runs `f` on a fresh std::thread started from the test's (unmarked) main
// thread, so spawn-hook marks and capture buffers set inside never leak
// into other tests.
template <class F>
void on_fresh_thread(F f) {
    // The thread is joined before this returns, so its thread-local state ends with it and the
    // caller can read what the lambda wrote by reference.
    std::thread t(std::move(f));
    t.join();
}

// Copies under the buffer's lock, since threads writing into it may still be running.
std::string bytes_of(const rt::CaptureRef& buf) {
    LockGuard g(buf->lock);
    return buf->bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Death tests run threadsafe (the child re-runs the test from its start),
// so the path must not depend on the process.
std::string temp_path(const char* tag) { return ::testing::TempDir() + "zeva_rt_" + tag + ".out"; }

// Points descriptor 1 at `path` (in a death-test child).
void redirect_stdout(const std::string& path) {
    std::fflush(stdout);  // what the child printed before belongs elsewhere
    // Exit code 90 differs from the codes the death tests expect, so a failed redirect shows up as
    // a wrong exit.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0) std::_Exit(90);
    ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------- capture

TEST(CaptureTest, StreamsOfACapturingThreadLandInItsBuffer) {
    // Each capture test installs routing itself, so it passes in any order.
    rt::install_stream_routing();
    rt::install_stream_routing();  // idempotent
    on_fresh_thread([] {
        auto buf = std::make_shared<rt::CaptureBuffer>();
        // The fresh thread has no buffer yet, so set_output_capture returns null.
        EXPECT_EQ(rt::set_output_capture(buf), nullptr);
        std::cout << "out " << 42 << ' ' << 1.5 << std::endl;
        std::cerr << "err\n";
        std::clog << 'c';
        // write_stream on descriptor 1 lands in the buffer too. The expected string is cout, cerr,
        // clog and raw, in call order.
        rt::write_stream(1, "raw", 3);
        EXPECT_EQ(rt::set_output_capture(nullptr), buf);  // returns the previous buffer
        EXPECT_EQ(rt::current_output_capture(), nullptr);
        EXPECT_EQ(bytes_of(buf), "out 42 1.5\nerr\ncraw");
    });
}

TEST(CaptureTest, AClosedBufferSendsLaterWritesToTheRealDescriptors) {
    rt::install_stream_routing();
    on_fresh_thread([] {
        rt::register_capture_spawn_hook();
        auto buf = std::make_shared<rt::CaptureBuffer>();
        rt::set_output_capture(buf);
        std::cout << "while open\n";
        // take_captured hands back what was written and closes the buffer. Every later write meant
        // for it goes to the real descriptors, which gtest's capture catches below.
        EXPECT_EQ(rt::take_captured(*buf), "while open\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // A thread still holding the buffer of a completed test.
        std::thread([] {
            // Started after register_capture_spawn_hook while buf is set, this thread inherits the
            // closed buffer, so its writes reach the real stdout and stderr.
            std::cout << "after " << 1 << '\n';
            std::cerr << "err after\n";
        }).join();
        // The owning thread's own write also bypasses the closed buffer.
        std::cout << 'x';
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        rt::set_output_capture(nullptr);
        EXPECT_EQ(out, "after 1\nx");
        EXPECT_EQ(err, "err after\n");
        // Nothing reached the buffer after it was taken.
        EXPECT_EQ(bytes_of(buf), "");
    });
}

TEST(CaptureTest, ConcurrentThreadsKeepTheirOutputApart) {
    rt::install_stream_routing();
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<rt::CaptureRef> bufs;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) bufs.push_back(std::make_shared<rt::CaptureBuffer>());
    for (int t = 0; t < kThreads; ++t) {
        // Each thread gets its own buffer by value. Four threads of 500 lines each write through
        // the shared std::cout at once.
        threads.emplace_back([t, buf = bufs[static_cast<std::size_t>(t)]] {
            rt::set_output_capture(buf);
            for (int i = 0; i < kLines; ++i) std::cout << "t" << t << ":" << i << "\n";
            rt::set_output_capture(nullptr);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        std::string expected;
        for (int i = 0; i < kLines; ++i) expected += "t" + std::to_string(t) + ":" + std::to_string(i) + "\n";
        // Each buffer holds exactly its own thread's lines, in order, with none from the others.
        EXPECT_EQ(bytes_of(bufs[static_cast<std::size_t>(t)]), expected) << "thread " << t;
    }
}

TEST(SpawnHookTest, ThreadsStartedByAMarkedThreadInheritItsBuffer) {
    rt::install_stream_routing();
    on_fresh_thread([] {
        // A fresh thread starts without the mark; register_capture_spawn_hook marks only the
        // thread that calls it.
        EXPECT_FALSE(rt::capture_spawn_hook_registered());
        rt::register_capture_spawn_hook();
        auto buf = std::make_shared<rt::CaptureBuffer>();
        rt::set_output_capture(buf);
        std::cout << "parent\n";
        std::thread child([buf] {
            EXPECT_TRUE(rt::capture_spawn_hook_registered());
            // The child sees the same buffer object its starter set, not a copy.
            EXPECT_EQ(rt::current_output_capture(), buf);
            std::cout << "child\n";
            // The mark is inherited: a grandchild captures too.
            std::thread([buf] {
                EXPECT_EQ(rt::current_output_capture(), buf);
                std::cerr << "grandchild\n";
            }).join();
        });
        child.join();

        // A thread gets the buffer its starter has at the moment it starts.
        rt::set_output_capture(nullptr);
        // A thread started after the buffer is cleared inherits null.
        std::thread([] { EXPECT_EQ(rt::current_output_capture(), nullptr); }).join();
        EXPECT_EQ(bytes_of(buf), "parent\nchild\ngrandchild\n");
    });
}

TEST(SpawnHookTest, ThreadsStartedByAnUnmarkedThreadStartWithoutABuffer) {
    on_fresh_thread([] {
        ASSERT_FALSE(rt::capture_spawn_hook_registered());
        auto buf = std::make_shared<rt::CaptureBuffer>();
        rt::set_output_capture(buf);
        // Without the mark, a started thread gets no buffer even though its starter has one.
        std::thread([] {
            EXPECT_EQ(rt::current_output_capture(), nullptr);
            EXPECT_FALSE(rt::capture_spawn_hook_registered());
        }).join();
        rt::set_output_capture(nullptr);
    });
}

// ---------------------------------------------------------------- panics

TEST(PanicTest, PanicPrintsItsReportToTheCapturedStreamAndThrows) {
    rt::install_stream_routing();
    auto buf = std::make_shared<rt::CaptureBuffer>();
    // spawn_named takes the task as a std::function that it moves from, so the task lives in a
    // named variable.
    std::function<void()> task = [buf] {
        rt::set_output_capture(buf);
        try {
            // The report's location comes from this Location, as file, line and column:
            // src/x.cpp:12:5.
            zevatest::panic("it broke", detail::Location{"src/x.cpp", 12, 5});
        } catch (const Panic& p) {
            EXPECT_EQ(p.message(), "it broke");
            // Classifying a Panic prints nothing more.
            PanicPayload payload = rt::payload_from_current_exception(TestDesc{});
            ASSERT_TRUE(std::holds_alternative<std::string>(payload));
            EXPECT_EQ(std::get<std::string>(payload), "it broke");
        }
        rt::set_output_capture(nullptr);
    };
    rt::JoinHandle h;
    // spawn_named returns 0 when the thread started, and the name given here is the one the report
    // shows.
    ASSERT_EQ(rt::spawn_named("suite::case", task, h), 0);
    // join returns false because the panic was caught inside the task.
    EXPECT_FALSE(h.join());
    // The buffer holds exactly one report, so classifying the Panic added nothing to it.
    EXPECT_EQ(bytes_of(buf), "thread 'suite::case' panicked at src/x.cpp:12:5:\nit broke\n");
}

TEST(PanicTest, AssertionMacrosPanicWithTheirMessages) {
    auto buf = std::make_shared<rt::CaptureBuffer>();
    rt::install_stream_routing();
    on_fresh_thread([buf] {
        rt::set_output_capture(buf);
        try {
            ZEVA_ASSERT_EQ(1 + 1, 3);
            ADD_FAILURE() << "no panic";
        } catch (const Panic& p) {
            // The message shows both values with their labels and the macro call as written.
            EXPECT_EQ(p.message(), "assertion `left == right` failed\n  left: 2\n right: 3\n  expr: ZEVA_ASSERT_EQ(1 + 1, 3)");
        }
        try {
            ZEVA_ASSERT(2 < 1);
            ADD_FAILURE() << "no panic";
        } catch (const Panic& p) {
            EXPECT_EQ(p.message(), "assertion failed: 2 < 1");
        }
        rt::set_output_capture(nullptr);
    });
    // The thread was not started by spawn_named, so the report names it <unnamed>.
    EXPECT_NE(bytes_of(buf).find("thread '<unnamed>' panicked at "), std::string::npos);
    EXPECT_NE(bytes_of(buf).find(":\nassertion failed: 2 < 1\n"), std::string::npos);
}

namespace {
struct Custom {
    int v;
};
// One thrown value and what classification should make of it: a text payload, or else the mangled
// type name of a type_index payload, plus the message expected in the printed report.
struct Classified {
    const char* what;
    std::function<void()> thrower;
    bool is_text;
    std::string text;
    std::string type_name;  // mangled, for non-text payloads
    std::string report;     // the report's message: the type as the report file names it
};
}  // namespace

TEST(PanicTest, PayloadClassificationOfThrownValues) {
    const std::vector<Classified> cases = {
        {"std::string", [] { throw std::string("owned text"); }, true, "owned text", "",
         "unexpected exception " + demangle(typeid(std::string).name()) + ": owned text"},
        {"string literal", [] { throw "static text"; }, true, "static text", "",
         "unexpected exception char const*: static text"},
        {"char*", [] { static char s[] = "mutable"; throw static_cast<char*>(s); }, true, "mutable", "",
         "unexpected exception char*: mutable"},
        {"std::exception", [] { throw std::runtime_error("what text"); }, true, "what text", "",
         "unexpected exception std::runtime_error: what text"},
        {"an empty what()", [] { throw std::runtime_error(""); }, true, "", "", "unexpected exception std::runtime_error"},
        {"int", [] { throw 42; }, false, "", typeid(int).name(), "unexpected exception int"},
        {"custom", [] { throw Custom{1}; }, false, "", typeid(Custom).name(),
         "unexpected exception (anonymous namespace)::Custom"},
    };
    rt::install_stream_routing();
    TestDesc desc;
    // The report's location comes from these three fields: tests/t.cpp:7:3.
    desc.source_path = "tests/t.cpp";
    desc.start_line = 7;
    desc.start_col = 3;
    for (const Classified& c : cases) {
        auto buf = std::make_shared<rt::CaptureBuffer>();
        // Starts as a sentinel string, so an exception that was not caught leaves a visible
        // mismatch.
        PanicPayload p = std::string("<not classified>");
        on_fresh_thread([&] {
            rt::set_output_capture(buf);
            try {
                c.thrower();
            } catch (...) {
                // Classifying a non-Panic value also prints a report into the capture buffer, with
                // the demangled type and, when there is one, the text; an empty what() drops the
                // colon part.
                p = rt::payload_from_current_exception(desc);
            }
            rt::set_output_capture(nullptr);
        });
        const auto* text = std::get_if<std::string>(&p);
        const auto* type = std::get_if<std::type_index>(&p);
        EXPECT_EQ(text != nullptr, c.is_text) << c.what;
        EXPECT_EQ(text ? *text : "", c.text) << c.what;
        // type_index::name gives the mangled name, which is why the cases store
        // typeid(...).name().
        EXPECT_EQ(type ? type->name() : "", c.type_name) << c.what;
        const std::string report_head = "thread '<unnamed>' panicked at tests/t.cpp:7:3:\n";
        EXPECT_EQ(bytes_of(buf), report_head + c.report + "\n") << c.what;
    }
    // Called from the test's own main thread, the report names it main.
    EXPECT_EQ(rt::panic_report("f.cpp", 1, 2, "m").substr(0, 14), "thread 'main' ");
}

// ---------------------------------------------------------------- threads

TEST(ThreadTest, NamesAsReportsShowThem) {
    // The process's main thread is called main, and any other thread not given a name is
    // <unnamed>.
    EXPECT_EQ(rt::current_thread_name(), "main");
    on_fresh_thread([] { EXPECT_EQ(rt::current_thread_name(), "<unnamed>"); });

    const std::string long_name = "module::submodule::a_rather_long_test_name";
    std::string seen, os_name;
    std::function<void()> task = [&] {
        seen = rt::current_thread_name();
        char buf[64] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        os_name = buf;
    };
    rt::JoinHandle h;
    ASSERT_EQ(rt::spawn_named(long_name, task, h), 0);
    EXPECT_FALSE(h.join());
    EXPECT_EQ(seen, long_name);
    // The OS thread name keeps only the first 15 characters, while current_thread_name returns the
    // whole name.
    EXPECT_EQ(os_name, long_name.substr(0, 15));
}

TEST(ThreadTest, JoinTellsWhetherTheThreadEndedByAnException) {
    rt::install_stream_routing();
    auto buf = std::make_shared<rt::CaptureBuffer>();
    bool ok_panicked = true, bad_panicked = false;
    on_fresh_thread([&] {
        // Worker threads inherit this thread's buffer, so the report of the
        // escaped exception is recorded instead of printed.
        rt::register_capture_spawn_hook();
        rt::set_output_capture(buf);
        std::atomic<int> ran{0};
        std::function<void()> ok = [&] { ++ran; };
        std::function<void()> bad = [&] {
            ++ran;
            throw std::runtime_error("escaped");
        };
        rt::JoinHandle h1, h2;
        ASSERT_EQ(rt::spawn_named("ok", ok, h1), 0);
        ASSERT_EQ(rt::spawn_named("bad", bad, h2), 0);
        EXPECT_FALSE(static_cast<bool>(ok));  // the task moved into the thread
        ok_panicked = h1.join();
        // join returns true only for the thread whose task let an exception escape.
        bad_panicked = h2.join();
        // After join the handle is no longer joinable.
        EXPECT_FALSE(h1.joinable());
        EXPECT_EQ(ran.load(), 2);
        rt::set_output_capture(nullptr);
    });
    EXPECT_FALSE(ok_panicked);
    EXPECT_TRUE(bad_panicked);
    // The escaped exception carries no location, so the report says <unknown>:0:0, and it names
    // the thread by its spawn name.
    EXPECT_EQ(bytes_of(buf), "thread 'bad' panicked at <unknown>:0:0:\nunexpected exception std::runtime_error: escaped\n");
}

TEST(ThreadTest, DroppedHandleDetachesAndTheThreadStillRuns) {
    std::atomic<bool> done{false};
    std::function<void()> task = [&] { done = true; };
    {
        // The handle goes out of scope without join; the thread is detached and keeps running.
        rt::JoinHandle h;
        ASSERT_EQ(rt::spawn_named("detached", task, h), 0);
    }
    // Polls for up to about two seconds, in 1 ms steps.
    for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(done);
}

TEST(ThreadDeathTest, RefusedStartReturnsEagainAndLeavesTheTask) {
    // The threadsafe style re-runs the test in the child, so the huge stack size is set there and
    // never reaches this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The test expects a start with a 1 PiB stack to be refused with EAGAIN, leaving the handle
    // empty and the task in place to run by hand. Exit codes 1 and 2 tell which check failed.
    EXPECT_EXIT(
        {
            rt::set_worker_stack_size(1125899906842624);  // 1 PiB
            bool ran = false;
            std::function<void()> task = [&] { ran = true; };
            rt::JoinHandle h;
            const int rc = rt::spawn_named("huge", task, h);
            if (rc != EAGAIN || h.joinable() || !task) std::_Exit(1);
            task();
            std::_Exit(ran ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- channel

TEST(ChannelTest, DeliversInOrderPerProducerAndLosesNothing) {
    auto ch = std::make_shared<rt::Channel<std::pair<int, int>>>();
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([ch, p] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(ch->send({p, i}));
        });
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kEach; ++n) {
        auto [p, i] = ch->recv();
        // Values from different producers may interleave freely, but each producer's values must
        // arrive in the order it sent them.
        ASSERT_EQ(i, next[static_cast<std::size_t>(p)]) << "producer " << p;
        ++next[static_cast<std::size_t>(p)];
    }
    for (auto& t : producers) t.join();
    // All 8000 values were received, so the channel is empty once every producer has finished.
    EXPECT_FALSE(ch->recv_timeout(0ms).has_value());
}

TEST(ChannelTest, TimedReceiveWaitsAtMostTheDuration) {
    rt::Channel<int> ch;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ch.recv_timeout(30ms).has_value());
    // The empty wait lasts at least the full 30 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);

    ch.send(1);
    ch.send(2);
    // A zero timeout still returns a value that is already queued, oldest first.
    EXPECT_EQ(ch.recv_timeout(0ms), std::optional<int>(1));
    EXPECT_EQ(ch.recv(), 2);

    std::thread late([&] {
        std::this_thread::sleep_for(20ms);
        ch.send(3);
    });
    // The 10 s bound is only a ceiling; the value sent after 20 ms ends the wait.
    EXPECT_EQ(ch.recv_timeout(10s), std::optional<int>(3));
    late.join();
}

TEST(ChannelTest, SendAfterCloseFailsAndDropsTheValue) {
    rt::Channel<std::shared_ptr<int>> ch;
    auto queued = std::make_shared<int>(1);
    auto late = std::make_shared<int>(2);
    ch.send(queued);
    ch.close();
    // close releases the queued value, so the test's pointer is its only owner again.
    EXPECT_EQ(queued.use_count(), 1);  // queued values are dropped on close
    EXPECT_FALSE(ch.send(late));
    // The refused value is not kept either.
    EXPECT_EQ(late.use_count(), 1);
}

// ---------------------------------------------------------------- process

// Tests and the processes they start see SIGPIPE's default action.
TEST(ProcessDeathTest, StartReopensClosedDescriptorsAndKeepsSigpipe) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child with descriptors 0 and 1 closed, start_process must leave both valid again and
    // SIGPIPE at its default action; exit 0 means all three hold.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            ::close(0);
            ::close(1);
            rt::start_process();
            struct sigaction sa {};
            ::sigaction(SIGPIPE, nullptr, &sa);
            const bool open0 = ::fcntl(0, F_GETFD) != -1;
            const bool open1 = ::fcntl(1, F_GETFD) != -1;
            std::_Exit(open0 && open1 && sa.sa_handler == SIG_DFL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With SIGPIPE at its default action, a harness write to a pipe without
// reader is an IoError, the signal it raised is not left pending, and the
// thread's signal mask is what it was; a SIGPIPE the thread blocks itself
// stays pending.
TEST(ProcessDeathTest, WriteToClosedPipeIsBrokenPipeNotDeath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            int fds[2];
            if (::pipe(fds) != 0) std::_Exit(2);
            ::close(fds[0]);
            const auto broken = [&] {
                // True only when the write fails with BrokenPipe instead of the process being
                // killed by the signal.
                try {
                    FdWriter(fds[1]).write_all("x");
                } catch (const IoError& e) {
                    return e.kind() == IoError::Kind::BrokenPipe;
                }
                return false;
            };
            const auto sigpipe_in = [](int (*get)(sigset_t*)) {
                sigset_t set;
                get(&set);
                // Reads one signal set, pending or the thread's mask, through the given getter and
                // checks it for SIGPIPE.
                return sigismember(&set, SIGPIPE) == 1;
            };
            const auto mask = [](sigset_t* set) { return pthread_sigmask(SIG_BLOCK, nullptr, set); };
            if (!broken() || sigpipe_in(&sigpending) || sigpipe_in(mask)) std::_Exit(3);
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
            if (!broken() || !sigpipe_in(&sigpending) || !sigpipe_in(mask)) std::_Exit(4);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProcessDeathTest, ExitFlushesBufferedStandardOutput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = temp_path("exit");
    // printf without a newline into a file stays in stdio's buffer, so finding the text afterwards
    // proves exit_process flushed it before exiting with 7.
    EXPECT_EXIT(
        {
            redirect_stdout(path);
            std::printf("buffered by stdio");
            rt::exit_process(7);
        },
        ::testing::ExitedWithCode(7), "");
    // Read in the parent after the child has exited; temp_path gives the same path in both
    // processes.
    EXPECT_EQ(read_file(path), "buffered by stdio");
    std::remove(path.c_str());
}

TEST(ProcessDeathTest, FatalPrintsAMainThreadReportAndExits101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // guard_entry turns a FatalError into a main-thread panic report, located at the throw site in
    // this file, and exit code 101.
    EXPECT_EXIT(detail::guard_entry([] { throw FatalError("bad environment"); }), ::testing::ExitedWithCode(101),
                "^thread 'main' panicked at .*rt_test\\.cpp:[0-9]+:[0-9]+:\nbad environment\n$");
}

TEST(ProcessDeathTest, FailedCheckReportsTheConditionOnTheCallingThreadAndExits101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int two = 2;
    // The report shows the condition as written; the regex escapes the +.
    EXPECT_EXIT(ZEVA_INVARIANT(two + two == 5), ::testing::ExitedWithCode(101),
                "^thread 'main' panicked at .*rt_test\\.cpp:[0-9]+:[0-9]+:\nassertion failed: two \\+ two == 5\n$");
    EXPECT_EXIT(
        {
            std::thread([] {
                // The name set here is the one the failed check reports, and the whole process
                // still exits 101 from this worker thread.
                rt::set_current_thread_name("worker::one");
                ZEVA_INVARIANT(1 > 2);
            }).join();
        },
        ::testing::ExitedWithCode(101), "^thread 'worker::one' panicked at [^\n]*\nassertion failed: 1 > 2\n$");
}

TEST(ProcessDeathTest, IoErrorReachingTheEntryIsReportedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The IoError gets a single error line with its code, kind and OS message; 32 is the value of
    // the EPIPE thrown above on this platform.
    EXPECT_EXIT(detail::guard_entry([] { throw IoError::from_errno(EPIPE); }), ::testing::ExitedWithCode(101),
                "^error: io error when listing tests: Os \\{ code: 32, kind: BrokenPipe, message: \"Broken pipe\" \\}\n$");
}

TEST(ProcessDeathTest, TerminateHandlerFlushesTheDyingThreadsCapture) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = temp_path("terminate");
    // The handler flushes the captured line to the redirected stdout before the process dies by
    // SIGABRT, while stderr carries the terminate called text.
    EXPECT_EXIT(
        {
            redirect_stdout(path);
            rt::install_stream_routing();
            rt::install_capture_flushing_hook();
            rt::install_capture_flushing_hook();  // idempotent: no self-recursion
            rt::set_output_capture(std::make_shared<rt::CaptureBuffer>());
            std::cout << "captured before the end\n";
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "terminate called");
    EXPECT_EQ(read_file(path), "captured before the end\n");
    std::remove(path.c_str());
}

namespace {
[[noreturn]] void custom_terminate() { std::abort(); }
}  // namespace

TEST(ProcessTest, TakeHookPutsBackTheReplacedHandler) {
    const std::terminate_handler original = std::set_terminate(&custom_terminate);
    // With no capture hook installed, take_hook leaves the current handler as it is.
    rt::take_hook();  // nothing installed: nothing changes
    EXPECT_EQ(std::get_terminate(), &custom_terminate);
    rt::install_capture_flushing_hook();
    EXPECT_NE(std::get_terminate(), &custom_terminate);
    // After install, take_hook puts back the handler that was current when the hook was installed.
    rt::take_hook();
    EXPECT_EQ(std::get_terminate(), &custom_terminate);
    // Restores the handler the test found, so later tests are unaffected.
    std::set_terminate(original);
}

namespace {
struct NotAnError {};
}  // namespace

// An exception the entry has no special case for ends the process with one
// line naming its readable type and, for a std::exception, its text.
TEST(GuardEntryDeathTest, UnknownExceptionIsReportedOnceWithTypeAndText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* label;
        void (*step)();
        const char* expected;  // the whole of standard error, as a regex
    };
    // bad_alloc has its what() text appended. An int or a class without what() gets its demangled
    // type alone.
    const Case cases[] = {
        {"runtime_error", [] { throw std::runtime_error("boom (1)"); },
         "^error: unexpected exception of type `std::runtime_error`: boom \\(1\\)\n$"},
        {"bad_alloc", [] { throw std::bad_alloc(); },
         "^error: unexpected exception of type `std::bad_alloc`: std::bad_alloc\n$"},
        {"int", [] { throw 7; }, "^error: unexpected exception of type `int`\n$"},
        {"own type", [] { throw NotAnError{}; },
         "^error: unexpected exception of type `\\(anonymous namespace\\)::NotAnError`\n$"},
    };
    for (const Case& c : cases) {
        // Each case runs in a separate child, so all four run even though each one exits 101.
        EXPECT_EXIT(detail::guard_entry(c.step), ::testing::ExitedWithCode(101), c.expected) << c.label;
    }
}

namespace {
// Incomplete types used only as tags, so that each ThreadRef gets its own slot.
struct SlotA;
struct SlotB;
}  // namespace

// The per-thread reference behind the check tally and the section path:
// set() hands back what it replaces, each tag is its own slot, each thread
// starts empty, and the handler's plain pointer follows every set().
TEST(ThreadRefTest, EachThreadAndTagHasItsOwnSlot) {
    using A = rt::ThreadRef<const std::string, SlotA>;
    using B = rt::ThreadRef<const std::string, SlotB>;
    const auto one = std::make_shared<const std::string>("one");
    const auto two = std::make_shared<const std::string>("two");

    EXPECT_EQ(A::set(one), nullptr);
    EXPECT_EQ(A::get(), one);
    EXPECT_EQ(A::in_handler(), one.get());
    EXPECT_EQ(B::get(), nullptr);
    EXPECT_EQ(B::in_handler(), nullptr);

    // Seeded with non-null values, so the other thread's reads must overwrite them with null for
    // the checks to pass.
    std::shared_ptr<const std::string> seen_there = one;
    const std::string* raw_there = one.get();
    std::thread([&] {
        seen_there = A::get();
        raw_there = A::in_handler();
        (void)A::set(two);
    }).join();
    EXPECT_EQ(seen_there, nullptr);
    EXPECT_EQ(raw_there, nullptr);
    EXPECT_EQ(A::get(), one) << "another thread's set() left this thread's slot";

    // set returns the value it replaces, and in_handler follows it to the new raw pointer.
    EXPECT_EQ(A::set(two), one);
    EXPECT_EQ(A::in_handler(), two.get());
    EXPECT_EQ(A::set(nullptr), two);
    EXPECT_EQ(A::in_handler(), nullptr);
    EXPECT_EQ(two.use_count(), 1) << "the slot let go of its reference";
}
