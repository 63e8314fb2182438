/*
 * Turns how a test body ended into a TestResult, and formats the debug texts that failure messages
 * quote. calc_result chooses by the expected-panic kind and builds its messages with debug_str and
 * type_id_debug. Every outcome that would otherwise pass still goes through time_check, so a test
 * that is too slow fails even when its panic matched. BenchMeasurement equality compares
 * statistics through stats::same_summary rather than comparing Summary objects directly.
 */
#include "model/test_result.hpp"

#include "model/stats.hpp"

#include "model/siphash.hpp"
#include "base/utf8.hpp"

#include <cstdio>

namespace zevatest {

namespace {

// Appends `value` formatted by `format` (one unsigned long conversion).
void append_formatted(std::string& out, const char* format, unsigned long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
}

// The did-not-panic message.
std::string did_not_panic(const TestDesc& desc) {
    std::string m = "test did not panic as expected";
    if (!desc.source_path.empty()) {
        m += " at ";
        m += desc.source_path;
        m += ':' + std::to_string(desc.start_line) + ':' + std::to_string(desc.start_col);
    }
    return m;
}

TestResult time_check(const TestDesc& desc, const std::optional<TestTimeOptions>& time_opts,
                      const std::optional<TestExecTime>& exec_time) {
    // All three conditions must hold before is_critical is asked, so a run without enforced limits
    // or without a measured duration always passes here.
    if (time_opts && exec_time && time_opts->ensure_time && time_opts->is_critical(desc, exec_time->d))
        return result::TimeLimitExceeded{};
    return result::Passed{};
}

}  // namespace

bool operator==(const BenchMeasurement& a, const BenchMeasurement& b) {
    // Because the summaries go through same_summary, a NaN statistic makes two measurements
    // unequal even when every other field matches.
    return a.mb_per_second == b.mb_per_second && stats::same_summary(a.ns_iter_summary, b.ns_iter_summary) &&
           a.details == b.details && a.note == b.note;
}

bool is_failure(const TestResult& r) {
    return std::holds_alternative<result::Failed>(r) || std::holds_alternative<result::FailedWithMessage>(r) ||
           std::holds_alternative<result::TimeLimitExceeded>(r);
}

std::string debug_str(std::string_view s) {
    // Quoted, with quotes, backslashes and non-printable characters escaped.
    // Text that is not well-formed UTF-8 shows each offending byte as \xNN.
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode_at(s, i);
        if (!d.ok) {
            // Example: a lone byte 0xFF gives "\xff". Only that one byte is consumed, so decoding
            // picks up again at the next byte.
            append_formatted(out, "\\x%02lx", static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        const char32_t cp = d.cp;
        switch (cp) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\0': out += "\\0"; break;
        default:
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                append_formatted(out, "\\u{%lx}", static_cast<unsigned long>(cp));
            } else {
                out.append(s.substr(i, d.len));
            }
        }
        i += d.len;
    }
    out += '"';
    return out;
}

std::string type_id_debug(const std::string& mangled_type_name) {
    // Two independent 64-bit hashes of the mangled name make a stable
    // 128-bit identity: the same type gives the same number in every build.
    const auto half = [&](std::uint64_t key) {
        SipHasher h(1, 3, key, 0);
        h.write(mangled_type_name.data(), mangled_type_name.size());
        // The two halves differ only in their key, 1 or 2, over the same bytes.
        return static_cast<unsigned long long>(h.finish());
    };
    char buf[64];
    // Each half prints as 16 zero-padded hex digits, key 1's half first, which gives the 32
    // digits.
    std::snprintf(buf, sizeof buf, "TypeId(0x%016llx%016llx)", half(1), half(2));
    return buf;
}

TestResult calc_result(const TestDesc& desc, const std::optional<PanicPayload>& panic,
                       const std::optional<TestTimeOptions>& time_opts,
                       const std::optional<TestExecTime>& exec_time) {
    switch (desc.should_panic.kind) {
    case ShouldPanic::Kind::NoPanic:
        // Any payload fails without a message; a body that ended normally must still pass the time
        // check.
        return panic ? result::Failed{} : time_check(desc, time_opts, exec_time);
    case ShouldPanic::Kind::AnyPanic:
        return panic ? time_check(desc, time_opts, exec_time) : result::FailedWithMessage{did_not_panic(desc)};
    case ShouldPanic::Kind::PanicContaining:
        // PanicContaining continues below, where the payload must be text holding the expected
        // substring.
        break;
    }
    if (!panic) return result::FailedWithMessage{did_not_panic(desc)};
    const std::string_view expected = desc.should_panic.expected;
    // A payload kept only as a type cannot contain the substring, so the message names the type
    // instead.
    if (const auto* type = std::get_if<std::type_index>(&*panic)) {
        return result::FailedWithMessage{"expected panic with string value,\n found non-string value: `" +
                                         type_id_debug(type->name()) + "`\n     expected substring: " +
                                         debug_str(expected)};
    }
    const std::string& text = std::get<std::string>(*panic);
    // An empty expected substring matches every text payload, because find of an empty view
    // returns 0.
    if (std::string_view(text).find(expected) != std::string_view::npos) {
        return time_check(desc, time_opts, exec_time);
    }
    return result::FailedWithMessage{"panic did not contain expected string\n      panic message: " +
                                     debug_str(text) + "\n expected substring: " + debug_str(expected)};
}

}  // namespace zevatest
