#include "monitor/symbolize.hpp"

#include "base/read_file.hpp"
#include "base/noncopyable.hpp"
#include "base/unique_fd.hpp"
#include "monitor/backtrace.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <cstdint>
#include <charconv>
#include <fcntl.h>
#include <cstdlib>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zevatest::monitor {

// Named, not anonymous: Symbolizer::Impl keeps these types.
namespace symbolize_parts {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t offset = 0;
    std::string path;
};

// The file-backed mappings of the monitor.
std::vector<Mapping> read_maps() {
    std::vector<Mapping> maps;
    const std::optional<std::string> text = try_read_file("/proc/self/maps");
    if (!text) return maps;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        const std::string line(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        char* p = nullptr;
        Mapping m;
        m.start = std::strtoull(line.c_str(), &p, 16);
        if (*p != '-') continue;
        m.end = std::strtoull(p + 1, &p, 16);
        // perms, offset, device, inode, path
        while (*p == ' ') ++p;
        while (*p != ' ' && *p != '\0') ++p;
        m.offset = std::strtoull(p, &p, 16);
        for (int field = 0; field < 2; ++field) {
            while (*p == ' ') ++p;
            while (*p != ' ' && *p != '\0') ++p;
        }
        while (*p == ' ') ++p;
        if (*p != '/') continue;
        m.path = p;
        maps.push_back(std::move(m));
    }
    return maps;
}

// Whether the ELF file at `path` is a fixed-address executable (ET_EXEC):
// its addresses are then absolute, not offsets from where it was loaded.
bool fixed_address(const std::string& path) {
    const std::optional<std::string> head = try_read_file(path, 18);
    return head && head->size() == 18 && (*head)[16] == 2 && (*head)[17] == 0;
}

std::string hex(std::uintptr_t a) {
    char buf[2 * sizeof a];
    const auto end = std::to_chars(buf, buf + sizeof buf, a, 16).ptr;
    return "0x" + std::string(buf, end);
}

// One addr2line process for one module, kept for the run: it reads the
// module's debug information once, then answers each address at once (it
// flushes its answer to every line it reads). Past kAnswerWait without an
// answer it is given up.
class Addr2line : NonCopyable {
public:
    static std::unique_ptr<Addr2line> start(const std::string& module) {
        std::vector<std::string> args = {"addr2line", "-a", "-f", "-C", "-i", "-e", module};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return nullptr;
        UniqueFd in_read(in[0]), in_write(in[1]);
        if (::pipe2(out, O_CLOEXEC) != 0) return nullptr;
        UniqueFd out_read(out[0]), out_write(out[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
        posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return nullptr;
        return std::unique_ptr<Addr2line>(new Addr2line(pid, std::move(in_write), std::move(out_read)));
    }

    ~Addr2line() {
        in_.reset();
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // The output lines for `addresses`, or nothing when addr2line failed.
    std::optional<std::vector<std::string>> lookup(const std::vector<std::uintptr_t>& addresses) {
        // Address 0, which resolves to nothing, marks the end of the answer.
        std::string query;
        for (std::uintptr_t a : addresses) query += hex(a) + "\n";
        query += "0x0\n";
        if (!write_all(query)) return std::nullopt;
        std::vector<std::string> lines;
        std::size_t blocks = 0;  // "0x..." lines seen
        const auto give_up = std::chrono::steady_clock::now() + kAnswerWait;
        for (;;) {
            std::string line;
            if (!read_line(line, give_up)) return std::nullopt;
            if (line.rfind("0x", 0) == 0) ++blocks;
            if (blocks > addresses.size()) {
                // The end mark's own two lines.
                std::string rest;
                if (!read_line(rest, give_up) || !read_line(rest, give_up)) return std::nullopt;
                return lines;
            }
            lines.push_back(std::move(line));
        }
    }

private:
    static constexpr std::chrono::seconds kAnswerWait{20};

    Addr2line(pid_t pid, UniqueFd in, UniqueFd out) : pid_(pid), in_(std::move(in)), out_(std::move(out)) {}

    bool write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(in_.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    bool read_line(std::string& line, std::chrono::steady_clock::time_point give_up) {
        for (;;) {
            const std::size_t eol = buffered_.find('\n');
            if (eol != std::string::npos) {
                line = buffered_.substr(0, eol);
                buffered_.erase(0, eol + 1);
                return true;
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{out_.get(), POLLIN, 0};
            const int polled = ::poll(&p, 1, static_cast<int>(left));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(out_.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffered_.append(buf, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_;
    UniqueFd in_;
    UniqueFd out_;
    std::string buffered_;
};

// One function a frame is in; several when calls were inlined there.
struct Place {
    std::string function;
    std::string where;  // file:line
};

struct Frame {
    std::uintptr_t address = 0;
    std::uintptr_t lookup = 0;  // the address looked up: a return address less one
    std::string module_path;  // empty when no mapping holds it
    std::uintptr_t module_address = 0;
    std::vector<Place> places;
};

// The harness's own functions: the test's callers (its thunks, the
// runner, the worker thread), and its checks' internals.
bool harness_function(std::string_view f) {
    for (std::string_view prefix : {"zevatest::", "call_body<", "test_thunk<", "zeva_worker_main", "zeva_spawn_trampoline"})
        if (f.rfind(prefix, 0) == 0) return true;
    return false;
}

// Where the library's own sources were when it was built: this file is
// <root>/monitor/symbolize.cpp.
std::string_view library_sources() {
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view tail = "monitor/symbolize.cpp";
    return self.size() > tail.size() && self.substr(self.size() - tail.size()) == tail
               ? self.substr(0, self.size() - tail.size())
               : std::string_view();
}

bool known_place(const Place& p) { return p.where.rfind("??", 0) != 0; }

// A place in the harness: its public headers, its sources, or one of its
// functions with no line known. A harness function whose line is in the
// test's file is the test's body, inlined into its caller.
bool harness_place(const Place& p) {
    // std::function's call of one of the harness's callables: the runner.
    if (p.function.rfind("std::_Function_handler<zevatest::", 0) == 0) return true;
    if (!known_place(p)) return harness_function(p.function);
    if (p.where.find("/zevatest/") != std::string::npos && p.where.find(".hpp:") != std::string::npos) return true;
    const std::string_view sources = library_sources();
    return !sources.empty() && p.where.rfind(sources, 0) == 0;
}

// The frames' lines as the report shows them: the harness's frames above
// the test's code are skipped, and where its callers begin the trace ends.
std::string render(const std::vector<Frame>& frames) {
    std::string out;
    std::size_t n = 0;
    bool in_test = false;
    for (const Frame& f : frames) {
        if (f.places.empty()) {
            out += "  #" + std::to_string(n++) + " " + hex(f.address);
            if (!f.module_path.empty()) out += " in " + f.module_path + "+" + hex(f.module_address);
            out += "\n";
            continue;
        }
        for (const Place& p : f.places) {
            if (harness_place(p)) {
                if (in_test) return out;
                continue;
            }
            in_test = true;
            out += "  #" + std::to_string(n++) + " " + (harness_function(p.function) ? "the test's body" : p.function);
            if (known_place(p)) out += " at " + p.where;
            out += "\n";
        }
    }
    return out;
}

// The addr2line processes, one a module, and what they answered.
struct State {
    std::map<std::string, std::unique_ptr<Addr2line>> servers;
    std::map<std::string, bool> fixed;  // by module: fixed_address, read once
    std::map<std::pair<std::string, std::uintptr_t>, std::vector<Place>> known;

    // The places of each address of `list` (addresses in `module`), from
    // what is known or from the module's addr2line.
    void look_up(const std::string& module, const std::vector<Frame*>& list) {
        std::vector<Frame*> asked;
        std::vector<std::uintptr_t> addresses;
        for (Frame* f : list) {
            const auto hit = known.find({module, f->module_address});
            if (hit != known.end()) {
                f->places = hit->second;
            } else {
                asked.push_back(f);
                addresses.push_back(f->module_address);
            }
        }
        if (asked.empty()) return;
        auto server = servers.find(module);
        if (server == servers.end()) server = servers.emplace(module, Addr2line::start(module)).first;
        if (!server->second) return;  // addr2line cannot run: addresses stay
        const std::optional<std::vector<std::string>> lines = server->second->lookup(addresses);
        if (!lines) {
            server->second.reset();  // given up on for the rest of the run
            return;
        }
        // Blocks: "0x<address>", then pairs of function and file:line.
        std::size_t next = 0;
        for (std::size_t i = 0; i < lines->size();) {
            if ((*lines)[i].rfind("0x", 0) != 0 || next >= asked.size()) {
                ++i;
                continue;
            }
            Frame& f = *asked[next++];
            ++i;
            while (i < lines->size() && (*lines)[i].rfind("0x", 0) != 0) {
                Place p{(*lines)[i], i + 1 < lines->size() ? (*lines)[i + 1] : std::string("??:0")};
                const std::size_t note = p.where.find(" (");
                if (note != std::string::npos) p.where.erase(note);
                if (p.function != "??" || p.where.rfind("??", 0) != 0) f.places.push_back(std::move(p));
                i += 2;
            }
            known[{module, f.module_address}] = f.places;
        }
    }

    void resolve(std::vector<Frame>& frames) {
        const std::vector<Mapping> maps = read_maps();
        std::map<std::string, std::vector<Frame*>> by_module;
        for (Frame& f : frames) {
            for (const Mapping& m : maps) {
                if (f.lookup < m.start || f.lookup >= m.end) continue;
                const auto seen = fixed.find(m.path);
                const bool absolute = seen != fixed.end() ? seen->second : (fixed[m.path] = fixed_address(m.path));
                f.module_path = m.path;
                f.module_address = absolute ? f.lookup : f.lookup - m.start + m.offset;
                by_module[m.path].push_back(&f);
                break;
            }
        }
        for (const auto& [module, list] : by_module) look_up(module, list);
    }

    std::string symbolize(std::string output) {
        // A backtrace that opens the output needs no blank line before it.
        const bool opens = output.rfind(backtrace::kHeading, 0) == 0;
        std::size_t at = 0;
        while ((at = output.find(backtrace::kHeading, at)) != std::string::npos) {
            const std::size_t first = output.find('\n', at + 1);
            if (first == std::string::npos) break;
            // The frames: lines "  0x<hex>".
            std::vector<Frame> frames;
            std::size_t end = first + 1;
            while (end + 4 < output.size() && output.compare(end, 4, "  0x") == 0) {
                const std::size_t eol = output.find('\n', end);
                if (eol == std::string::npos) break;
                Frame f;
                f.address = std::strtoull(output.c_str() + end + 4, nullptr, 16);
                // A caller's frame holds the return address, one past the call.
                f.lookup = frames.empty() || f.address == 0 ? f.address : f.address - 1;
                frames.push_back(std::move(f));
                end = eol + 1;
            }
            if (frames.empty()) {
                at = first;
                continue;
            }
            resolve(frames);
            const std::string lines = render(frames);
            output.replace(first + 1, end - first - 1, lines);
            at = first + 1 + lines.size();
        }
        if (opens) output.erase(0, 1);
        return output;
    }
};

}  // namespace symbolize_parts

struct Symbolizer::Impl : symbolize_parts::State {};

Symbolizer::Symbolizer() : impl_(std::make_unique<Impl>()) {}
Symbolizer::~Symbolizer() = default;

std::string Symbolizer::symbolize(std::string output) { return impl_->symbolize(std::move(output)); }

}  // namespace zevatest::monitor
