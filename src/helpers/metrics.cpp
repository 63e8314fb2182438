// Placeholder until the metric map lands.
#include "metrics.hpp"

namespace zevatest {
void MetricMap::insert_metric(std::string_view name, double value, double plus_minus) {
    map_[std::string(name)] = Metric{value, plus_minus};
}
}  // namespace zevatest
