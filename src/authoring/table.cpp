// Table and typed tests: the names of their rows and types, and their
// registration, one registry entry each.
#include "authoring/table.hpp"

#include <zevatest/zevatest.hpp>

#include <deque>
#include <string>
#include <string_view>

namespace zevatest::detail {

namespace {

// The rows' sites and names live as long as the program, like the macro
// sites of ordinary tests.
struct TableStore {
    std::deque<RowSite> rows;
    std::deque<std::string> names;
    std::deque<StaticInfo> sites;
};

TableStore& store() {
    static TableStore s;
    return s;
}

std::string prefix(const StaticInfo& info) {
    std::string name(info.name.data, info.name.size);
    name += "::";
    return name;
}

// The parts of a parenthesised list of types as the preprocessor spelled
// it, "(int, std::map<int, long>)": split at the commas outside brackets.
std::deque<std::string_view> split_types(std::string_view text) {
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    std::deque<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    const auto add = [&](std::size_t end) {
        std::string_view part = text.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        parts.push_back(part);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
        if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            add(i);
            start = i + 1;
        }
    }
    add(text.size());
    return parts;
}

}  // namespace

bool register_table(const StaticInfo& info, RowTestBody test, RowBenchBody bench, std::size_t rows, LabelFn label) {
    TableStore& s = store();
    const std::string head = prefix(info);
    for (std::size_t i = 0; i < rows; ++i) {
        std::string name = head;
        const LabelSink sink{&name, [](void* ctx, const char* data, std::size_t size) {
                                 static_cast<std::string*>(ctx)->append(data, size);
                             }};
        if (!label(i, sink)) name += std::to_string(i);
        s.rows.push_back(RowSite{&info, test, bench, i, std::move(name)});
        register_row(s.rows.back());
    }
    return true;
}

bool register_typed(const StaticInfo& info, const StaticTestFn* bodies, const StaticText* labels, std::size_t count,
                    StaticText types) {
    TableStore& s = store();
    const std::deque<std::string_view> written = split_types(std::string_view(types.data, types.size));
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = prefix(info);
        if (labels[i].size != 0) {
            name.append(labels[i].data, labels[i].size);
        } else {
            name += i < written.size() ? written[i] : std::string_view(std::to_string(i));
        }
        s.names.push_back(std::move(name));
        StaticInfo site = info;
        site.test = bodies[i];
        site.name = StaticText(s.names.back());
        site.class_name_size = static_cast<unsigned>(info.name.size);
        s.sites.push_back(site);
        register_static(s.sites.back());
    }
    return true;
}

}  // namespace zevatest::detail
