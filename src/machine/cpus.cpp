#include "machine/cpus.hpp"

#include "base/read_file.hpp"
#include "base/strings.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

namespace zevatest::machine {
namespace {

bool contains_item(std::string_view list, std::string_view item) {
    for (std::string_view x : split(list, ","))
        if (x == item) return true;
    return false;
}

// Undoes the octal escapes (\040 for a space and so on) of a mountinfo path.
std::string unescape_mount_path(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

enum class CgroupVersion { V1, V2 };

struct Mount {
    std::string root;   // the part of the hierarchy that is mounted
    std::string point;  // where it is mounted
};

// The cgroup mount of the given version (for v1, the one carrying the cpu
// controller), from the mount table.
std::optional<Mount> find_mount(std::string_view mountinfo, CgroupVersion version) {
    for (std::string_view line : split(mountinfo, "\n")) {
        const std::vector<std::string_view> f = split(line, " ");
        // id parent dev root point options [optional fields...] - fstype source superoptions
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 6 || dash == f.end() || f.end() - dash < 4) continue;
        const std::string_view fstype = dash[1];
        const std::string_view super_options = dash[3];
        const bool match = version == CgroupVersion::V2
                               ? fstype == "cgroup2"
                               : fstype == "cgroup" && contains_item(super_options, "cpu");
        if (match) return Mount{unescape_mount_path(f[3]), unescape_mount_path(f[4])};
    }
    return std::nullopt;
}

// The process's path in the hierarchy of the given version, from
// /proc/self/cgroup ("id:controllers:path" per line).
std::optional<std::string> find_cgroup_path(std::string_view proc_cgroup, CgroupVersion version) {
    for (std::string_view line : split(proc_cgroup, "\n")) {
        const std::size_t c1 = line.find(':');
        if (c1 == std::string_view::npos) continue;
        const std::size_t c2 = line.find(':', c1 + 1);
        if (c2 == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, c1);
        const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1);
        const std::string_view path = line.substr(c2 + 1);
        const bool match = version == CgroupVersion::V2 ? id == "0" && controllers.empty()
                                                        : contains_item(controllers, "cpu");
        if (match && !path.empty() && path.front() == '/') return std::string(path);
    }
    return std::nullopt;
}

// A whole decimal integer, as the cgroup files write them.
std::optional<std::int64_t> parse_i64(std::string_view s) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// The CPUs one cgroup directory's quota allows, or nothing when it sets none.
std::optional<std::uint64_t> quota_in(const std::string& dir, CgroupVersion version) {
    std::optional<std::int64_t> quota, period;
    if (version == CgroupVersion::V2) {
        const std::optional<std::string> max = try_read_file(dir + "/cpu.max");  // "max 100000" or "150000 100000"
        if (!max) return std::nullopt;
        const std::vector<std::string_view> f = split(trim_line(*max), " ");
        if (f.size() != 2) return std::nullopt;
        quota = parse_i64(f[0]);
        period = parse_i64(f[1]);
    } else {
        const std::optional<std::string> q = try_read_file(dir + "/cpu.cfs_quota_us");  // -1 when unlimited
        const std::optional<std::string> p = try_read_file(dir + "/cpu.cfs_period_us");
        if (!q || !p) return std::nullopt;
        quota = parse_i64(trim_line(*q));
        period = parse_i64(trim_line(*p));
    }
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(*quota) / static_cast<std::uint64_t>(*period));
}

std::optional<std::uint64_t> quota_for(const CgroupSources& sources, const std::string& proc_cgroup,
                                       CgroupVersion version) {
    const std::optional<std::string> path = find_cgroup_path(proc_cgroup, version);
    if (!path) return std::nullopt;
    const std::optional<std::string> mountinfo = try_read_file(sources.mountinfo);
    if (!mountinfo) return std::nullopt;
    const std::optional<Mount> mount = find_mount(*mountinfo, version);
    if (!mount) return std::nullopt;

    // The process's cgroup relative to the mounted part of the hierarchy.
    std::string_view rel = *path;
    if (mount->root != "/") {
        const bool under = rel.substr(0, mount->root.size()) == mount->root &&
                           (rel.size() == mount->root.size() || rel[mount->root.size()] == '/');
        if (!under) return std::nullopt;
        rel.remove_prefix(mount->root.size());
    }
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);

    // Every level from the process's cgroup up to the mount point limits it.
    std::optional<std::uint64_t> tightest;
    while (true) {
        if (const std::optional<std::uint64_t> q = quota_in(mount->point + std::string(rel), version))
            tightest = tightest ? std::min(*tightest, *q) : *q;
        if (rel.empty()) break;
        rel = rel.substr(0, rel.rfind('/'));
    }
    return tightest;
}

std::optional<std::size_t> cpus_from_affinity() {
    for (int ncpus = 1024; ncpus <= (1 << 20); ncpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(ncpus);
        if (set == nullptr) return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(ncpus);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int err = errno;
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return count > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count)) : std::nullopt;
        if (err != EINVAL) return std::nullopt;  // EINVAL: the kernel's mask is larger; retry bigger
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> cgroup_cpu_quota(const CgroupSources& sources) {
    const std::optional<std::string> proc_cgroup = try_read_file(sources.proc_cgroup);
    if (!proc_cgroup) return std::nullopt;
    // On a hybrid system the unified hierarchy carries no cpu.max, so the v1
    // cpu controller is asked when v2 yields nothing.
    std::optional<std::uint64_t> q = quota_for(sources, *proc_cgroup, CgroupVersion::V2);
    if (!q) q = quota_for(sources, *proc_cgroup, CgroupVersion::V1);
    if (!q) return std::nullopt;
    return static_cast<std::size_t>(std::min<std::uint64_t>(*q, SIZE_MAX));
}

std::size_t usable_cpus(const CgroupSources& sources) {
    std::optional<std::size_t> cpus = cpus_from_affinity();
    if (!cpus) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (online > 0) cpus = static_cast<std::size_t>(online);
    }
    if (!cpus) return 1;
    if (const std::optional<std::size_t> quota = cgroup_cpu_quota(sources)) return std::min(*cpus, *quota);
    return *cpus;
}

std::size_t online_cpus() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

bool frequency_scaling() {
    for (std::size_t cpu = 0; cpu < online_cpus(); ++cpu) {
        const std::optional<std::string> text =
            try_read_file("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_governor", 4096);
        const std::string_view governor = text ? trim_line(*text) : std::string_view();
        if (!governor.empty() && governor != "performance") return true;
    }
    return false;
}

}  // namespace zevatest::machine
