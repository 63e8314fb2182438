// The crash pipe is written from signal handlers on any thread: frames
// larger than a pipe's atomic write, and dump records of several frames,
// must reach the monitor whole, whatever the threads do at once.
#include "monitor/crash_pipe.hpp"
#include "monitor/wire.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zevatest::monitor;

namespace {

constexpr std::size_t kFrame = 3 * PIPE_BUF;  // split by the kernel if written alone

// True only for a whole frame: exactly kFrame bytes, all equal to c. A frame that is cut short,
// merged with another, or mixed with another thread's bytes fails.
bool uniform(const std::string& s, char c) { return s.size() == kFrame && s.find_first_not_of(c) == std::string::npos; }

}  // namespace

// Each of four threads writes a dump record in every round (begin, two frames, end) under a Hold,
// then one crash frame without a Hold. Every round yields five records, so the total is 4 × 40 × 5
// = 800.
TEST(CrashPipe, ThreadsNeverInterleaveFramesOrDumpRecords) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<wire::Record> records;
    bool broken = false;
    // Only the reader thread touches records and broken until reader.join(), so the checks below
    // read them without a lock.
    std::thread reader([&] {
        wire::Decoder d;
        char buf[4096];
        // read returns 0 only after every write end is closed, which happens once all writers have
        // joined and fds[1] is closed.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
            d.feed(buf, static_cast<std::size_t>(n));
            while (auto r = d.next()) records.push_back(std::move(*r));
        }
        // Leftover bytes at end of input mean a record arrived cut short, so they count as broken
        // too.
        broken = d.broken() || d.pending() != 0;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t, fd = fds[1]] {
            const std::string dump_part(kFrame, static_cast<char>('a' + t));
            const std::string crash_frame(kFrame, static_cast<char>('A' + t));
            for (int i = 0; i < kRounds; ++i) {
                {
                    // The Hold spans begin to end, and the test requires that no other thread's
                    // frame lands inside this dump record, not even an unheld crash frame.
                    const crash_pipe::Hold hold;
                    crash_pipe::begin(fd, static_cast<std::size_t>(t), wire::Cause::Dump, 0);
                    crash_pipe::output(fd, dump_part.data(), dump_part.size());
                    crash_pipe::output(fd, dump_part.data(), dump_part.size());
                    crash_pipe::end(fd);
                }
                crash_pipe::output(fd, crash_frame.data(), crash_frame.size());
            }
        });
    for (std::thread& w : writers) w.join();
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    ASSERT_FALSE(broken);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kRounds * 5));
    std::vector<int> dumps(kThreads, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const wire::Record& r = records[i];
        if (r.tag == wire::Tag::CrashBegin) {
            // A dump record's frames follow each other, all from its thread.
            ASSERT_LT(r.test_id, static_cast<std::size_t>(kThreads));
            // Checked before indexing: records i+1 to i+3 must exist.
            ASSERT_LE(i + 3, records.size() - 1);
            const char mine = static_cast<char>('a' + r.test_id);
            EXPECT_TRUE(uniform(records[i + 1].bytes, mine)) << "record " << i + 1;
            EXPECT_TRUE(uniform(records[i + 2].bytes, mine)) << "record " << i + 2;
            EXPECT_EQ(records[i + 3].tag, wire::Tag::CrashEnd) << "record " << i + 3;
            ++dumps[r.test_id];
            // Skips the dump's three records; the loop's ++i then moves past its end record.
            i += 3;
        } else {
            ASSERT_EQ(r.tag, wire::Tag::CrashOutput) << "record " << i;
            // An empty record gives '\0', which fails the range check instead of reading front()
            // of an empty string.
            const char c = r.bytes.empty() ? '\0' : r.bytes.front();
            EXPECT_TRUE(c >= 'A' && c < 'A' + kThreads && uniform(r.bytes, c)) << "record " << i;
        }
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(dumps[t], kRounds) << "thread " << t;
}

TEST(CrashPipe, HoldIsTakenAgainByItsThreadOnlyAndExcludesOthers) {
    std::atomic<bool> other_got_it{false};
    std::thread other;
    {
        const crash_pipe::Hold outer;
        EXPECT_FALSE(outer.nested());
        {
            const crash_pipe::Hold inner;
            EXPECT_TRUE(inner.nested());
        }
        other = std::thread([&] {
            const crash_pipe::Hold hold;
            EXPECT_FALSE(hold.nested());
            other_got_it = true;
        });
        // Still held after the nested hold went: the other thread waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(other_got_it.load());
    }
    // Joined only after the outer hold went at the block's end, so the other thread can take it.
    other.join();
    EXPECT_TRUE(other_got_it.load());
}
