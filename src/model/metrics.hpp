/*
 * Benchmark metrics by name, each a value with its plus-or-minus margin; one entry per name, kept
 * in byte-wise name order.
 */
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zevatest {

struct Metric {
    double value = 0;
    double plus_minus = 0;
};

class MetricMap {
public:
    void insert_metric(std::string_view name, double value, double plus_minus);
    const std::map<std::string, Metric, std::less<>>& entries() const { return map_; }

private:
    std::map<std::string, Metric, std::less<>> map_;
};

}  // namespace zevatest
