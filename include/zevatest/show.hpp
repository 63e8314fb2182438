// How values appear in failure messages, and the one way to change it.
//
// A type is shown by, in this order:
//   1. zevatest::Show<T>, when specialised:
//        template <> struct zevatest::Show<Money> {
//            static std::string show(const Money& m) { return std::to_string(m.cents) + " ct"; }
//        };
//   2. the built-in forms: bool, nullptr, characters and strings (quoted,
//      with escapes), integers, floating point (shortest text that reads
//      back as the same value), enums (their number), pointers, C strings;
//   3. an operator<< for std::ostream found by argument-dependent lookup
//      (declare it in the type's own namespace);
//   4. optional (an empty one, and std::nullopt, as nullopt), variant,
//      ranges (containers, std::span, C arrays: the first 32 elements),
//      pairs and tuples, element by element;
//   5. for anything else, the object's bytes in hexadecimal.
// Printing is only done when a check fails; the text is built in the
// library, so including this header costs little.
#pragma once

#include <zevatest/body.hpp>
#include <zevatest/traits.hpp>

#include <cstddef>

namespace zevatest {

// Specialise with `static std::string show(const T&)` (or any text with
// data() and size()) to choose how T is shown. The specialisation wins over every built-in form and operator<<.
template <class T>
struct Show;

namespace detail {

// Text being built for a failure message. The writers live in the library.
class Out {
public:
    explicit Out(void* text) : text_(text) {}
    void raw(const char* p, std::size_t n);
    void raw(const char* z);
    void quoted(const char* p, std::size_t n);
    void character(char c);
    void code_point(unsigned long cp);
    void sint(long long v);
    void uint(unsigned long long v);
    void fp(float v);
    void fp(double v);
    void fp(long double v);
    void boolean(bool v);
    void pointer(const void* p);
    void bytes(const void* p, std::size_t n);
    void stream(void (*fn)(std::ostream&, const void*), const void* p);
    // Range support: whether the preview has room for one more element.
    static constexpr std::size_t max_elements = 32;

private:
    void* text_;
};

template <class T>
void print(Out& o, const T& v);

template <class T>
void stream_erased(std::ostream& os, const void* p) {
    os << *static_cast<const T*>(p);
}

template <class T>
using bare_t = detail::remove_cv_t<detail::remove_reference_t<T>>;

template <class T>
concept char_kind = detail::is_same_v<T, char> || detail::is_same_v<T, wchar_t> || detail::is_same_v<T, char8_t> ||
                    detail::is_same_v<T, char16_t> || detail::is_same_v<T, char32_t>;

template <class T>
concept has_show = requires(const T& v) { Show<T>::show(v); };

template <class T>
concept c_string = detail::is_pointer_v<T> && detail::is_same_v<detail::remove_cv_t<detail::remove_pointer_t<T>>, char>;

template <class T>
concept string_like = requires(const T& v) {
    typename T::traits_type;
    requires detail::is_convertible_v<decltype(*v.data()), const char&>;
    v.size();
};

template <class T>
concept streamable = requires(std::ostream& os, const T& v) { os << v; };

template <class T>
concept optional_like = requires(const T& v) {
    typename T::value_type;
    static_cast<bool>(v.has_value());
    *v;
};

template <class T>
concept variant_like = requires(const T& v) {
    static_cast<std::size_t>(v.index());
    static_cast<bool>(v.valueless_by_exception());
};

template <class T>
concept range_like = detail::is_array_v<T> || requires(const T& v) {
    v.begin();
    v.end();
};

template <class T>
concept tuple_like = requires { std::tuple_size<T>::value; };

// Whether T is std::nullopt_t, told by the name the compiler gives it in
// __PRETTY_FUNCTION__ ("... [with T = std::nullopt_t]" or "... [T = ...]"):
// naming the type would need <optional>, which this header leaves out. An
// inline namespace between std:: and the name (std::__1::) is allowed.
template <class T>
consteval bool named_std_nullopt() {
    const char* const text = __PRETTY_FUNCTION__;
    std::size_t end = 0;
    while (text[end] != '\0') ++end;
    std::size_t begin = end;  // after the last "T = "
    for (std::size_t i = 0; i + 4 <= end; ++i) {
        if (text[i] == 'T' && text[i + 1] == ' ' && text[i + 2] == '=' && text[i + 3] == ' ') begin = i + 4;
    }
    std::size_t stop = begin;
    while (stop < end && text[stop] != ']' && text[stop] != ';') ++stop;
    constexpr char std_prefix[] = "std::";
    constexpr char suffix[] = "::nullopt_t";
    const std::size_t np = sizeof std_prefix - 1, ns = sizeof suffix - 1;
    if (stop - begin < np + ns - 2) return false;
    for (std::size_t i = 0; i < np; ++i) {
        if (text[begin + i] != std_prefix[i]) return false;
    }
    for (std::size_t i = 0; i < ns; ++i) {
        if (text[stop - ns + i] != suffix[i]) return false;
    }
    return true;
}

// std::nullopt: an empty class, so the name is only read for empty classes.
template <class T>
concept std_nullopt = detail::is_class_v<T> && detail::is_empty_v<T> && named_std_nullopt<T>();

// The elements of a tuple-like value from the I-th on.
template <std::size_t I, class T>
void print_elements(Out& o, const T& v) {
    if constexpr (I < std::tuple_size<T>::value) {
        o.raw(I == 0 ? "" : ", ");
        ::zevatest::detail::print(o, get<I>(v));
        print_elements<I + 1>(o, v);
    }
}

template <class T>
void print(Out& o, const T& v) {
    if constexpr (has_show<T>) {
        const auto text = Show<T>::show(v);
        o.raw(text.data(), text.size());
    } else if constexpr (detail::is_same_v<T, bool>) {
        o.boolean(v);
    } else if constexpr (detail::is_null_pointer_v<T>) {
        o.raw("nullptr");
    } else if constexpr (detail::is_same_v<T, char>) {
        o.character(v);
    } else if constexpr (char_kind<T>) {
        o.code_point(static_cast<unsigned long>(v));
    } else if constexpr (detail::is_integral_v<T> && detail::is_signed_v<T>) {
        o.sint(static_cast<long long>(v));
    } else if constexpr (detail::is_integral_v<T>) {
        o.uint(static_cast<unsigned long long>(v));
    } else if constexpr (detail::is_floating_point_v<T>) {
        o.fp(v);
    } else if constexpr (detail::is_enum_v<T>) {
        if constexpr (!detail::is_convertible_v<T, detail::underlying_type_t<T>> && streamable<T>) {
            o.stream(&stream_erased<T>, ::zevatest::detail::address_of(v));
        } else {
            ::zevatest::detail::print(o, static_cast<detail::underlying_type_t<T>>(v));
        }
    } else if constexpr (c_string<T>) {
        if (v == nullptr) {
            o.raw("nullptr");
        } else {
            o.quoted(v, __builtin_strlen(v));
        }
    } else if constexpr (detail::is_array_v<T> && detail::is_same_v<detail::remove_cv_t<detail::remove_extent_t<T>>, char>) {
        std::size_t n = 0;
        while (n < detail::extent_v<T> && v[n] != '\0') ++n;
        o.quoted(v, n);
    } else if constexpr (detail::is_pointer_v<T> || detail::is_member_pointer_v<T>) {
        if constexpr (detail::is_function_v<detail::remove_pointer_t<T>> || detail::is_member_pointer_v<T>) {
            o.bytes(::zevatest::detail::address_of(v), sizeof v);
        } else {
            o.pointer(const_cast<const void*>(static_cast<const volatile void*>(v)));
        }
    } else if constexpr (string_like<T>) {
        o.quoted(v.data(), v.size());
    } else if constexpr (!detail::is_array_v<T> && streamable<T>) {
        o.stream(&stream_erased<T>, ::zevatest::detail::address_of(v));
    } else if constexpr (optional_like<T>) {
        if (v.has_value()) {
            o.raw("optional(");
            ::zevatest::detail::print(o, *v);
            o.raw(")");
        } else {
            o.raw("nullopt");
        }
    } else if constexpr (variant_like<T>) {
        if (v.valueless_by_exception()) {
            o.raw("variant(valueless)");
        } else {
            o.raw("variant#");
            o.uint(v.index());
            o.raw("(");
            visit([&o](const auto& x) { ::zevatest::detail::print(o, x); }, v);
            o.raw(")");
        }
    } else if constexpr (range_like<T>) {
        std::size_t n = 0;
        o.raw("[");
        for (const auto& e : v) {
            if (n == Out::max_elements) {
                o.raw(", ...");
            } else if (n < Out::max_elements) {
                if (n != 0) o.raw(", ");
                ::zevatest::detail::print(o, e);
            }
            ++n;
        }
        o.raw("]");
        if (n > Out::max_elements) {
            o.raw(" (");
            o.uint(n);
            o.raw(" elements)");
        }
    } else if constexpr (tuple_like<T>) {
        o.raw("(");
        print_elements<0>(o, v);
        o.raw(")");
    } else if constexpr (std_nullopt<T>) {
        o.raw("nullopt");
    } else {
        o.bytes(::zevatest::detail::address_of(v), sizeof v);
    }
}

struct Value;

// The pieces of a long value a failure report compares to show where two
// values differ: a string's bytes, or a range's elements. Filled in the
// library.
class Parts {
public:
    explicit Parts(void* impl) : impl_(impl) {}
    void bytes(const char* p, std::size_t n);
    // A range: range(), then element() for each element in order.
    void range();
    void element(Value v);

private:
    void* impl_;
};

// A value passed by address with the function that prints it, and, for
// strings and ranges, the one that hands over its parts.
struct Value {
    const void* object;
    void (*print)(Out&, const void*);
    void (*parts)(Parts&, const void*) = nullptr;
};

template <class T>
void print_erased(Out& o, const void* p) {
    ::zevatest::detail::print(o, *static_cast<const T*>(p));
}

template <class T>
Value value_of(const T& v);

// Strings as print shows them quoted; ranges as print shows them element by
// element. Anything with its own form (Show, operator<<) has no parts.
template <class T>
concept char_array = detail::is_array_v<T> && detail::is_same_v<detail::remove_cv_t<detail::remove_extent_t<T>>, char>;
template <class T>
concept text_parts = !has_show<T> && (c_string<T> || char_array<T> || string_like<T>);
template <class T>
concept element_parts = !has_show<T> && !text_parts<T> && !(!detail::is_array_v<T> && streamable<T>) &&
                        !optional_like<T> && !variant_like<T> && range_like<T>;

template <class T>
void parts_erased(Parts& out, const void* p) {
    const T& v = *static_cast<const T*>(p);
    if constexpr (c_string<T>) {
        if (v != nullptr) out.bytes(v, __builtin_strlen(v));
    } else if constexpr (char_array<T>) {
        std::size_t n = 0;
        while (n < detail::extent_v<T> && v[n] != '\0') ++n;
        out.bytes(v, n);
    } else if constexpr (text_parts<T>) {
        out.bytes(v.data(), v.size());
    } else {
        out.range();
        for (const auto& e : v) out.element(::zevatest::detail::value_of(e));
    }
}

template <class T>
Value value_of(const T& v) {
    if constexpr (text_parts<T> || element_parts<T>) {
        return Value{__builtin_addressof(v), &print_erased<T>, &parts_erased<T>};
    } else {
        return Value{__builtin_addressof(v), &print_erased<T>};
    }
}

// Prints `v` into the std::string at `text`.
void show_into(void* text, Value v);

}  // namespace detail
}  // namespace zevatest
