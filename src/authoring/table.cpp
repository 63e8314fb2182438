// Table tests: one registered test per row.
#include <zevatest/zevatest.hpp>

#include <deque>
#include <string>

namespace zevatest::detail {

namespace {

// The rows' sites and names live as long as the program, like the macro
// sites of ordinary tests.
struct TableStore {
    std::deque<std::string> names;
    std::deque<StaticInfo> sites;
};

TableStore& store() {
    static TableStore s;
    return s;
}

}  // namespace

bool register_table(const StaticInfo& info, const StaticTestFn* rows, std::size_t count,
                    StaticText (*label)(std::size_t)) {
    TableStore& s = store();
    for (std::size_t i = 0; i < count; ++i) {
        std::string name(info.name.data, info.name.size);
        name += "::";
        const StaticText l = label(i);
        if (l.size == 0) {
            name += std::to_string(i);
        } else {
            name.append(l.data, l.size);
        }
        s.names.push_back(std::move(name));
        StaticInfo row = info;
        row.test = rows[i];
        row.name = StaticText(s.names.back());
        s.sites.push_back(row);
        register_static(s.sites.back());
    }
    return true;
}

}  // namespace zevatest::detail
