/*
 * Checks how the worker count is chosen: ZEVA_TEST_THREADS first, then a CPU quota read through
 * cgroup v1 or v2 files, then the process affinity mask. The FakeCgroup fixture builds a fake
 * /proc/self/cgroup and a fake mount table in a temporary directory, and points a
 * machine::CgroupSources at them. detail::get_concurrency(sources) and machine::cgroup_cpu_quota
 * therefore read only the fakes, while the plain get_concurrency() reads the real machine, so
 * tests bound its result instead of fixing it.
 */
#include "options/concurrency.hpp"

#include "entry/entry.hpp"
#include "scoped_env.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace zevatest;
using zevatest::fakes::ScopedEnv;
namespace fs = std::filesystem;

namespace {

// A throw-away directory holding a fake /proc/self/cgroup, a fake mount
// table and cgroup directories below it.
class FakeCgroup : public ::testing::Test {
protected:
    // The variable is unset so each test starts from the unset case. mkdtemp fills in the XXXXXX
    // in place, hence tmpl.data(). Both source paths name files that only exist once write()
    // creates them, and MissingOrMalformedFilesMeanNoQuota relies on that.
    FakeCgroup() {
        env.unset("ZEVA_TEST_THREADS");
        std::string tmpl = (fs::temp_directory_path() / "zevatest-cgroup-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        sources.proc_cgroup = (root / "cgroup").string();
        sources.mountinfo = (root / "mountinfo").string();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~FakeCgroup() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Overwrites the file on each call, which lets a test change a quota and read it again.
    void write(const fs::path& rel, const std::string& text) {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // A mount table line for `fstype` mounted from hierarchy path `mount_root`
    // at `point` (below root), with the super options `super`.
    std::string mount_line(const std::string& mount_root, const std::string& point, const std::string& fstype,
                           const std::string& super) {
        // The fields follow the mount-table layout: IDs, device, hierarchy root, mount point,
        // mount options, an optional field, the "-" separator, then filesystem type, source and
        // super options. The mount point is the absolute path below root, written as given, so
        // escapes such as "\040" pass through unchanged.
        return "30 23 0:26 " + mount_root + " " + (root / point).string() + " rw,nosuid,nodev shared:4 - " +
               fstype + " " + fstype + " " + super + "\n";
    }

    ScopedEnv env;
    fs::path root;
    machine::CgroupSources sources;
};

// Backslash-escapes regex metacharacters, so values such as "+" and "+7" match literally in the
// death-test pattern.
std::string regex_quote(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// 0 means the mask could not be read; callers then fall back to weaker checks.
std::size_t affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}

}  // namespace

TEST_F(FakeCgroup, EnvironmentVariableComesFirst) {
    // The variable wins even over a quota of one CPU.
    write("cgroup", "0::/\n");
    write("mountinfo", mount_line("/", "cg", "cgroup2", "rw"));
    write("cg/cpu.max", "100000 100000\n");
    // Confirms the quota really is one CPU, so the counts below can only come from the variable.
    // "+7" shows that a leading plus sign is accepted.
    ASSERT_EQ(machine::cgroup_cpu_quota(sources), 1u);
    for (auto [value, count] : {std::pair{"4", 4u}, std::pair{"+7", 7u}, std::pair{"1", 1u}}) {
        env.set("ZEVA_TEST_THREADS", value);
        EXPECT_EQ(detail::get_concurrency(sources), count) << value;
        EXPECT_EQ(get_concurrency(), count) << value;
    }
}

// Each bad value makes the process exit with code 101 and a panic message that quotes the value
// between backticks. Zero, empty, a sign alone, surrounding spaces, a negative and 2^64 (one past
// the 64-bit maximum) are all refused.
TEST_F(FakeCgroup, BadThreadCountIsFatal) {
    for (const char* value : {"0", "", "abc", "-1", " 4", "4 ", "+", "18446744073709551616"}) {
        env.set("ZEVA_TEST_THREADS", value);
        EXPECT_EXIT(detail::guard_entry([] { (void)get_concurrency(); }), ::testing::ExitedWithCode(101),
                    "^thread 'main' panicked at [^\n]*\nZEVA_TEST_THREADS is `" + regex_quote(value) +
                        "`, should be a positive integer\\.\n$")
            << '"' << value << '"';
    }
}

// A byte that is not valid UTF-8 makes the variable count as unset instead of fatal. With no
// cgroup files the affinity mask decides. If the mask cannot be read, only a count of at least one
// is required.
TEST_F(FakeCgroup, NonUtf8ThreadCountCountsAsUnset) {
    env.set("ZEVA_TEST_THREADS", "\xFF");
    const std::size_t n = detail::get_concurrency(sources);  // no cgroup files: no quota
    const std::size_t cpus = affinity_cpus();
    if (cpus > 0)
        EXPECT_EQ(n, cpus);
    else
        EXPECT_GE(n, 1u);
}

// "max" in cpu.max means no limit, so there is no quota and the count equals the affinity mask.
// The real machine may have its own quota, so get_concurrency() is only bounded.
TEST_F(FakeCgroup, WithoutQuotaTheAffinityMaskDecides) {
    write("cgroup", "0::/a\n");
    write("mountinfo", mount_line("/", "cg", "cgroup2", "rw"));
    write("cg/a/cpu.max", "max 100000\n");
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), std::nullopt);
    const std::size_t cpus = affinity_cpus();
    ASSERT_GT(cpus, 0u);
    EXPECT_EQ(detail::get_concurrency(sources), cpus);
    EXPECT_GE(get_concurrency(), 1u);
    EXPECT_LE(get_concurrency(), cpus);
}

// cpu.max is read at the leaf and at each ancestor up the path, and the smallest quota/period
// wins. An ancestor with "max" imposes nothing. The ext4 line is not a cgroup mount and is
// skipped.
TEST_F(FakeCgroup, V2TakesTheTightestQuotaAlongThePath) {
    write("cgroup", "0::/a/b/c\n");
    write("mountinfo", "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + mount_line("/", "cg", "cgroup2", "rw,nsdelegate"));
    write("cg/a/b/c/cpu.max", "400000 100000\n");
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), 4u);
    write("cg/a/b/cpu.max", "max 100000\n");
    write("cg/a/cpu.max", "250000 100000\n");  // 2.5 CPUs: two whole ones
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), 2u);
    write("cg/a/cpu.max", "50000 100000\n");  // half a CPU still runs one test
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), 1u);
    EXPECT_EQ(detail::get_concurrency(sources), 1u);
}

// The mounted hierarchy root "/ctr" is stripped from "/ctr/job", leaving "job" below the mount
// point. "\040" is the mount table's octal escape for a space, so the files live under "my cg".
TEST_F(FakeCgroup, V2MountOfASubtreeAndEscapedMountPoint) {
    // Inside a container the mounted root is the container's own cgroup.
    write("cgroup", "0::/ctr/job\n");
    write("mountinfo", mount_line("/ctr", "my\\040cg", "cgroup2", "rw"));
    write("my cg/job/cpu.max", "300000 100000\n");
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), 3u);

    // A cgroup outside the mounted subtree cannot be looked up.
    write("cgroup", "0::/other/job\n");
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), std::nullopt);
}

// On a v1 line the middle field lists controllers. Only the mount whose super options include
// `cpu` is used, and 350000/100000 = 3.5 gives 3. A quota of -1 means unlimited.
TEST_F(FakeCgroup, V1CpuControllerOnAHybridSystem) {
    write("cgroup", "12:memory:/grp\n4:cpu,cpuacct:/grp\n0::/\n");
    write("mountinfo", mount_line("/", "unified", "cgroup2", "rw") +
                           mount_line("/", "memory", "cgroup", "rw,memory") +
                           mount_line("/", "cpu,cpuacct", "cgroup", "rw,cpu,cpuacct"));
    write("memory/grp/cpu.cfs_quota_us", "100000\n");  // not the cpu controller: ignored
    write("memory/grp/cpu.cfs_period_us", "100000\n");
    write("cpu,cpuacct/grp/cpu.cfs_quota_us", "350000\n");
    write("cpu,cpuacct/grp/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), 3u);

    write("cpu,cpuacct/grp/cpu.cfs_quota_us", "-1\n");
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), std::nullopt);
}

// Each missing or unreadable stage yields no quota rather than an error. The bad cpu.max contents
// cover empty, one field, a non-number, a zero period, a zero quota and a negative quota.
TEST_F(FakeCgroup, MissingOrMalformedFilesMeanNoQuota) {
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), std::nullopt);  // no files at all
    write("cgroup", "garbage\n0::/a\n");
    EXPECT_EQ(machine::cgroup_cpu_quota(sources), std::nullopt);  // no mount table
    write("mountinfo", "short line\n" + mount_line("/", "cg", "cgroup2", "rw"));
    for (const char* bad : {"", "100000", "x 100000", "100000 0", "0 100000", "-5 100000"}) {
        write("cg/a/cpu.max", bad);
        EXPECT_EQ(machine::cgroup_cpu_quota(sources), std::nullopt) << '"' << bad << '"';
    }
}
