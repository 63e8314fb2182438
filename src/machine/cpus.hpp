// What the machine offers a run: how many CPUs this process may use (its
// affinity mask, reduced by a cgroup CPU quota), how many it has online, and
// whether their frequency is scaled.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zevatest::machine {

// Where the process's cgroup membership and the mount table are read from;
// tests point these at a fake tree.
struct CgroupSources {
    std::string proc_cgroup = "/proc/self/cgroup";
    std::string mountinfo = "/proc/self/mountinfo";
};

// The number of CPUs a cgroup CPU quota allows the process (quota / period,
// at least 1), taking the tightest quota from the process's cgroup up to the
// hierarchy's root: cpu.max under cgroup v2, else cpu.cfs_quota_us and
// cpu.cfs_period_us under a v1 cpu controller. Nothing when no quota applies
// or the files cannot be read.
std::optional<std::size_t> cgroup_cpu_quota(const CgroupSources& sources);

// The CPUs in the affinity mask (else the online count), reduced by the
// cgroup quota read from `sources`; at least 1. Keeps no state.
std::size_t usable_cpus(const CgroupSources& sources = CgroupSources{});

// The CPUs the system has online (at least 1), as the benchmark export
// reports them; not what this process may use.
std::size_t online_cpus();

// True when some CPU's frequency governor is not "performance".
bool frequency_scaling();

}  // namespace zevatest::machine
