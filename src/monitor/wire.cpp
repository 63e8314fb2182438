// The monitor's record layout.
#include "monitor/wire.hpp"

#include "base/io.hpp"
#include "base/variant.hpp"
#include "model/stats.hpp"

#include <cstring>
#include <limits>

namespace zevatest::monitor::wire {

namespace {

// Every frame is one tag byte, a 4-byte little-endian payload length (header excluded), then the
// payload.
constexpr std::size_t kHeader = 5;  // tag + 4-byte length

// Little-endian: byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
void put_u32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t get_u64(const char* p) {
    std::uint64_t v = 0;
    // Reads from the highest byte down, shifting left, which undoes append_u64's little-endian
    // order.
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void append_u64(std::string& out, std::uint64_t v) {
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(b, 8);
}

void append_f64(std::string& out, double d) {
    std::uint64_t v;
    // The raw bit pattern is copied, so NaN, infinities and -0.0 come back exactly.
    std::memcpy(&v, &d, sizeof v);
    append_u64(out, v);
}

void append_str(std::string& out, std::string_view s) {
    // An 8-byte length goes before the bytes, so an empty string is eight zero bytes.
    append_u64(out, s.size());
    out.append(s);
}

// Starts a frame; finish_frame fills in its length.
std::size_t begin_frame(std::string& out, Tag tag) {
    const std::size_t at = out.size();
    out.push_back(static_cast<char>(tag));
    // A placeholder for the length, which is unknown until the payload is written.
    out.append(4, '\0');
    return at;
}

void finish_frame(std::string& out, std::size_t at) {
    // The length excludes the 5-byte header: a Starting frame holds one u64, so out.size() - at is
    // 13 and the stored length is 8.
    put_u32(&out[at + 1], static_cast<std::uint32_t>(out.size() - at - kHeader));
}

// Reads fields from a payload; any read past its end marks it bad.
struct Reader {
    const char* p;
    std::size_t left;
    bool bad = false;

    std::uint64_t u64() {
        if (left < 8) {
            bad = true;
            return 0;
        }
        const std::uint64_t v = get_u64(p);
        p += 8;
        left -= 8;
        return v;
    }
    std::uint8_t u8() {
        if (left < 1) {
            bad = true;
            return 0;
        }
        left -= 1;
        return static_cast<std::uint8_t>(*p++);
    }
    double f64() {
        const std::uint64_t v = u64();
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    std::string str() {
        const std::uint64_t n = u64();
        // A failed length read, or a length beyond what remains of the payload, gives an empty
        // string rather than a read past the payload.
        if (bad || n > left) {
            bad = true;
            return {};
        }
        std::string s(p, n);
        p += n;
        left -= n;
        return s;
    }
    std::string rest() {
        // Takes everything left and never marks the Reader bad, so it fits payloads whose end is
        // the frame's end.
        std::string s(p, left);
        p += left;
        left = 0;
        return s;
    }
};

// Writes the header straight to the descriptor without building a buffer; write failures are
// ignored.
void write_frame_header(int fd, Tag tag, std::uint32_t len) noexcept {
    char h[kHeader];
    h[0] = static_cast<char>(tag);
    put_u32(h + 1, len);
    (void)write_all_fd(fd, h, sizeof h);
}

// A measurement: every statistic in the summary's field order, the
// throughput, then its texts.
void encode_measurement(std::string& out, const BenchMeasurement& m) {
    // Both sides walk summary_fields() in the same order, so the fields line up with no names on
    // the wire.
    for (const stats::SummaryField& f : stats::summary_fields()) append_f64(out, stats::field_value(m.ns_iter_summary, f));
    append_u64(out, m.mb_per_second);
    for (const std::string* text : {&m.details, &m.note}) append_str(out, *text);
}

BenchMeasurement decode_measurement(Reader& r) {
    BenchMeasurement m;
    for (const stats::SummaryField& f : stats::summary_fields()) f.at(m.ns_iter_summary) = r.f64();
    m.mb_per_second = r.u64();
    for (std::string* text : {&m.details, &m.note}) *text = r.str();
    return m;
}

// A result: the index of its alternative, the message (empty but for
// FailedWithMessage), then a benchmark's measurement.
void encode_result(std::string& out, const TestResult& result) {
    // The variant's index as one byte; decode_result rejects an index that names no alternative.
    out.push_back(static_cast<char>(result.index()));
    const auto* failed_with = std::get_if<result::FailedWithMessage>(&result);
    append_str(out, failed_with ? std::string_view(failed_with->message) : std::string_view());
    if (const auto* bench = std::get_if<result::Benchmarked>(&result)) {
        encode_measurement(out, bench->measurement);
    }
}

// False for an index that names no alternative.
bool decode_result(Reader& r, TestResult& result) {
    const std::uint8_t index = r.u8();
    std::string message = r.str();
    // A non-empty message on any alternative but FailedWithMessage makes the record malformed.
    if (!message.empty() && index != variant_index<TestResult, result::FailedWithMessage>) return false;
    switch (index) {
    case variant_index<TestResult, result::Passed>: result = result::Passed{}; break;
    case variant_index<TestResult, result::Failed>: result = result::Failed{}; break;
    case variant_index<TestResult, result::FailedWithMessage>: result = result::FailedWithMessage{std::move(message)}; break;
    case variant_index<TestResult, result::Ignored>: result = result::Ignored{}; break;
    case variant_index<TestResult, result::Benchmarked>: {
        // Benchmarked is the only alternative whose payload goes on, with its measurement.
        result = result::Benchmarked{decode_measurement(r)};
        break;
    }
    case variant_index<TestResult, result::TimeLimitExceeded>: result = result::TimeLimitExceeded{}; break;
    default: return false;
    }
    return true;
}

// `at`: where the payload starts in `out`.
void encode_completed(std::string& out, std::size_t at, const CompletedTest& c, bool with_output) {
    // The field order here must match decode_completed's read for read; desc is not sent
    // (completed_event supplies it).
    append_u64(out, c.id);
    encode_result(out, c.result);
    // A presence byte, then the exec time only when it is set.
    out.push_back(c.exec_time ? 1 : 0);
    if (c.exec_time) append_u64(out, static_cast<std::uint64_t>(c.exec_time->d.count()));
    append_u64(out, static_cast<std::uint64_t>(c.wall_time.count()));
    append_str(out, c.failure_message);
    append_str(out, c.failure_at);
    append_str(out, c.error_type);
    append_str(out, c.bench_record);
    // Even without output an empty string is written, so the record ends the same way for the
    // decoder.
    if (!with_output) return append_str(out, {});
    // What fits in the frame, the rest cut off with a note.
    const std::size_t room = kMaxPayload - (out.size() - at) - 256;
    if (c.captured_output.size() <= room) return append_str(out, c.captured_output);
    const std::string note = "\n[output cut off: " + std::to_string(c.captured_output.size() - room) + " more bytes]\n";
    // One string of length room + note size, so the decoder reads the cut output and the note as
    // one field. With 5000 bytes over, the note says "5000 more bytes".
    append_u64(out, room + note.size());
    out.append(c.captured_output, 0, room);
    out.append(note);
}

// Every field is checked: a flag is 0 or 1, a time is not negative, only
// FailedWithMessage carries a message, and nothing follows the output.
bool decode_completed(Reader r, CompletedTest& c) {
    c.id = r.u64();
    if (!decode_result(r, c.result)) return false;
    const std::uint8_t timed = r.u8();
    if (timed > 1) return false;
    const auto duration = [&](Duration& d) {
        const std::uint64_t ns = r.u64();
        d = Duration(static_cast<Duration::rep>(ns));
        // A count above Duration's maximum would turn negative when cast, so it is rejected.
        return ns <= static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max());
    };
    if (timed == 1) {
        Duration exec{};
        if (!duration(exec)) return false;
        c.exec_time = TestExecTime{exec};
    }
    if (!duration(c.wall_time)) return false;
    c.failure_message = r.str();
    c.failure_at = r.str();
    c.error_type = r.str();
    c.bench_record = r.str();
    c.captured_output = r.str();
    // Any short read, or bytes left after the output, rejects the whole record.
    return !r.bad && r.left == 0;
}

}  // namespace

void encode_event(std::string& out, const TestEvent& event, bool passing_output) {
    if (const auto* t = std::get_if<event::Timeout>(&event)) {
        const std::size_t at = begin_frame(out, Tag::Timeout);
        // The payload is the bare name, with no length prefix: the frame's length delimits it.
        out.append(t->desc.name.as_slice());
        finish_frame(out, at);
    } else if (const auto* c = std::get_if<CompletedTest>(&event)) {
        const std::size_t at = begin_frame(out, Tag::Completed);
        // at + kHeader is where the payload starts, which encode_completed's room is measured
        // from. Output of a Passed test is sent only with passing_output; every other result sends
        // it.
        encode_completed(out, at + kHeader, *c, passing_output || !std::holds_alternative<result::Passed>(c->result));
        finish_frame(out, at);
    }
    // FilteredOut and Planned: the monitor announces these itself;
    // Starting: encode_starts.
}

void encode_starts(std::string& out, std::uint64_t count) {
    const std::size_t at = begin_frame(out, Tag::Starting);
    append_u64(out, count);
    finish_frame(out, at);
}

void encode_output(std::string& out, std::size_t test_id, std::string_view bytes) {
    const std::size_t at = begin_frame(out, Tag::Output);
    append_u64(out, test_id);
    // The payload is the id plus at most kMaxPayload - 8 bytes; bytes past that are not in the
    // record.
    out.append(bytes.substr(0, kMaxPayload - 8));
    finish_frame(out, at);
}

void encode_done(std::string& out) { finish_frame(out, begin_frame(out, Tag::Done)); }

void encode_fatal(std::string& out, std::string_view report) {
    const std::size_t at = begin_frame(out, Tag::Fatal);
    out.append(report.substr(0, kMaxPayload));
    finish_frame(out, at);
}

void write_crash_begin(int fd, std::size_t test_id, Cause cause, int number) noexcept {
    // 13 bytes: an 8-byte id, one cause byte, a 4-byte number, all little-endian, built on the
    // stack.
    char p[13];
    const auto id = static_cast<std::uint64_t>(test_id);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    p[8] = static_cast<char>(cause);
    put_u32(p + 9, static_cast<std::uint32_t>(number));
    write_frame_header(fd, Tag::CrashBegin, sizeof p);
    (void)write_all_fd(fd, p, sizeof p);
}

void write_crash_output(int fd, const char* data, std::size_t len) noexcept {
    // Output goes in 1 MiB chunks, each a CrashOutput frame of its own; the reader must join them
    // in order until CrashEnd.
    constexpr std::size_t kChunk = 1u << 20;
    while (len > 0) {
        const std::size_t n = len < kChunk ? len : kChunk;
        write_frame_header(fd, Tag::CrashOutput, static_cast<std::uint32_t>(n));
        (void)write_all_fd(fd, data, n);
        data += n;
        len -= n;
    }
}

void write_crash_end(int fd) noexcept { write_frame_header(fd, Tag::CrashEnd, 0); }

void Decoder::feed(const char* data, std::size_t len) {
    // Everything consumed: the buffer restarts empty. Otherwise the consumed prefix is dropped
    // only past 64 KiB and more than half the buffer: with pos_ at 100000, a size of 150000 is
    // compacted, a size of 250000 is not.
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ > (1u << 16) && pos_ * 2 > buf_.size()) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(data, len);
}

// Bytes fed but not yet taken as records; none once the decoder has failed.
std::size_t Decoder::pending() const { return broken() ? 0 : buf_.size() - pos_; }

std::optional<Record> Decoder::fail(std::string what) {
    // Keeps the reason and yields no record; next() then returns nothing more.
    error_ = std::move(what);
    return std::nullopt;
}

std::optional<Record> Decoder::next() {
    // Fewer than 5 bytes: the header is incomplete, so wait for more.
    if (broken() || buf_.size() - pos_ < kHeader) return std::nullopt;
    const char* h = buf_.data() + pos_;
    std::uint32_t len = 0;
    for (int i = 3; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>(h[1 + i]);
    // An oversized length fails at once instead of waiting, so a corrupt header cannot make the
    // buffer grow without end.
    if (len > kMaxPayload) return fail("a frame of " + std::to_string(len) + " bytes");
    // An incomplete payload leaves pos_ where it was, so the next call reads the same header
    // again.
    if (buf_.size() - pos_ - kHeader < len) return std::nullopt;
    Reader r{h + kHeader, len};
    // The frame is consumed before it is checked, and a malformed frame also makes the decoder
    // fail.
    pos_ += kHeader + len;

    Record rec;
    rec.tag = static_cast<Tag>(h[0]);
    switch (rec.tag) {
    case Tag::Starting:
        if (len == 8) {
            rec.starts = r.u64();
            return rec;
        }
        break;
    case Tag::Done:
    case Tag::CrashEnd:
        if (len == 0) return rec;
        break;
    case Tag::Output:
        // The id, then the raw bytes to the frame's end.
        if (len >= 8) {
            rec.test_id = static_cast<std::size_t>(r.u64());
            rec.bytes = r.rest();
            return rec;
        }
        break;
    case Tag::Timeout:
    case Tag::Fatal:
        // The whole payload as text, of any length, zero included.
        rec.name = r.rest();
        return rec;
    case Tag::Completed:
        if (decode_completed(r, rec.completed)) return rec;
        break;
    case Tag::CrashBegin:
        // The cause byte must be one of the four known causes before it is cast to Cause.
        if (len == 13 && (r.p[8] == static_cast<char>(Cause::Signal) || r.p[8] == static_cast<char>(Cause::Exit) ||
                         r.p[8] == static_cast<char>(Cause::Dump) || r.p[8] == static_cast<char>(Cause::Sanitizer))) {
            // The length is already known to be 13, so the fields are read in place without the
            // Reader's checks.
            rec.test_id = static_cast<std::size_t>(get_u64(r.p));
            rec.cause = static_cast<Cause>(r.p[8]);
            std::uint32_t n = 0;
            for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(r.p[9 + i]);
            rec.number = static_cast<int>(n);
            return rec;
        }
        break;
    case Tag::CrashOutput:
        rec.bytes = r.rest();
        return rec;
    default:
        return fail("an unknown record tag " + std::to_string(static_cast<unsigned char>(h[0])));
    }
    // Every known tag whose checks failed ends here; the message holds the tag as a raw character.
    return fail(std::string("a malformed '") + h[0] + "' record");
}

TestEvent filtered_out_event(std::size_t count) { return event::FilteredOut{count}; }

TestEvent planned_event(std::size_t count, std::optional<std::uint64_t> seed) { return event::Planned{count, seed}; }

TestEvent starting_event(const TestDesc& desc) { return event::Starting{desc}; }

TestEvent timeout_event(const TestDesc& desc) { return event::Timeout{desc}; }

TestEvent completed_event(CompletedTest completed, const TestDesc& desc) {
    // The wire does not carry desc, so the caller's desc replaces whatever the record held.
    completed.desc = desc;
    return completed;
}

TestEvent failed_event(std::size_t id, const TestDesc& desc, std::string message, std::string output, Duration ran,
                       bool measured) {
    std::optional<TestExecTime> exec_time;
    // The exec time is set only when measured; the wall time is always ran, and the other texts
    // are empty.
    if (measured) exec_time = TestExecTime{ran};
    return completed_event(
        CompletedTest{
            id, desc, result::FailedWithMessage{std::move(message)}, exec_time, std::move(output), ran, {}, {}, {}, {}},
        desc);
}

TestEvent recovered_event(std::size_t id, const TestDesc& desc, bool ignored) {
    // Passed, or Ignored when asked, with zero times, no output and no messages.
    CompletedTest c{id, desc, result::Passed{}, {}, {}, {}, {}, {}, {}, {}};
    if (ignored) c.result = result::Ignored{};
    return c;
}

std::size_t completed_id(const CompletedTest& c) { return c.id; }
bool completed_failed(const CompletedTest& c) { return is_failure(c.result); }

}  // namespace zevatest::monitor::wire
