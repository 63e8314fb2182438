// Windows around the first difference of two long strings or ranges.
#include "authoring/diff.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace zevatest::detail {

namespace {

// Byte strings up to this many bytes are shown whole, with no window.
constexpr std::size_t kLongText = 128;

// Filled through the Parts callbacks: bytes sets a view, range followed by element builds a list
// of rendered elements.
struct PartList {
    enum class Kind : unsigned char { None, Bytes, Elements } kind = Kind::None;
    std::string_view bytes;
    std::vector<std::string> elements;
};

PartList parts_of(Value v) {
    PartList list;
    // A value without a parts function stays None, so long_difference returns nothing for it.
    if (v.parts == nullptr) return list;
    Parts out(&list);
    v.parts(out, v.object);
    return list;
}

bool continuation(std::string_view s, std::size_t i) {
    // A UTF-8 continuation byte has the form 10xxxxxx.
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// The first index where a and b differ (the shorter size when one is a
// prefix of the other), or npos when they are equal.
template <class Seq>
std::size_t first_difference(const Seq& a, const Seq& b) {
    // Example: "abc" and "abd" give 2; "ab" and "abc" give 2; two equal sequences give npos.
    const std::size_t n = std::min(a.size(), b.size());
    const auto m = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
    const auto at = static_cast<std::size_t>(m.first - a.begin());
    if (at < n || a.size() != b.size()) return at;
    return std::string_view::npos;
}

std::string count_text(std::size_t n, const char* unit) {
    // Example: 1 gives "1 byte", 2 gives "2 bytes".
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// ..."window"... (N bytes): the window never splits a UTF-8 sequence.
std::string byte_window(std::string_view s, std::size_t at) {
    std::size_t from = at > kByteWindow ? at - kByteWindow : 0;
    std::size_t to = std::min(s.size(), at + kByteWindow);
    // Each end moves by at most three bytes, the most continuation bytes a UTF-8 sequence has, so
    // a window never starts or ends inside a sequence.
    for (int k = 0; k < 3 && from > 0 && continuation(s, from); ++k) --from;
    for (int k = 0; k < 3 && continuation(s, to); ++k) ++to;
    std::string out = from > 0 ? "..." : "";
    Out o(&out);
    o.quoted(s.data() + from, to - from);
    if (to < s.size()) out += "...";
    return out + " (" + count_text(s.size(), "byte") + ")";
}

std::string element_window(const std::vector<std::string>& e, std::size_t at) {
    // The window covers kElementWindow elements on each side of `at`, with `at` included.
    const std::size_t from = at > kElementWindow ? at - kElementWindow : 0;
    const std::size_t to = std::min(e.size(), at + kElementWindow + 1);
    std::string out = "[";
    if (from > 0) out += "..., ";
    for (std::size_t i = from; i < to; ++i) {
        if (i != from) out += ", ";
        out += e[i];
    }
    // When the window is empty, no comma comes before the ellipsis.
    if (to < e.size()) out += from < to ? ", ..." : "...";
    return out + "] (" + count_text(e.size(), "element") + ")";
}

}  // namespace

void Parts::bytes(const char* p, std::size_t n) {
    auto& list = *static_cast<PartList*>(impl_);
    list.kind = PartList::Kind::Bytes;
    // Only a view is kept, so the bytes must outlive the PartList; long_difference uses them while
    // its Values are still in scope.
    list.bytes = std::string_view(p, n);
}

void Parts::range() { static_cast<PartList*>(impl_)->kind = PartList::Kind::Elements; }

void Parts::element(Value v) {
    auto& list = *static_cast<PartList*>(impl_);
    std::string text;
    // Each element is rendered to text as it arrives, so element windows compare and show those
    // texts.
    show_into(&text, v);
    list.elements.push_back(std::move(text));
}

std::optional<Difference> long_difference(Value left, Value right) {
    const PartList a = parts_of(left);
    const PartList b = parts_of(right);
    // Strings and ranges are never compared with each other, and values without parts get no
    // window.
    if (a.kind != b.kind || a.kind == PartList::Kind::None) return {};
    const bool bytes = a.kind == PartList::Kind::Bytes;
    if (bytes ? std::max(a.bytes.size(), b.bytes.size()) <= kLongText
              : std::max(a.elements.size(), b.elements.size()) <= Out::max_elements)
        return {};
    const std::size_t at = bytes ? first_difference(a.bytes, b.bytes) : first_difference(a.elements, b.elements);
    // Equal values are shown from their start, and no "first difference" line is set.
    const std::size_t centre = at == std::string_view::npos ? 0 : at;
    Difference d;
    d.left = bytes ? byte_window(a.bytes, centre) : element_window(a.elements, centre);
    d.right = bytes ? byte_window(b.bytes, centre) : element_window(b.elements, centre);
    if (at != std::string_view::npos)
        d.where = std::string("first difference at ") + (bytes ? "byte " : "element ") + std::to_string(at);
    return d;
}

}  // namespace zevatest::detail
