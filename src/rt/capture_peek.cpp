#include "rt/capture_peek.hpp"

#include "rt/capture.hpp"

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zevatest::rt {

namespace {

// Reads `len` bytes at `remote` in `pid` into `local`; false unless all came.
bool read_remote(pid_t pid, std::uintptr_t remote, void* local, std::size_t len) {
    iovec to{local, len};
    iovec from{reinterpret_cast<void*>(remote), len};
    return ::process_vm_readv(pid, &to, 1, &from, 1, 0) == static_cast<ssize_t>(len);
}

// Where a std::string keeps its data pointer and its length, learnt from
// live strings of this very library: the offsets at which a short and a
// long string hold their data() and size(). Nothing unless both agree.
struct StringLayout {
    std::size_t data_at;
    std::size_t size_at;
};

std::optional<std::size_t> offset_of_word(const std::string& s, std::uintptr_t word) {
    unsigned char rep[sizeof(std::string)];
    std::memcpy(rep, static_cast<const void*>(&s), sizeof rep);
    for (std::size_t at = 0; at + sizeof word <= sizeof rep; at += alignof(std::uintptr_t)) {
        std::uintptr_t v;
        std::memcpy(&v, rep + at, sizeof v);
        if (v == word) return at;
    }
    return std::nullopt;
}

std::optional<StringLayout> string_layout() {
    const std::string short_one(3, 'x');
    const std::string long_one(4099, 'x');
    const auto data_short = offset_of_word(short_one, reinterpret_cast<std::uintptr_t>(short_one.data()));
    const auto data_long = offset_of_word(long_one, reinterpret_cast<std::uintptr_t>(long_one.data()));
    const auto size_short = offset_of_word(short_one, short_one.size());
    const auto size_long = offset_of_word(long_one, long_one.size());
    if (!data_short || data_short != data_long || !size_short || size_short != size_long) return std::nullopt;
    return StringLayout{*data_short, *size_short};
}

// No test's buffer is read past this: a larger figure is a buffer caught
// half-updated (a test's capture passes its output on at 32 MiB).
constexpr std::size_t kMaxPeek = std::size_t{1} << 30;

}  // namespace

std::vector<PeekedOutput> peek_running_outputs(pid_t pid) {
    std::vector<PeekedOutput> found;
    const std::optional<StringLayout> layout = string_layout();
    if (!layout) return found;
    // The field offsets inside a buffer, from one of this process's.
    const CaptureBuffer probe;
    const auto field_at = [&](const void* field) {
        return static_cast<std::size_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&probe));
    };
    const std::size_t bytes_at = field_at(&probe.bytes);
    const std::size_t test_at = field_at(&probe.test_id);

    std::uintptr_t slots[kMaxRunningCaptures];
    static_assert(sizeof(std::atomic<CaptureBuffer*>) == sizeof(std::uintptr_t));
    if (!read_remote(pid, reinterpret_cast<std::uintptr_t>(running_capture_slots()), slots, sizeof slots)) return found;
    for (const std::uintptr_t buf : slots) {
        if (buf == 0) continue;
        std::size_t test = 0;
        std::uintptr_t data = 0;
        std::size_t size = 0;
        if (!read_remote(pid, buf + test_at, &test, sizeof test) ||
            !read_remote(pid, buf + bytes_at + layout->data_at, &data, sizeof data) ||
            !read_remote(pid, buf + bytes_at + layout->size_at, &size, sizeof size) || size > kMaxPeek)
            continue;
        std::string bytes(size, '\0');
        if (size > 0 && !read_remote(pid, data, bytes.data(), size)) continue;
        found.push_back(PeekedOutput{test, std::move(bytes)});
    }
    return found;
}

}  // namespace zevatest::rt
