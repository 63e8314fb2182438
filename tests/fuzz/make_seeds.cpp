// Writes small seed corpora for the fuzz targets:
//   make_fuzz_seeds <parse corpus dir> <expand corpus dir>
// The parse seeds are compiled entries assembled here; the expand seeds are
// capability strings in the format expand_fuzz reads.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One compiled entry, kept as fields and flattened by bytes() into the little-endian layout that
// the parse fuzzer's seeds need.
struct Entry {
    // Any value other than this one makes bytes() write each number as four bytes instead of two.
    std::uint16_t magic = 0432;
    std::string names;
    std::vector<std::uint8_t> bools;
    std::vector<std::uint32_t> numbers;
    std::vector<std::pair<std::size_t, std::string>> strings;  // index, value

    // Writes six 16-bit header fields (magic, names length, bool count, number count, offset
    // count, table size), then the names with a NUL, the bools, one pad byte if needed, the
    // numbers, the offsets and the string table.
    std::string bytes() const {
        std::string out;
        // Writes only the low 16 bits, low byte first, so a larger value is cut short: 0x1000000
        // written here alone becomes two zero bytes.
        const auto u16 = [&](std::uint32_t v) {
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>((v >> 8) & 0xFF);
        };
        std::vector<std::uint16_t> offsets;
        std::string table;
        // Offsets are indexed by capability index, and any gap is filled with 0xFFFF. For
        // entries[0], "\x07" at index 1 gets offset 0, and index 39 gets offset 2, after that one
        // byte and its NUL, so 40 offsets are written.
        for (const auto& [index, value] : strings) {
            if (offsets.size() <= index) offsets.resize(index + 1, 0xFFFF);
            offsets[index] = static_cast<std::uint16_t>(table.size());
            table += value;
            table += '\0';
        }
        u16(magic);
        // The count includes the NUL written after the names.
        u16(static_cast<std::uint32_t>(names.size() + 1));
        u16(static_cast<std::uint32_t>(bools.size()));
        u16(static_cast<std::uint32_t>(numbers.size()));
        u16(static_cast<std::uint32_t>(offsets.size()));
        u16(static_cast<std::uint32_t>(table.size()));
        out += names;
        out += '\0';
        for (auto b : bools) out += static_cast<char>(b);
        // Keeps the numbers on an even byte. "seed-mono" has 9 characters, plus 1 NUL, plus 1
        // bool, making 11, so one pad byte is added. entries[0] gives 32 + 1 + 5 = 38, so none is
        // added.
        if ((names.size() + 1 + bools.size()) % 2 == 1) out += '\0';
        for (auto n : numbers) {
            u16(n);
            // Writes the high half after the low one, so a number takes four bytes in that form.
            if (magic != 0432) u16(n >> 16);
        }
        for (auto o : offsets) u16(o);
        return out + table;
    }
};

// Opening the file fails silently, so the check comes after the write. Any failure ends the whole
// program with status 1.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Builds input in the layout expand_fuzz reads: a count byte, then each parameter as four bytes,
// low byte first. A negative value goes in as its two's-complement bits. For example, {3, 7} gives
// count 2, then 3,0,0,0 and 7,0,0,0, then the text.
std::string with_params(std::vector<std::int32_t> params, const std::string& cap) {
    std::string out(1, static_cast<char>(params.size()));
    for (auto p : params)
        for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<std::uint32_t>(p) >> (8 * i)) & 0xFF);
    return out + cap;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <parse corpus dir> <expand corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string parse_dir = argv[1], expand_dir = argv[2];

    // These strings serve both as parse-seed capabilities and as expand seeds.
    const std::string setaf8 = "\x1b[3%p1%dm";
    const std::string setaf16 = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    const std::string setaf256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    const std::string sgr = "%?%p9%t\x1b(0%e\x1b(B%;\x1b[0%?%p6%t;1%;%?%p2%t;4%;%?%p1%p3%|%t;7%;m";

    std::vector<Entry> entries(5);
    entries[0].names = "seed-basic|basic colour terminal";
    entries[0].bools = {0, 1, 0, 0, 1};
    entries[0].numbers = {80, 0xFFFF, 24, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                          0xFFFF, 8, 64};
    entries[0].strings = {{1, "\x07"}, {39, "\x1b[m"}, {359, setaf8}, {360, "\x1b[4%p1%dm"}, {297, "\x1b[39;49m"}};

    // A copy of entries[0] that switches to four-byte numbers. This lets number 13 hold a value
    // wider than 16 bits, and the third string, at index 359, is swapped for setaf256.
    entries[1] = entries[0];
    entries[1].magic = 01036;
    entries[1].names = "seed-direct|32-bit numbers";
    entries[1].numbers[13] = 0x1000000;
    entries[1].strings[2].second = setaf256;

    // This entry has no bools. The 12-character name plus its NUL makes 13 bytes, which is odd, so
    // a pad byte is written.
    entries[2].names = "seed-sixteen";
    entries[2].numbers = std::vector<std::uint32_t>(14, 0xFFFF);
    entries[2].numbers[13] = 16;
    entries[2].strings = {{131, sgr}, {359, setaf16}, {360, setaf16}, {10, "\x1b[%i%p1%d;%p2%dH"}};

    entries[3].names = "seed-mono";
    entries[3].bools = {1};
    entries[3].strings = {{39, "\x1b[m$<2>"}, {27, "\x1b[1m"}};

    // Only a name, so the header counts zero bools, numbers and offsets, and the string table is
    // empty.
    entries[4].names = "seed-empty";

    for (std::size_t i = 0; i < entries.size(); ++i)
        write_file(parse_dir + "/entry" + std::to_string(i), entries[i].bytes());

    // Parameter counts stay below 11, so expand_fuzz's modulo leaves them unchanged. The sgr seed
    // carries nine parameters.
    const std::vector<std::string> caps = {
        with_params({4}, setaf8),
        with_params({12}, setaf16),
        with_params({200}, setaf256),
        with_params({1, 0, 1, 0, 0, 1, 0, 0, 1}, sgr),
        with_params({3, 7}, "\x1b[%i%p1%d;%p2%dH"),
        with_params({42}, "%p1%:-5d|%p1%5d|%p1%.3d|%p1%:+.3d|%p1% d"),
        with_params({31}, "%p1%#x %p1%#o %p1%X %p1%o %p1%c"),
        with_params({}, "%'a'%{12}%+%PA%gA%d %{2147483647}%d %%"),
        with_params({5, -3}, "%p1%p2%*%p1%p2%/%p1%p2%m%p1%p2%&%p1%p2%|%p1%p2%^%~%!%d"),
        with_params({1, 2}, "%?%p1%p2%<%t<%e%p1%p2%>%t>%e=%;%?%p1%p2%A%tA%;%?%p1%p2%O%tO%;"),
        with_params({0}, "%?%p1%t%?%p2%tx%ey%;%e%?%p2%tz%;%;"),
        with_params({}, "plain text without codes"),
    };
    for (std::size_t i = 0; i < caps.size(); ++i) write_file(expand_dir + "/cap" + std::to_string(i), caps[i]);
    return 0;
}
