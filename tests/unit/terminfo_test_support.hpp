// Helpers for the terminfo tests: compiled entries built byte by byte,
// temporary directories and scoped environment changes.
#pragma once

#include <cstdio>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace terminfo_test {

// Positions of a few capabilities in the compiled format.
inline constexpr std::size_t kSgr0 = 39;
inline constexpr std::size_t kSgr = 131;
inline constexpr std::size_t kOp = 297;
inline constexpr std::size_t kSetaf = 359;
inline constexpr std::size_t kSetab = 360;
inline constexpr std::size_t kColors = 13;

// A compiled entry described by its sections. bytes() lays it out; each
// header field can be overridden to build malformed files.
struct EntryBuilder {
    std::uint16_t magic = 0432;
    std::string names = "test|Test terminal";
    std::vector<std::uint8_t> bools;
    std::vector<std::uint32_t> numbers;  // 16-bit for 0432, 32-bit otherwise
    std::vector<std::uint16_t> offsets;
    std::string table;

    std::optional<std::int16_t> names_size, bool_count, num_count, string_count, table_size;
    std::optional<bool> padding;  // default: when names size + booleans is odd

    // Sets string capability `index` to `value` (appended to the table with
    // its NUL); 0xFFFF offsets fill the gap before it.
    EntryBuilder& string(std::size_t index, const std::string& value) {
        if (offsets.size() <= index) offsets.resize(index + 1, 0xFFFF);
        offsets[index] = static_cast<std::uint16_t>(table.size());
        table += value;
        table += '\0';
        return *this;
    }
    EntryBuilder& number(std::size_t index, std::uint32_t value) {
        if (numbers.size() <= index) numbers.resize(index + 1, 0xFFFF);
        numbers[index] = value;
        return *this;
    }

    std::string bytes() const {
        std::string out;
        const auto u16 = [&](std::uint16_t v) {
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>(v >> 8);
        };
        const auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        const auto field = [&](const std::optional<std::int16_t>& o, std::size_t v) {
            u16(o ? static_cast<std::uint16_t>(*o) : static_cast<std::uint16_t>(v));
        };
        u16(magic);
        field(names_size, names.size() + 1);
        field(bool_count, bools.size());
        field(num_count, numbers.size());
        field(string_count, offsets.size());
        field(table_size, table.size());
        out += names;
        out += '\0';
        for (auto b : bools) out += static_cast<char>(b);
        const bool pad = padding ? *padding : (names.size() + 1 + bools.size()) % 2 == 1;
        if (pad) out += '\0';
        for (auto n : numbers) {
            if (magic == 0432)
                u16(static_cast<std::uint16_t>(n));
            else
                u32(n);
        }
        for (auto o : offsets) u16(o);
        out += table;
        return out;
    }
};

// A directory removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("zevatest-terminfo-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Writes `bytes` to dir/rel, creating the parent directories.
    std::filesystem::path write(const std::string& rel, const std::string& bytes) const {
        auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::filesystem::path path_;
};

// Sets or unsets environment variables for a scope, restoring them after.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    EnvGuard& set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    EnvGuard& unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
        return *this;
    }

private:
    void save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Bytes for a failure message: printable ASCII as is, the rest as \xNN.
inline std::string show(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace terminfo_test
