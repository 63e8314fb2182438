// Helpers for std::variant: Overloaded, one visitor made of several lambdas,
// and variant_index, the index of an alternative known by its type.
//
//     std::visit(Overloaded{[](const A&) { ... }, [](const B&) { ... }}, v);
//     switch (v.index()) { case variant_index<V, A>: ... }
#pragma once

#include <cstddef>
#include <type_traits>
#include <variant>

namespace zevatest {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

namespace detail {
template <class V, class T>
struct VariantIndex;
template <class T, class... Ts>
struct VariantIndex<std::variant<Ts...>, T> {
    static constexpr std::size_t find() {
        constexpr bool same[] = {std::is_same_v<T, Ts>...};
        for (std::size_t i = 0; i < sizeof...(Ts); ++i)
            if (same[i]) return i;
        return sizeof...(Ts);
    }
    static_assert(find() < sizeof...(Ts), "not an alternative of the variant");
    static constexpr std::size_t value = find();
};
}  // namespace detail

// The index of alternative T of the variant type V.
template <class V, class T>
inline constexpr std::size_t variant_index = detail::VariantIndex<V, T>::value;

}  // namespace zevatest
