#include "model/metrics.hpp"

namespace zevatest {

void MetricMap::insert_metric(std::string_view name, double value, double plus_minus) {
    // std::string orders by unsigned bytes, so the map is in byte-wise order.
    const auto it = map_.find(name);
    if (it != map_.end()) {
        it->second = Metric{value, plus_minus};
    } else {
        map_.emplace(std::string(name), Metric{value, plus_minus});
    }
}

}  // namespace zevatest
