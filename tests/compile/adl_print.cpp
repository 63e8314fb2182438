// Must compile: a type's namespace with a print(Sink&, const T&) template
// of its own does not take over how values are shown.
#include <zevatest/zevatest.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace user {
struct P {
    int v;
    bool operator==(const P&) const = default;
};
template <class Sink>
void print(Sink& sink, const P& p) {
    sink.write(p.v);  // would not compile if it were chosen
}
template <class Sink, class T>
void print(Sink& sink, const std::vector<T>& v) {
    sink.write(v);
}
}  // namespace user

ZEVA_TEST("show::adl") {
    const std::vector<user::P> a{{1}, {2}};
    ZEVA_ASSERT_EQ(a, a);
    ZEVA_ASSERT_EQ(std::optional<user::P>(user::P{1}), std::optional<user::P>(user::P{1}));
    ZEVA_ASSERT_EQ(std::make_pair(user::P{1}, 2), std::make_pair(user::P{1}, 2));
}
