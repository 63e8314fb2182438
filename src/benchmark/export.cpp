/*
 * Gathers the run's benchmark records into one JSON document in Google Benchmark's format, and
 * checks the machine for conditions that make timings vary. Each record passed to add is a
 * JSON-escaped family name, a newline, then entry text holding two raw slot bytes; add numbers the
 * record's family by first appearance and the record within its family, writes those numbers into
 * the slots and appends the entries. write then wraps the collected entries with a freshly built
 * "context" object and replaces the file. environment_warnings reads the same CPU count and load
 * averages that the context reports.
 */
#include "benchmark/export.hpp"

#include "base/file_replace.hpp"
#include "base/io.hpp"
#include "base/json_writer.hpp"
#include "base/number_text.hpp"
#include "benchmark/baseline.hpp"
#include "benchmark/report.hpp"
#include "machine/cpus.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace zevatest {

namespace {

unsigned cpu_count() { return static_cast<unsigned>(machine::online_cpus()); }

bool load_averages(double out[3]) { return ::getloadavg(out, 3) == 3; }

// The "context" object, its members one a line at the second level.
std::string context_json() {
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // If localtime_r fails, date stays empty and is written as an empty string.
    if (::localtime_r(&now, &tm) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S%z", &tm);
    char host[256] = "";
    // Passing one byte less than the buffer keeps its last byte zero, so the name is terminated
    // even when truncated; on failure the name is emptied.
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    char exe[4096];
    // readlink does not terminate the text, so len is used as its length below; a failure (-1)
    // gives an empty executable.
    const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe);
    double load[3] = {0, 0, 0};
    // If getloadavg fails, the three averages stay 0.
    load_averages(load);
    const std::string load_avg =
        "[" + number_text(load[0]) + ", " + number_text(load[1]) + ", " + number_text(load[2]) + "]";
#ifdef NDEBUG
    constexpr std::string_view build_type = "release";
#else
    constexpr std::string_view build_type = "debug";
#endif
    JsonObject o(JsonLayout{"{\n    ", ",\n    ", "\n  }"});
    o.str("date", date)
        .str("host_name", host)
        .str("executable", len > 0 ? std::string_view(exe, static_cast<std::size_t>(len)) : std::string_view())
        .integer("num_cpus", cpu_count())
        .integer("mhz_per_cpu", 0)
        .boolean("cpu_scaling_enabled", machine::frequency_scaling())
        .raw("caches", "[]")
        .raw("load_avg", load_avg)
        .str("library_build_type", build_type)
        .str("library", "zevatest");
    return std::move(o).finish();
}

}  // namespace

void BenchExport::add(const std::string& record) {
    const std::size_t eol = record.find('\n');
    // A record with no newline, or nothing after it, is dropped before any index is used up.
    if (eol == std::string::npos || eol + 1 == record.size()) return;
    const std::string_view family(record.data(), eol);
    std::size_t index = 0;
    while (index < families_.size() && families_[index].first != family) ++index;
    if (index == families_.size()) families_.emplace_back(std::string(family), 0);
    const std::string family_index = std::to_string(index);
    const std::string instance_index = std::to_string(families_[index].second++);
    if (!entries_.empty()) entries_ += ",\n";
    // The slots are control bytes, which the entries' strings hold escaped
    // only: every raw one is a slot.
    for (std::size_t i = eol + 1; i < record.size(); ++i) {
        if (record[i] == kFamilyIndexSlot) {
            entries_ += family_index;
        } else if (record[i] == kInstanceIndexSlot) {
            entries_ += instance_index;
        } else {
            entries_ += record[i];
        }
    }
}

Status BenchExport::write(const std::string& path) const {
    JsonObject file(JsonLayout{"{\n  ", ",\n  ", "\n}\n"});
    file.raw("context", context_json());
    // With no entries the array is written empty, with its closing bracket on its own line.
    file.raw("benchmarks", entries_.empty() ? "[\n  ]" : "[\n" + entries_ + "\n  ]");
    const std::string text = std::move(file).finish();
    return write_file_text(path, text);
}

std::string environment_warnings() {
    std::string out;
    if (machine::frequency_scaling())
        out += "warning: CPU frequency scaling is on (a scaling_governor is not `performance`): benchmark figures "
               "will vary\n";
    double load[3];
    // load[0] is the one-minute average; it is compared with the number of online CPUs.
    if (load_averages(load) && load[0] > static_cast<double>(cpu_count()))
        out += "warning: load average " + number_text(std::round(load[0] * 100) / 100) + " is above the " +
               std::to_string(cpu_count()) + " CPUs: benchmark figures will vary\n";
    return out;
}

}  // namespace zevatest
