#include "base/strings.hpp"

namespace zevatest {

// Builds the result by appending (an in-place replace makes GCC 12 -O3 see
// overlapping copies).
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t hit = s.find(from); hit != std::string_view::npos; hit = s.find(from)) {
        out.append(s.substr(0, hit)).append(to);
        s.remove_prefix(hit + from.size());
    }
    out.append(s);
    return out;
}

}  // namespace zevatest
