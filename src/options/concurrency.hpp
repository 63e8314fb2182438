// The number of tests run at once when the command line does not fix it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zevatest {

// ZEVA_TEST_THREADS if set (FatalError when it is not a positive integer),
// else the number of CPUs the process may run on, reduced by a cgroup CPU
// quota; at least 1. Keeps no state: every call reads the environment and
// the cgroup files again.
std::size_t get_concurrency();

namespace detail {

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

// get_concurrency with the cgroup files read from `sources`.
std::size_t get_concurrency(const CgroupSources& sources);

}  // namespace detail
}  // namespace zevatest
