// The monitor's record layout: events and crash records survive the trip
// through a pipe whatever way the bytes arrive, and a malformed stream is
// refused rather than misread.
#include "base/variant.hpp"
#include "monitor/wire.hpp"
#include "rt/capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zevatest;
using namespace zevatest::monitor;

namespace {

// Builds a CompletedTest with a default TestDesc and the three trailing fields left empty. Wall
// time and failure message default to empty, so most cases pass only the first four arguments.
CompletedTest completed(std::size_t id, TestResult result, std::optional<TestExecTime> t, std::string out,
                        Duration wall_time = {}, std::string failure_message = {}) {
    return CompletedTest{id,        TestDesc{}, std::move(result), t, std::move(out),
                         wall_time, std::move(failure_message), {}, {}, {}};
}

// Feeds the encoded bytes one at a time and drains every finished record after each byte, so each
// frame must be reassembled across a split at every offset. EXPECT is used rather than ASSERT, so
// a broken decoder still returns whatever records it produced.
std::vector<wire::Record> decode_bytewise(const std::string& bytes) {
    wire::Decoder d;
    std::vector<wire::Record> out;
    for (char c : bytes) {
        d.feed(&c, 1);
        while (auto r = d.next()) out.push_back(std::move(*r));
    }
    EXPECT_FALSE(d.broken());
    return out;
}

}  // namespace

// Covers every result kind, embedded NUL and 0xff bytes, optional and present times, and the
// location, error type and bench record strings. All of them are packed between a Starting record
// and a Done record.
TEST(MonitorWire, EventsRoundTripWhateverTheChunking) {
    BenchMeasurement bench;
    bench.ns_iter_summary = Summary::make(std::vector<double>{1.5, 2.25, 9.0});
    bench.mb_per_second = 77;
    bench.details = "    items/s: 5\n";
    bench.note = "    baseline main: no change\n";
    std::vector<CompletedTest> cases;
    cases.push_back(completed(0, result::Passed{}, std::nullopt, "printed while passing\n"));
    // The explicit lengths keep the bytes after each embedded NUL, so the captured output and the
    // failure message must travel as counted bytes rather than as C strings.
    cases.push_back(completed(7, result::Failed{}, TestExecTime{std::chrono::nanoseconds(1234567)},
                              std::string("nul\0and \xff bytes\n", 17), std::chrono::nanoseconds(1234999),
                              std::string("panic \xff\0message", 16)));
    cases.back().failure_at = "src/a b.cpp:12";
    cases.back().error_type = "std::runtime_error";
    cases.push_back(completed(3, result::FailedWithMessage{"why\nit failed"}, std::nullopt, "out",
                              std::chrono::milliseconds(5)));
    cases.push_back(completed(4, result::Ignored{}, std::nullopt, ""));
    cases.push_back(completed(5, result::Benchmarked{bench}, std::nullopt, ""));
    cases.back().bench_record = "{\"name\": \"b\"}";
    // A benchmark that failed for its regression keeps its export entry.
    cases.push_back(completed(8, result::FailedWithMessage{"regressed"}, std::nullopt, ""));
    cases.back().bench_record = "{\"name\": \"r\"}";
    cases.push_back(completed(6, result::TimeLimitExceeded{}, TestExecTime{std::chrono::seconds(3)}, "x"));

    std::string bytes;
    // Each byte of the count differs from the others, so a byte-order slip in the 8-byte field
    // changes the decoded value.
    wire::encode_starts(bytes, 0x0102030405060708u);
    event::Timeout timeout;
    timeout.desc.name = TestName::owned_name("slow::one");
    wire::encode_event(bytes, timeout, true);
    for (const CompletedTest& c : cases) wire::encode_event(bytes, c, true);
    wire::encode_done(bytes);

    std::vector<wire::Record> got = decode_bytewise(bytes);
    // Three records are added around the cases: Starting, Timeout and Done.
    ASSERT_EQ(got.size(), cases.size() + 3);
    EXPECT_EQ(got[0].tag, wire::Tag::Starting);
    EXPECT_EQ(got[0].starts, 0x0102030405060708u);
    EXPECT_EQ(got[1].tag, wire::Tag::Timeout);
    EXPECT_EQ(got[1].name, "slow::one");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Completed records start at index 2, after Starting and Timeout.
        const CompletedTest& c = got[i + 2].completed;
        EXPECT_EQ(got[i + 2].tag, wire::Tag::Completed);
        EXPECT_EQ(c.id, cases[i].id);
        EXPECT_EQ(c.result, cases[i].result) << i;
        EXPECT_EQ(c.exec_time, cases[i].exec_time) << i;
        EXPECT_EQ(c.captured_output, cases[i].captured_output) << i;
        EXPECT_EQ(c.wall_time, cases[i].wall_time) << i;
        EXPECT_EQ(c.failure_message, cases[i].failure_message) << i;
        EXPECT_EQ(c.failure_at, cases[i].failure_at) << i;
        EXPECT_EQ(c.error_type, cases[i].error_type) << i;
        EXPECT_EQ(c.bench_record, cases[i].bench_record) << i;
    }
    EXPECT_EQ(got.back().tag, wire::Tag::Done);

    // All at once gives the same records.
    wire::Decoder whole;
    // A single feed of the whole buffer must yield the same number of records as the byte-by-byte
    // pass.
    whole.feed(bytes.data(), bytes.size());
    std::size_t n = 0;
    while (whole.next()) ++n;
    EXPECT_EQ(n, got.size());
}

// With the flag false, only a passing test's captured output is dropped. Failed,
// failed-with-message and time-limit results keep theirs either way.
TEST(MonitorWire, PassingOutputTravelsOnlyWhenTheRunShowsIt) {
    const std::vector<CompletedTest> cases = {
        completed(0, result::Passed{}, std::nullopt, "passing output"),
        completed(1, result::Failed{}, std::nullopt, "failing output"),
        completed(2, result::FailedWithMessage{"why"}, std::nullopt, "output beside a message"),
        completed(3, result::TimeLimitExceeded{}, std::nullopt, "output of a slow test"),
    };
    for (const bool shown : {false, true}) {
        std::string bytes;
        for (const CompletedTest& c : cases) wire::encode_event(bytes, c, shown);
        std::vector<wire::Record> got = decode_bytewise(bytes);
        ASSERT_EQ(got.size(), cases.size());
        EXPECT_EQ(got[0].completed.captured_output, shown ? "passing output" : "") << shown;
        for (std::size_t i = 1; i < cases.size(); ++i)
            EXPECT_EQ(got[i].completed.captured_output, cases[i].captured_output) << i << " " << shown;
        // Dropping the output leaves the result itself unchanged.
        EXPECT_EQ(got[0].completed.result, TestResult{result::Passed{}});
    }
}

TEST(MonitorWire, CrashRecordThroughAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string output = std::string(100000, 'o') + "end";
    wire::write_crash_begin(fds[1], 42, wire::Cause::Signal, 11);
    wire::write_crash_end(fds[1]);  // a record with no output section is fine
    ::close(fds[1]);
    std::string bytes;
    char buf[4096];
    // Reads until read returns 0. Closing the write end above is what produces that end of file;
    // an error also stops the loop.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    std::vector<wire::Record> got = decode_bytewise(bytes);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].tag, wire::Tag::CrashBegin);
    EXPECT_EQ(got[0].test_id, 42u);
    EXPECT_EQ(got[0].cause, wire::Cause::Signal);
    EXPECT_EQ(got[0].number, 11);
    EXPECT_EQ(got[1].tag, wire::Tag::CrashEnd);

    // Larger than a pipe holds: written from a thread while read here.
    ASSERT_EQ(::pipe(fds), 0);
    // A write larger than the pipe's buffer blocks until the other end reads, so the writer runs
    // on its own thread while this thread drains the pipe.
    std::thread writer([&] {
        wire::write_crash_begin(fds[1], rt::CaptureBuffer::kNoTest, wire::Cause::Exit, 3);
        wire::write_crash_output(fds[1], output.data(), output.size());
        wire::write_crash_end(fds[1]);
        ::close(fds[1]);
    });
    wire::Decoder d;
    std::string got_output;
    std::optional<wire::Record> begin;
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        d.feed(buf, static_cast<std::size_t>(n));
        while (auto r = d.next()) {
            // The output may come split across any number of CrashOutput records, so their bytes
            // are concatenated before the comparison.
            if (r->tag == wire::Tag::CrashBegin) begin = std::move(r);
            else if (r->tag == wire::Tag::CrashOutput) got_output += r->bytes;
        }
    }
    // Joined only after end of file, which follows the writer's close.
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->test_id, rt::CaptureBuffer::kNoTest);
    EXPECT_EQ(begin->cause, wire::Cause::Exit);
    EXPECT_EQ(begin->number, 3);
    EXPECT_EQ(got_output, output);
}

TEST(MonitorWire, MalformedStreamIsRefused) {
    std::string bytes;
    wire::encode_done(bytes);
    // The tag '?' with a four-byte zero length forms a well-sized frame that no record kind
    // accepts.
    const char bad[] = {'?', 0, 0, 0, 0};
    bytes.append(bad, sizeof bad);
    wire::encode_done(bytes);
    wire::Decoder d;
    d.feed(bytes.data(), bytes.size());
    // The first Done decodes. The bad frame then breaks the stream, and the Done after it is never
    // returned, because a broken decoder stays broken.
    ASSERT_TRUE(d.next());
    EXPECT_FALSE(d.next());
    EXPECT_TRUE(d.broken());
    EXPECT_FALSE(d.next());

    // A Completed record cut short inside its fields.
    std::string c;
    wire::encode_event(c, completed(1, result::FailedWithMessage{"message"}, std::nullopt, ""), true);
    // Byte 1 is the low byte of the little-endian length in bytes 1 to 4. Only that byte is
    // rewritten here.
    c[1] = 10;  // payload length: 10 bytes, fewer than its fields need
    // Trimming to header plus 10 makes the frame complete by its header. The decoder must
    // therefore judge the fields and break, rather than wait for more bytes.
    c.resize(5 + 10);
    wire::Decoder d2;
    d2.feed(c.data(), c.size());
    EXPECT_FALSE(d2.next());
    EXPECT_TRUE(d2.broken());

    // A Completed record whose result names no kind.
    std::string k;
    wire::encode_event(k, completed(1, result::Passed{}, std::nullopt, ""), true);
    // Offset 13 is past the 5-byte header and the 8-byte id.
    k[5 + 8] = 6;  // after the header and the id: the result's kind
    wire::Decoder d3;
    d3.feed(k.data(), k.size());
    EXPECT_FALSE(d3.next());
    EXPECT_TRUE(d3.broken());
}

// Every field of a result is checked, not only its length: a flag that is
// neither 0 nor 1, a message on a result that has none, a negative time or
// bytes after the output break the stream.
TEST(MonitorWire, CompletedRecordFieldsAreChecked) {
    // Header (5), id (8), kind (1), message length (8): the exec-time flag.
    constexpr std::size_t kFlag = 5 + 8 + 1 + 8;
    const auto encoded = [](const CompletedTest& c) {
        std::string bytes;
        wire::encode_event(bytes, c, true);
        return bytes;
    };
    // Writes v as 8 little-endian bytes at offset at.
    const auto set_u64 = [](std::string& b, std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Raises the frame's 4-byte little-endian length by by. Bytes appended after this land inside
    // the payload, not at the start of a new frame.
    const auto grow = [](std::string& b, std::size_t by) {
        std::uint32_t len = 0;
        // Starts from the most significant byte, b[4], and works down to b[1].
        for (int i = 3; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>(b[1 + i]);
        len += static_cast<std::uint32_t>(by);
        for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<char>((len >> (8 * i)) & 0xFF);
    };
    std::string flag7 = encoded(completed(1, result::Passed{}, std::nullopt, "out"));
    flag7[kFlag] = 7;
    std::string message_on_pass = encoded(completed(1, result::FailedWithMessage{"m"}, std::nullopt, "out"));
    // Relabels the record as Passed while the message bytes stay in place.
    message_on_pass[5 + 8] = static_cast<char>(variant_index<TestResult, result::Passed>);
    std::string negative_wall = encoded(completed(1, result::Passed{}, std::nullopt, "out"));
    // With no exec time, the u64 after the flag is taken here as the wall time. Stored as two's
    // complement, -5 becomes 0xFFFFFFFFFFFFFFFB, which must be refused as negative.
    set_u64(negative_wall, kFlag + 1, static_cast<std::uint64_t>(-5));
    std::string negative_exec = encoded(completed(1, result::Passed{}, TestExecTime{Duration(3)}, "out"));
    // With an exec time present, the u64 after the flag holds that time instead.
    set_u64(negative_exec, kFlag + 1, static_cast<std::uint64_t>(-1));
    std::string trailing = encoded(completed(1, result::Passed{}, std::nullopt, "out"));
    trailing += "xyz";
    grow(trailing, 3);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"exec-time flag 7", flag7},
                 {"a message on a passed result", message_on_pass},
                 {"a negative wall time", negative_wall},
                 {"a negative exec time", negative_exec},
                 {"bytes after the output", trailing}};
    for (const auto& c : cases) {
        wire::Decoder d;
        d.feed(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(d.next()) << c.what;
        // All five cases give the same reason, naming the 'C' tag.
        EXPECT_EQ(d.error(), "a malformed 'C' record") << c.what;
    }
    // Unpatched, each decodes.
    const std::string good = encoded(completed(1, result::Passed{}, TestExecTime{Duration(3)}, "out"));
    wire::Decoder d;
    d.feed(good.data(), good.size());
    const std::optional<wire::Record> r = d.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->completed.captured_output, "out");
    // A fully consumed record leaves no pending bytes.
    EXPECT_EQ(d.pending(), 0u);
    // Seven bytes are the 5-byte header plus 2 payload bytes. That is an unfinished frame, so
    // next() returns nothing without breaking the stream.
    d.feed(good.data(), 7);
    EXPECT_FALSE(d.next());
    EXPECT_EQ(d.pending(), 7u) << "a record cut off shows as pending bytes";
}

// Each malformed frame breaks the stream with a reason, at once: an
// oversized length is refused from its header, before its payload arrives.
TEST(MonitorWire, MalformedFramesSayWhatWasWrong) {
    // Builds a frame as a tag byte, a 4-byte little-endian length and the payload, with no check
    // that the length matches the payload.
    const auto frame = [](char tag, std::uint32_t len, std::string payload) {
        std::string f(1, tag);
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((len >> (8 * i)) & 0xFF));
        return f + payload;
    };
    // A 13-byte crash-begin payload: an 8-byte test id, a 1-byte cause and a 4-byte number.
    std::string begin_bad_cause;
    begin_bad_cause.append(8, '\0');
    begin_bad_cause.push_back(9);  // neither Signal nor Exit
    begin_bad_cause.append(4, '\0');
    // The oversized case carries no payload, so its refusal must come from the header alone. The
    // reasons spell the tag as a decimal number when it is unknown, and as a quoted character
    // otherwise.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"unknown tag", frame('\x80', 0, ""), "an unknown record tag 128"},
        {"oversized frame", frame('C', 0xFFFFFFFFu, ""), "a frame of 4294967295 bytes"},
        {"Done with a payload", frame('D', 1, "x"), "a malformed 'D' record"},
        {"Starting without its count", frame('S', 0, ""), "a malformed 'S' record"},
        {"crash record of the wrong size", frame('X', 3, "abc"), "a malformed 'X' record"},
        {"output record without its test id", frame('P', 4, "abcd"), "a malformed 'P' record"},
        {"crash record with no known cause", frame('X', 13, begin_bad_cause), "a malformed 'X' record"},
    };
    for (const auto& c : cases) {
        wire::Decoder d;
        d.feed(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(d.next()) << c.what;
        EXPECT_TRUE(d.broken()) << c.what;
        EXPECT_EQ(d.error(), c.reason) << c.what;
    }
}

// A stream cut off inside a frame is not broken, only unfinished: the
// monitor learns that the record never ended from the process's end.
TEST(MonitorWire, TruncatedStreamWaitsForTheRest) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string output = "the output so far";
    // The begin frame is 5 header bytes plus a 13-byte payload, 18 bytes in all. It is followed by
    // an output frame and no end frame.
    wire::write_crash_begin(fds[1], 5, wire::Cause::Signal, 6);
    wire::write_crash_output(fds[1], output.data(), output.size());
    ::close(fds[1]);
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Every cut short of the full length leaves a frame unfinished. None of them may break the
    // decoder.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        wire::Decoder d;
        d.feed(bytes.data(), cut);
        std::size_t records = 0;
        while (d.next()) ++records;
        EXPECT_FALSE(d.broken()) << cut;
        // Below 18 bytes not even the begin record is whole. From 18 on only the begin decodes,
        // since the output frame ends at the last byte and every cut here falls short of it.
        EXPECT_EQ(records, cut < 18 ? 0u : 1u) << cut;
    }
    // The complete bytes: a begin and the output, and no end record.
    std::vector<wire::Record> got = decode_bytewise(bytes);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].tag, wire::Tag::CrashOutput);
    EXPECT_EQ(got[1].bytes, output);
}

TEST(MonitorWire, FatalErrorReportRoundTrips) {
    std::string bytes;
    // The report text comes back through the record's name field.
    wire::encode_fatal(bytes, "thread 'main' panicked at x.cpp:1:2:\nfailed to spawn thread to run test\n");
    std::vector<wire::Record> got = decode_bytewise(bytes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].tag, wire::Tag::Fatal);
    EXPECT_EQ(got[0].name, "thread 'main' panicked at x.cpp:1:2:\nfailed to spawn thread to run test\n");
}

TEST(MonitorWire, OutputRecordRoundTrips) {
    std::string bytes;
    // The explicit length 16 spans the embedded NUL and the "of it" that follows it.
    wire::encode_output(bytes, 7, std::string_view("first part\0of it", 16));
    std::vector<wire::Record> got = decode_bytewise(bytes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].tag, wire::Tag::Output);
    EXPECT_EQ(got[0].test_id, 7u);
    EXPECT_EQ(got[0].bytes, std::string("first part\0of it", 16));
}
