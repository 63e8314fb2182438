// Every compiled entry of this machine's terminfo database: each one parses,
// and where an entry has colours, the colour terminal writes exactly what
// ncurses' tput writes for "setaf 2" and "sgr0".
#include "term/term.hpp"
#include "term/terminfo/searcher.hpp"
#include "term/terminfo/terminfo.hpp"

#include "cannot_run.hpp"
#include "terminfo_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so tput inherits the test's current environment, including the HOME and
// TERMINFO changes made through EnvGuard.
extern char** environ;

using namespace zevatest;
namespace fs = std::filesystem;

namespace {

using terminfo_test::show;

// Entries are searched in each of these directories as files exactly two levels down, a
// subdirectory and then the entry name.
const char* const kDatabaseDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// Why our bytes differ from tput's for an entry.
enum class Reason {
    // The capability holds a "$<...>" delay: tput interprets it (and, at the
    // speed of a pipe, sends no padding), the terminal copies it literally.
    Padding,
    // The entry has no "sgr0": tput prints nothing for it, while reset
    // falls back to "sgr" or "op".
    ResetFallback,
};

// `name` is matched against the one name chosen for each database file; `why` only appears in
// failure messages.
struct Reviewed {
    const char* name;
    Reason reason;
    const char* why;
};

// Entries whose output differs from tput's, each checked against its reason.
const Reviewed kReviewed[] = {
    {"arm100", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"arm100-w", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"ms-vt-utf8", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"ms-vt100+", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"ms-vt100-color", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"ncr260intan", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"ncr260intpp", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"ncr260intwan", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"ncr260intwpp", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"terminology-0.6.1", Reason::Padding, "sgr0 ends in a $<N> delay"},
    {"dg+color", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"dg+color8", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"dg+fixed", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"dgmode+color", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"dgmode+color8", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"dgunix+fixed", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"ecma+color", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"klone+color", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"nsterm+c", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"nsterm+c41", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"pccon+colors", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"xnuppc+c", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"xterm+256setaf", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"xterm+direct", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"xterm+direct16", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"xterm+direct2", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"xterm+direct256", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
    {"xterm+indirect", Reason::ResetFallback, "colour building block without sgr0; reset writes op"},
};

// Accepts every byte in one call, so fg and reset output is captured whole.
struct StringWriter final : Writer {
    std::string bytes;
    std::size_t write(const char* data, std::size_t len) override {
        bytes.append(data, len);
        return len;
    }
    void flush() override {}
};

// A name tput can be given as one argument without surprises.
bool safe_name(const std::string& n) {
    // The first character must be alphanumeric, so a name can never be read as an option;
    // "xterm+256setaf" passes, "-x" and "" do not.
    if (n.empty() || !std::isalnum(static_cast<unsigned char>(n[0]))) return false;
    for (const char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("._+,-").find(c) == std::string_view::npos)
            return false;
    return true;
}

// Runs `tput -T name -S` with `commands` on its input; its standard output.
std::string run_tput(const std::string& name, const std::string& commands) {
    // `in` feeds tput's standard input and `out` carries its output. O_CLOEXEC keeps these ends
    // out of children spawned by the other worker threads, whose open copies would otherwise delay
    // end-of-file; adddup2 gives tput its own inheritable copies on 0 and 1.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // tput's standard error goes to /dev/null, keeping its messages out of the test output.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"tput", "-T", name.c_str(), "-S", nullptr};
    pid_t pid = -1;
    // posix_spawnp searches PATH for "tput".
    const int rc = ::posix_spawnp(&pid, "tput", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    // The parent's copies of the child's pipe ends are already closed at this point, so reading
    // later sees end-of-file once tput exits.
    if (rc != 0) {
        ::close(in[1]), ::close(out[0]);
        throw std::runtime_error("cannot run tput");
    }
    // Retries after EINTR and after short writes; any other failure stops writing, and whatever
    // tput printed is still read.
    std::size_t done = 0;
    while (done < commands.size()) {
        const ssize_t n = ::write(in[1], commands.data() + done, commands.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    // The input end was closed just before, so tput sees end of input and can finish.
    std::string result;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status;
    // Reaps the child, retrying after EINTR; the exit status is ignored, so a failing tput yields
    // only whatever it printed, possibly nothing.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// Only a failure to create the pipes or start tput counts as unavailable; "dumb" with no commands
// produces no output to check.
bool tput_available() {
    try {
        run_tput("dumb", "");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Removes each "$<" through the next '>', and keeps a "$<" with no later '>' as it is;
// "\x1b[m$<2>" becomes "\x1b[m".
std::string strip_delays(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "$<") == 0) {
            const auto end = s.find('>', i);
            if (end != std::string::npos) {
                i = end + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// fg and reset hold our bytes for fg(2) and reset; tput_both holds tput's output for both commands
// in one run.
struct Colour {
    std::string name;
    std::string fg, reset;  // our bytes
    bool fg_written = false, reset_written = false, has_sgr0 = false;
    std::string tput_both;
};

}  // namespace

TEST(TerminfoFromPath, ReadsEntriesOfEverySizeWhole) {
    // String tables of a few bytes, around the first read's 4 KiB, and
    // close to the largest table a legacy entry can have.
    terminfo_test::TempDir db;
    // 4096 is where the first 4 KiB read ends, and 32000 is close to the largest string table a
    // legacy entry can hold.
    for (const std::size_t len : {3u, 4000u, 4096u, 9000u, 32000u}) {
        terminfo_test::EntryBuilder e;
        const std::string value(len, 'x');
        e.string(terminfo_test::kSetaf, value);
        const auto path = db.write("x/size-" + std::to_string(len), e.bytes());
        const auto r = terminfo_from_path(path.string());
        const TermInfo* info = r.ok() ? &r.value() : nullptr;
        ASSERT_NE(info, nullptr) << len;
        ASSERT_EQ(info->strings.count("setaf"), 1u) << len;
        EXPECT_EQ(info->strings.at("setaf"), value) << len;
    }
}

TEST(TerminfoDatabase, EveryEntryParses) {
    std::size_t files = 0;
    std::vector<std::string> failures;
    for (const char* dir : kDatabaseDirs) {
        std::error_code ec;
        // The error_code overload makes a missing directory yield no entries instead of throwing.
        for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
            if (!e.is_regular_file()) continue;  // follows symbolic links
            // Keeps only files exactly two levels below the directory, the layout of compiled
            // entries.
            if (e.path().parent_path().parent_path() != fs::path(dir)) continue;
            ++files;
            const auto r = terminfo_from_path(e.path().string());
            if (!r.ok()) failures.push_back(e.path().string() + ": " + r.error().message);
        }
    }
    // `files` is counted over all three directories, so the test cannot run only when every one of
    // them is missing or empty.
    if (files == 0) CANNOT_RUN_HERE("no terminfo database on this machine");
    // gtest evaluates the streamed message only when the expectation fails, so failures[0] is read
    // only when the list is not empty.
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << files << " entries failed, first: " << failures[0];
    std::printf("parsed %zu database files\n", files);
}

TEST(TerminfoDatabase, ColoursMatchTput) {
    if (!tput_available()) CANNOT_RUN_HERE("tput is not installed");
    terminfo_test::TempDir home;
    terminfo_test::EnvGuard env;
    // With the TERMINFO variables unset and HOME pointing at an empty directory, tput and
    // get_dbpath_for_term both search only the system database.
    env.unset("TERMINFO").unset("TERMINFO_DIRS").set("HOME", home.str());

    // Every name in the database, resolved the way ncurses resolves it; one
    // name per distinct file.
    std::set<std::string> names;
    for (const char* dir : kDatabaseDirs) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.path().parent_path().parent_path() == fs::path(dir)) names.insert(e.path().filename().string());
    }
    // Keyed by canonical path, so names that lead to the same file collapse; emplace keeps the
    // alphabetically first name from the set.
    std::map<std::string, std::string> by_file;  // canonical path -> name
    for (const auto& n : names) {
        if (!safe_name(n)) continue;
        // Resolves the name as ncurses would, so the file compared below is the one tput reads.
        const auto path = get_dbpath_for_term(n);
        if (!path) continue;
        std::error_code ec;
        const auto canon = fs::canonical(*path, ec);
        if (!ec && fs::is_regular_file(canon)) by_file.emplace(canon.string(), n);
    }
    if (by_file.empty()) CANNOT_RUN_HERE("no terminfo database on this machine");

    std::vector<Colour> entries;
    for (const auto& [file, name] : by_file) {
        const auto r = terminfo_from_path(file);
        const TermInfo* info = r.ok() ? &r.value() : nullptr;
        if (info == nullptr) continue;  // reported by EveryEntryParses
        // Entries lacking setaf, setab or a colors number are skipped; they would have no colour
        // in the terminal anyway.
        if (!info->strings.count("setaf") || !info->strings.count("setab") || !info->numbers.count("colors")) continue;
        Colour c;
        c.name = name;
        c.has_sgr0 = info->strings.count("sgr0") != 0;
        auto writer = std::make_unique<StringWriter>();
        StringWriter* w = writer.get();
        TerminfoTerminal term(std::move(writer), *info);
        // The buffer is cleared between fg and reset so each holds only its own bytes.
        try {
            c.fg_written = term.fg(2);
            c.fg = w->bytes;
            w->bytes.clear();
            c.reset_written = term.reset();
            c.reset = w->bytes;
        } catch (const IoError& e) {
            ADD_FAILURE() << name << ": " << e.message();
        }
        entries.push_back(std::move(c));
    }
    ASSERT_FALSE(entries.empty());

    // tput in a few parallel workers: starting processes dominates the time.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (std::size_t k; (k = next++) < entries.size();) {
                try {
                    entries[k].tput_both = run_tput(entries[k].name, "setaf 2\nsgr0\n");
                } catch (const std::exception&) {
                    // A failure is only recorded here; it is checked once all workers have joined.
                    failed = true;
                }
            }
        });
    }
    for (auto& t : workers) t.join();
    ASSERT_FALSE(failed) << "tput could not be run";

    std::map<std::string, const Reviewed*> reviewed;
    for (const auto& r : kReviewed) reviewed[r.name] = &r;
    std::set<std::string> used;
    for (const auto& c : entries) {
        // Most entries match on this single combined tput run, which avoids two more process
        // starts per entry.
        if (c.fg + c.reset == c.tput_both) continue;
        // tput -S stops at a capability it cannot print (a cancelled
        // "setaf"), so look at each capability on its own.
        const std::string tput_fg = run_tput(c.name, "setaf 2\n");
        const std::string tput_reset = run_tput(c.name, "sgr0\n");
        if (c.fg == tput_fg && c.reset == tput_reset) continue;
        const auto it = reviewed.find(c.name);
        const std::string detail = "fg(2) " + show(c.fg) + " vs tput " + show(tput_fg) + "; reset " +
                                   show(c.reset) + " vs tput " + show(tput_reset);
        if (it == reviewed.end()) {
            ADD_FAILURE() << c.name << ": " << detail;
            continue;
        }
        used.insert(c.name);
        switch (it->second->reason) {
        // Stripping delays must make our bytes equal tput's, and the bytes must differ without
        // stripping, so the delay is shown to be the whole difference.
        case Reason::Padding:
            EXPECT_TRUE(strip_delays(c.fg) == tput_fg && strip_delays(c.reset) == tput_reset &&
                        (c.fg != tput_fg || c.reset != tput_reset))
                << c.name << " (reviewed: " << it->second->why << ") differs for another reason: " << detail;
            break;
        case Reason::ResetFallback:
            // Requires fg to match, the entry to lack sgr0, and reset to have written bytes where
            // tput printed none.
            EXPECT_TRUE(c.fg == tput_fg && !c.has_sgr0 && c.reset_written && !c.reset.empty() && tput_reset.empty())
                << c.name << " (reviewed: " << it->second->why << ") differs for another reason: " << detail;
            break;
        }
    }
    // A reviewed entry that now matches tput must leave the list. (One that
    // this machine's database lacks is not looked at.)
    std::set<std::string> present;
    // `present` holds only the names of parsed colour entries, so a reviewed name missing from
    // this machine's database is not checked.
    for (const auto& c : entries) present.insert(c.name);
    for (const auto& r : kReviewed) {
        if (present.count(r.name)) {
            EXPECT_TRUE(used.count(r.name)) << r.name << " is in the reviewed list but matches tput";
        }
    }
    std::printf("compared %zu colour entries with tput\n", entries.size());
}
