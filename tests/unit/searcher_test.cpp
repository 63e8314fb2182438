// Finding and loading terminfo entries: directory order, letter and hex
// directories, the environment, and the built-in console entry.
#include "term/terminfo/parser/compiled.hpp"
#include "term/terminfo/searcher.hpp"
#include "term/terminfo/terminfo.hpp"

#include "cannot_run.hpp"
#include "terminfo_test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevatest;
using terminfo_test::EntryBuilder;
using terminfo_test::EnvGuard;
using terminfo_test::TempDir;

namespace {

// An environment where only the given directories can hold entries: no
// TERMINFO, TERMINFO_DIRS naming nothing that exists, HOME in a temp dir.
struct IsolatedEnv {
    // Members are built in declaration order, so home exists before the constructor body points
    // HOME at it, and the default ~/.terminfo starts empty.
    TempDir home;
    EnvGuard env;
    IsolatedEnv() {
        // MSYSCON is cleared too, so the console fallback of terminfo_from_env stays off unless a
        // test sets it.
        env.unset("TERMINFO").unset("TERMINFO_DIRS").unset("MSYSCON").set("HOME", home.str());
    }
};

// Returns the error of a failed result; for a success it records a non-fatal test failure and
// returns a placeholder error, so the test keeps running.
TermInfoError error_of(const TermInfoResult& r) {
    if (!r.ok()) return r.error();
    ADD_FAILURE() << "expected an error";
    return TermInfoError{TermInfoError::Kind::TermNotSet, "<no error: entry loaded>", std::nullopt};
}

// Builds compiled entry bytes whose names section is the given '|'-separated string, with the
// other fields left at EntryBuilder's defaults.
std::string entry_named(const std::string& names) {
    EntryBuilder e;
    e.names = names;
    return e.bytes();
}

}  // namespace

// Under TERMINFO, a name is looked up in the directory named by its first character and in the one
// named by that character's code point in hex ('x' gives "78"); when both hold the entry, the
// letter directory wins.
TEST(TerminfoSearch, LetterDirectoryBeforeHexDirectory) {
    IsolatedEnv iso;
    TempDir db;
    iso.env.set("TERMINFO", db.str());

    // The database starts empty, so nothing is found before any file exists.
    EXPECT_EQ(get_dbpath_for_term("xterm-test"), std::nullopt);

    const auto hex = db.write("78/xterm-test", "hex");
    EXPECT_EQ(get_dbpath_for_term("xterm-test"), hex.string());

    const auto letter = db.write("x/xterm-test", "letter");
    EXPECT_EQ(get_dbpath_for_term("xterm-test"), letter.string());

    // The hex directory of a non-ASCII first character is its code point.
    const auto accented = db.write("e9/\xc3\xa9term", "e9");
    EXPECT_EQ(get_dbpath_for_term("\xc3\xa9term"), accented.string());
    // A code point above U+FFFF gives a five-digit directory name with no zero padding.
    const auto wide = db.write("1f600/\xf0\x9f\x98\x80", "emoji");
    EXPECT_EQ(get_dbpath_for_term("\xf0\x9f\x98\x80"), wide.string());
}

// The empty name and a name that is not valid UTF-8 are refused, even though a file sits at ff/
// followed by that byte, the place a byte-based hex lookup would reach.
TEST(TerminfoSearch, EmptyOrInvalidNamesFindNothing) {
    IsolatedEnv iso;
    TempDir db;
    iso.env.set("TERMINFO", db.str());
    db.write("ff/\xff", "x");
    EXPECT_EQ(get_dbpath_for_term(""), std::nullopt);
    EXPECT_EQ(get_dbpath_for_term("\xff"), std::nullopt);
}

TEST(TerminfoSearch, NamesThatArePathsFindNothing) {
    IsolatedEnv iso;
    TempDir db;
    iso.env.set("TERMINFO", db.str());
    // Files that a path-like name would reach if it were joined as given:
    // an absolute name replaces the directory, and "2e/../x/sub" (the hex
    // directory of '.') climbs back into another entry's place.
    const std::string outside = db.write("elsewhere", "outside").string();
    db.write("2e/placeholder", "x");
    db.write("x/sub", "sub");
    // An absolute path is not taken as a file name, even though it names an existing file.
    EXPECT_EQ(get_dbpath_for_term(outside), std::nullopt);
    // First character '.' gives hex directory "2e", which exists, so joining "2e/../x/sub" as
    // given would land on x/sub; the lookup must still find nothing.
    EXPECT_EQ(get_dbpath_for_term("../x/sub"), std::nullopt);
    EXPECT_EQ(get_dbpath_for_term(".."), std::nullopt);
    EXPECT_EQ(get_dbpath_for_term("."), std::nullopt);
}

TEST(TerminfoSearch, DirectoryOrder) {
    IsolatedEnv iso;
    TempDir first, second, third;
    const auto in_second = second.write("t/term-a", "a");
    const auto in_third = third.write("t/term-a", "a");
    third.write("t/term-b", "b");

    // TERMINFO_DIRS in order; missing directories are skipped.
    iso.env.set("TERMINFO_DIRS", first.str() + "/missing:" + second.str() + ":" + third.str());
    // first/missing does not exist and is skipped; second is searched before third, so term-a
    // comes from second, while term-b, which is only in third, is still found there.
    EXPECT_EQ(get_dbpath_for_term("term-a"), in_second.string());
    EXPECT_EQ(get_dbpath_for_term("term-b"), (third.path() / "t/term-b").string());

    // TERMINFO comes before TERMINFO_DIRS.
    const auto in_first = first.write("t/term-a", "a");
    // Setting TERMINFO puts first ahead of the whole TERMINFO_DIRS list.
    iso.env.set("TERMINFO", first.str());
    EXPECT_EQ(get_dbpath_for_term("term-a"), in_first.string());

    // A TERMINFO that does not exist is skipped.
    iso.env.set("TERMINFO", first.str() + "/nowhere");
    // With TERMINFO naming a missing directory, the search falls through to TERMINFO_DIRS, where
    // second again wins over third.
    EXPECT_EQ(get_dbpath_for_term("term-a"), in_second.string());
    (void)in_third;
}

// ~/.terminfo under HOME is searched only while TERMINFO_DIRS is unset or ignored; a usable
// TERMINFO_DIRS replaces it.
TEST(TerminfoSearch, HomeDirectoryOnlyWithoutTerminfoDirs) {
    IsolatedEnv iso;
    const auto in_home = iso.home.write(".terminfo/h/home-only-term", "x");
    EXPECT_EQ(get_dbpath_for_term("home-only-term"), in_home.string());

    TempDir other;
    iso.env.set("TERMINFO_DIRS", other.str());
    // other is empty and HOME is no longer in the list, so nothing is found.
    EXPECT_EQ(get_dbpath_for_term("home-only-term"), std::nullopt);

    // A TERMINFO_DIRS that is not UTF-8 is ignored: the default list applies.
    iso.env.set("TERMINFO_DIRS", other.str() + "\xff");
    EXPECT_EQ(get_dbpath_for_term("home-only-term"), in_home.string());
}

// An empty piece of TERMINFO_DIRS, whether at either end or between two colons, stands for
// /usr/share/terminfo.
TEST(TerminfoSearch, EmptyPiecesOfTerminfoDirsMeanTheSystemDirectory) {
    IsolatedEnv iso;
    // Some entry of the system directory, found directly.
    std::string name;
    // Picks the first of these entries present on this machine, so the test depends only on the
    // system directory's letter layout.
    for (const char* candidate : {"xterm", "vt100", "dumb", "linux", "ansi"}) {
        struct stat st;
        if (::stat((std::string("/usr/share/terminfo/") + candidate[0] + "/" + candidate).c_str(), &st) == 0) {
            name = candidate;
            break;
        }
    }
    // Without any such entry, the test is reported as unable to run here rather than as failing.
    if (name.empty()) CANNOT_RUN_HERE("no entry in the system terminfo directory");
    const std::string expected = "/usr/share/terminfo/" + name.substr(0, 1) + "/" + name;

    TempDir empty;
    // Each value holds an empty piece: ":" alone, a trailing colon, a leading colon, a double
    // colon. The empty TempDir adds nothing, so any hit must come from the system directory.
    for (const std::string& dirs : {std::string(":"), empty.str() + ":", ":" + empty.str(), empty.str() + "::"}) {
        iso.env.set("TERMINFO_DIRS", dirs);
        EXPECT_EQ(get_dbpath_for_term(name), expected) << "TERMINFO_DIRS=" << dirs;
    }
    iso.env.set("TERMINFO_DIRS", empty.str());
    // Without an empty piece, the system directory is not searched and nothing is found.
    EXPECT_EQ(get_dbpath_for_term(name), std::nullopt);
}

TEST(TerminfoLookup, FromPathAndFromName) {
    IsolatedEnv iso;
    TempDir db;
    iso.env.set("TERMINFO", db.str());
    db.write("g/good", entry_named("good|a good terminal"));
    db.write("b/bad", "not an entry");

    const auto good = terminfo_from_name("good");
    ASSERT_TRUE(good.ok());
    // The names section is split on '|' into separate names.
    EXPECT_EQ(good.value().names, (std::vector<std::string>{"good", "a good terminal"}));

    const auto bad = error_of(terminfo_from_name("bad"));
    EXPECT_EQ(bad.kind, TermInfoError::Kind::MalformedEntry);
    // 67556 is 0x6F6E written in octal: the file's first two bytes 'n','o' read as a little-endian
    // 16-bit number.
    EXPECT_EQ(bad.message, "invalid magic number, found 67556");  // "no" = 0x6F6E

    const auto missing = error_of(terminfo_from_name("missing"));
    // A name found in no directory fails as an I/O failure carrying a NotFound IoError.
    EXPECT_EQ(missing.kind, TermInfoError::Kind::IoFailure);
    EXPECT_EQ(missing.message, "terminfo file not found");
    ASSERT_TRUE(missing.io.has_value());
    EXPECT_EQ(missing.io->kind(), IoError::Kind::NotFound);

    // Opening a path that does not exist keeps the OS error code ENOENT in the IoError.
    const auto unopenable = error_of(terminfo_from_path((db.path() / "nothing-here").string()));
    EXPECT_EQ(unopenable.kind, TermInfoError::Kind::IoFailure);
    ASSERT_TRUE(unopenable.io.has_value());
    EXPECT_EQ(unopenable.io->raw_os_error(), ENOENT);

    // A directory opens but cannot be read: the parse fails.
    EXPECT_EQ(error_of(terminfo_from_path(db.str())).kind, TermInfoError::Kind::MalformedEntry);
}

// Only the parser's prefix of a file matters, so a megabyte of bytes after a valid entry does not
// stop the parse.
TEST(TerminfoLookup, LargeFileIsReadUpToWhatTheParserNeeds) {
    IsolatedEnv iso;
    TempDir db;
    EntryBuilder e;
    e.string(terminfo_test::kSetaf, "\x1b[3%p1%dm");
    const auto path = db.write("big", e.bytes() + std::string(1 << 20, 'x'));
    const auto r = terminfo_from_path(path.string());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().strings.at("setaf"), "\x1b[3%p1%dm");

    // An entry whose string table ends exactly at the largest possible
    // prefix still parses.
    EntryBuilder biggest;
    // Names, bools, numbers, offsets and table are sized so the entry plus one NUL is exactly
    // max_compiled_entry_prefix bytes, as asserted below.
    biggest.names = std::string(32766, 'n');
    biggest.bools.assign(44, 1);
    biggest.numbers.assign(39, 1);
    biggest.magic = 01036;
    biggest.offsets.assign(414, 0xFFFF);
    // setaf points at the last three table bytes: 32763 't's followed by "abc".
    biggest.offsets[terminfo_test::kSetaf] = 32766 - 3;
    biggest.table = std::string(32766 - 3, 't') + "abc";
    biggest.table_size = 32767;  // one byte more than present: the NUL below
    // The appended NUL is the declared last table byte, and it ends "abc" at the very end of the
    // prefix.
    const std::string bytes = biggest.bytes() + '\0';
    ASSERT_EQ(bytes.size(), max_compiled_entry_prefix);
    // Bytes past the prefix must not affect the result, so any text can follow.
    const auto p = db.write("biggest", bytes + "trailing extended section");
    const auto rb = terminfo_from_path(p.string());
    ASSERT_TRUE(rb.ok()) << rb.error().message;
    EXPECT_EQ(rb.value().strings.at("setaf"), "abc");
}

// terminfo_from_env reads TERM; when MSYSCON is exactly "mintty.exe", a TERM that cannot be loaded
// falls back to the built-in console entry.
TEST(TerminfoLookup, FromEnvAndTheConsoleFallback) {
    IsolatedEnv iso;
    TempDir db;
    iso.env.set("TERMINFO", db.str());
    db.write("m/malformed", "garbage!");
    db.write("r/real", entry_named("real"));

    iso.env.unset("TERM");
    // With TERM unset the error is TermNotSet, with or without MSYSCON, so the fallback needs a
    // set TERM.
    EXPECT_EQ(error_of(terminfo_from_env()).kind, TermInfoError::Kind::TermNotSet);
    iso.env.set("MSYSCON", "mintty.exe");
    EXPECT_EQ(error_of(terminfo_from_env()).kind, TermInfoError::Kind::TermNotSet);
    // A TERM that is not valid UTF-8 counts as not set, even with the matching MSYSCON.
    iso.env.set("TERM", "real\xff");
    EXPECT_EQ(error_of(terminfo_from_env()).kind, TermInfoError::Kind::TermNotSet);

    // The built-in entry is recognised by its single name "cygwin".
    const auto is_console = [](const TermInfoResult& r) {
        return r.ok() && r.value().names == std::vector<std::string>{"cygwin"};
    };
    // A missing entry, a malformed entry and an empty TERM each fall back to the console entry
    // under the exact MSYSCON value.
    for (const char* term : {"no-such-terminal", "malformed", ""}) {
        iso.env.set("TERM", term);
        iso.env.set("MSYSCON", "mintty.exe");
        EXPECT_TRUE(is_console(terminfo_from_env())) << term;
        // The match is exact: a missing suffix, other case or trailing space does not count.
        for (const char* other : {"mintty", "MINTTY.EXE", "mintty.exe "}) {
            iso.env.set("MSYSCON", other);
            EXPECT_FALSE(is_console(terminfo_from_env())) << term << " " << other;
        }
        iso.env.unset("MSYSCON");
        // Without MSYSCON the lookup's own error comes through: MalformedEntry for the bad file,
        // IoFailure otherwise, including the empty name.
        const auto e = error_of(terminfo_from_env());
        EXPECT_EQ(e.kind, std::string(term) == "malformed" ? TermInfoError::Kind::MalformedEntry
                                                           : TermInfoError::Kind::IoFailure)
            << term;
    }

    // A TERM that loads wins over the fallback even when MSYSCON matches.
    iso.env.set("TERM", "real");
    iso.env.set("MSYSCON", "mintty.exe");
    const auto real = terminfo_from_env();
    ASSERT_TRUE(real.ok());
    EXPECT_EQ(real.value().names, std::vector<std::string>{"real"});
}

// The built-in entry has one name, no booleans, eight colors and four strings.
TEST(TerminfoLookup, BuiltInConsoleEntry) {
    const TermInfo t = msys_terminfo();
    EXPECT_EQ(t.names, std::vector<std::string>{"cygwin"});
    EXPECT_TRUE(t.bools.empty());
    EXPECT_EQ(t.numbers, (std::map<std::string, std::uint32_t, std::less<>>{{"colors", 8}}));
    EXPECT_EQ(t.strings, (std::map<std::string, std::string, std::less<>>{{"sgr0", "\x1b[0m"},
                                                                           {"bold", "\x1b[1m"},
                                                                           {"setaf", "\x1b[3%p1%dm"},
                                                                           {"setab", "\x1b[4%p1%dm"}}));
    // The escape sequence counts as a single byte, then eight printable characters follow, giving
    // nine.
    EXPECT_EQ(t.strings.at("setaf").size(), 9u);
}
