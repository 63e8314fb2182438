/*
 * Three text helpers: replace_all builds a new string, while split and trim_line return views into
 * the caller's text, which must outlive them.
 */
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

std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = s.find(sep, pos);
        if (hit == std::string_view::npos) break;
        pieces.push_back(s.substr(pos, hit - pos));
        // Searching resumes just after the separator, so consecutive separators yield an empty
        // piece: ("x,,y", ",") gives {"x", "", "y"}.
        pos = hit + sep.size();
    }
    // The rest after the last separator is always pushed, so an empty `s` yields one empty piece.
    pieces.push_back(s.substr(pos));
    return pieces;
}

std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
    return s;
}

}  // namespace zevatest
