// Benchmarks of the strutil library. ./strings_demo --bench measures them;
// without --bench each runs once as a test.
#include "strutil.hpp"

#include <zevatest/zevatest.hpp>

#include <string>

ZEVA_BENCH("strutil::bench::split_csv_line", b) {
    const std::string line = "id,name,price,stock,updated,notes,,tag";
    b.bytes = line.size();
    b.iter([&] { return strutil::split(line, ',').size(); });
}

ZEVA_BENCH("strutil::bench::parse_int", b) {
    const std::string text = "-1234567890";
    b.iter([&] { return strutil::parse_int(text); });
}
