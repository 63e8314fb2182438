// The one whole-file reader: what it returns for each kind of path, and
// where it says it failed.
#include "base/read_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zevatest;

namespace {

// A fresh folder for the files a case reads, removed afterwards.
struct ReadFileFolder {
    std::string path;
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer. If it cannot
    // make the folder, construction throws.
    ReadFileFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeva_read_file_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    // remove_all takes the folder with everything in it, the FIFO included.
    ~ReadFileFolder() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string p = path + "/" + name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

// Cycles through a to z, so a prefix of a large file can be checked with substr.
std::string bytes_of_length(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

}  // namespace

TEST(ReadWholeFile, ReturnsEveryByteUpToTheLimit) {
    const ReadFileFolder dir;
    const std::string big = bytes_of_length(3 * 4096 + 17);  // past the first buffer and its doubling
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t limit;
        std::string expected;
    };
    // SIZE_MAX means no cut. A limit of 0 gives an empty string even for a non-empty file, and
    // 5000 cuts the large file inside its data.
    const Case cases[] = {
        {"empty", "", SIZE_MAX, ""},
        {"one line", "performance\n", SIZE_MAX, "performance\n"},
        {"NUL and high bytes", std::string("a\0b\xff", 4), SIZE_MAX, std::string("a\0b\xff", 4)},
        {"large", big, SIZE_MAX, big},
        {"cut at the limit", big, 5000, big.substr(0, 5000)},
        {"limit equal to the size", "abc", 3, "abc"},
        {"limit zero", "abc", 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case writes its own file: f0, f1 and so on.
        const std::string path = dir.file("f" + std::to_string(n++), c.bytes);
        const auto read = read_whole_file(path, c.limit);
        ASSERT_TRUE(read.ok()) << c.what;
        EXPECT_EQ(read.value(), c.expected) << c.what;
        // try_read_file must return the same bytes as read_whole_file on success.
        EXPECT_EQ(try_read_file(path, c.limit), std::optional<std::string>(c.expected)) << c.what;
    }
}

TEST(ReadWholeFile, ReadsProcFilesThatReportNoSize) {
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    // The file reports size 0, so a reader that sized its buffer from stat would get nothing; this
    // check keeps the case meaningful.
    ASSERT_EQ(st.st_size, 0);
    const std::optional<std::string> status = try_read_file("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("\nThreads:"), std::string::npos);
}

TEST(ReadWholeFile, SaysWhereItFailed) {
    const ReadFileFolder dir;
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string unreadable = dir.file("unreadable", "x");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    // Permission bits do not stop root, so the unreadable case is added only for other users.
    const bool root = ::geteuid() == 0;  // reads it anyway

    struct Case {
        std::string path;
        ReadFailure::Step step;
        IoError::Kind kind;
        int code;  // 0: not from the OS
    };
    // A directory opens and then fails at the read with EISDIR. A FIFO and /dev/null are refused
    // as not regular files, with no OS code. A missing parent directory is still NotFound at open.
    std::vector<Case> cases = {
        {dir.path + "/missing", ReadFailure::Step::Open, IoError::Kind::NotFound, ENOENT},
        {dir.path + "/missing/below", ReadFailure::Step::Open, IoError::Kind::NotFound, ENOENT},
        {dir.path, ReadFailure::Step::Read, IoError::Kind::Other, EISDIR},
        {fifo, ReadFailure::Step::NotAFile, IoError::Kind::InvalidData, 0},
        {"/dev/null", ReadFailure::Step::NotAFile, IoError::Kind::InvalidData, 0},
    };
    if (!root) cases.push_back({unreadable, ReadFailure::Step::Open, IoError::Kind::PermissionDenied, EACCES});

    for (const Case& c : cases) {
        // A FIFO without a writer must not block the read (the test would
        // hang until CTest's time limit).
        const auto read = read_whole_file(c.path);
        ASSERT_FALSE(read.ok()) << c.path;
        const ReadFailure& f = read.error();
        EXPECT_EQ(f.step, c.step) << c.path;
        EXPECT_EQ(f.error.kind(), c.kind) << c.path;
        EXPECT_EQ(f.error.raw_os_error(), c.code) << c.path;
        EXPECT_FALSE(f.error.message().empty()) << c.path;
        // Every one of these failures reads as nullopt through try_read_file.
        EXPECT_EQ(try_read_file(c.path), std::nullopt) << c.path;
    }
}
