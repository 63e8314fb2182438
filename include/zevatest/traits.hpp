// The type traits the public headers use, in zevatest::detail: what
// <type_traits> would give, written here (with the compilers' built-in
// traits where it has one) because <type_traits> alone costs a test file
// more to compile than the rest of the authoring header. Each one answers
// only for the types the headers ask about (no __int128 among the
// integers, as under -std=c++20).
//
// The standard names the headers use without defining them are declared
// as the library's own forward declarations declare them: std::tuple_size
// (as <utility> does: a tuple-like type is one the user's own headers made
// complete for it), std::string and std::ostream (as <iosfwd> does: a
// function that takes or returns one is only called where the caller
// included <string> or <ostream>). Standard libraries differ in where they
// declare them (libc++ in an inline namespace, libstdc++'s std::string in
// the one of its ABI), so the declarations are written here only for
// libstdc++, after <cstddef> has defined its namespace macros; <iosfwd>
// and <utility> give them elsewhere.
//
// body.hpp includes this header first, so every public header refuses
// here an older language standard, or a build without exceptions, before
// anything fails to parse.
#pragma once

#if __cplusplus < 202002L
#error "zevatest needs C++20 or later: compile with -std=c++20 (in CMake, link zevatest::zevatest or zevatest::main, which ask for cxx_std_20)"
#endif

#if !defined(__cpp_exceptions) && !defined(__EXCEPTIONS)
#error "zevatest needs C++ exceptions: a failing assertion ends its test by throwing; remove -fno-exceptions from the test program's flags"
#endif

#include <cstddef>

#if defined(__GLIBCXX__) && !_GLIBCXX_INLINE_VERSION
namespace std {  // NOLINT(cert-dcl58-cpp): libstdc++'s own declarations, repeated
template <typename T>
struct tuple_size;
template <typename C>
struct char_traits;
template <typename T>
class allocator;
#if _GLIBCXX_USE_CXX11_ABI
inline namespace __cxx11 {
template <typename C, typename Traits, typename Alloc>
class basic_string;
}  // namespace __cxx11
#else
template <typename C, typename Traits, typename Alloc>
class basic_string;
#endif
typedef basic_string<char, char_traits<char>, allocator<char>> string;
template <typename C, typename Traits>
class basic_ostream;
typedef basic_ostream<char, char_traits<char>> ostream;
}  // namespace std
#else
#include <iosfwd>
#include <utility>
#endif

namespace zevatest::detail {

template <class T>
struct type_is {
    using type = T;
};
template <class T>
using type_identity_t = typename type_is<T>::type;

template <class A, class B>
inline constexpr bool is_same_v = __is_same(A, B);

template <class T>
struct remove_reference : type_is<T> {};
template <class T>
struct remove_reference<T&> : type_is<T> {};
template <class T>
struct remove_reference<T&&> : type_is<T> {};
template <class T>
using remove_reference_t = typename remove_reference<T>::type;

template <class T>
struct remove_cv : type_is<T> {};
template <class T>
struct remove_cv<const T> : type_is<T> {};
template <class T>
struct remove_cv<volatile T> : type_is<T> {};
template <class T>
struct remove_cv<const volatile T> : type_is<T> {};
template <class T>
using remove_cv_t = typename remove_cv<T>::type;
template <class T>
using remove_cvref_t = remove_cv_t<remove_reference_t<T>>;

template <class T>
inline constexpr bool is_const_v = false;
template <class T>
inline constexpr bool is_const_v<const T> = true;
template <class T>
inline constexpr bool is_reference_v = false;
template <class T>
inline constexpr bool is_reference_v<T&> = true;
template <class T>
inline constexpr bool is_reference_v<T&&> = true;

template <class T>
inline constexpr bool is_void_v = is_same_v<remove_cv_t<T>, void>;
template <class T>
inline constexpr bool is_null_pointer_v = is_same_v<remove_cv_t<T>, decltype(nullptr)>;

template <class T>
struct integral_kind {
    static constexpr bool integral = false;
};
#define ZEVA_INTEGRAL_(T)                                                                               \
    template <>                                                                                         \
    struct integral_kind<T> {                                                                           \
        static constexpr bool integral = true;                                                          \
    };
ZEVA_INTEGRAL_(bool)
ZEVA_INTEGRAL_(char)
ZEVA_INTEGRAL_(signed char)
ZEVA_INTEGRAL_(unsigned char)
ZEVA_INTEGRAL_(wchar_t)
ZEVA_INTEGRAL_(char8_t)
ZEVA_INTEGRAL_(char16_t)
ZEVA_INTEGRAL_(char32_t)
ZEVA_INTEGRAL_(short)
ZEVA_INTEGRAL_(unsigned short)
ZEVA_INTEGRAL_(int)
ZEVA_INTEGRAL_(unsigned)
ZEVA_INTEGRAL_(long)
ZEVA_INTEGRAL_(unsigned long)
ZEVA_INTEGRAL_(long long)
ZEVA_INTEGRAL_(unsigned long long)
#undef ZEVA_INTEGRAL_
template <class T>
inline constexpr bool is_integral_v = integral_kind<remove_cv_t<T>>::integral;

template <class T>
inline constexpr bool is_floating_point_v = is_same_v<remove_cv_t<T>, float> || is_same_v<remove_cv_t<T>, double> ||
                                            is_same_v<remove_cv_t<T>, long double>;

template <class T>
constexpr bool signed_arithmetic() {
    if constexpr (is_integral_v<T> || is_floating_point_v<T>) {
        return static_cast<remove_cv_t<T>>(-1) < static_cast<remove_cv_t<T>>(0);
    } else {
        return false;
    }
}
template <class T>
inline constexpr bool is_signed_v = signed_arithmetic<T>();

template <class T>
inline constexpr bool is_enum_v = __is_enum(T);
template <class T>
inline constexpr bool is_class_v = __is_class(T);
template <class T>
inline constexpr bool is_empty_v = __is_empty(T);
template <class T>
inline constexpr bool is_trivially_copyable_v = __is_trivially_copyable(T);
template <class T>
inline constexpr bool is_nothrow_move_constructible_v = __is_nothrow_constructible(T, T&&);
template <class T>
using underlying_type_t = __underlying_type(T);

template <class T>
inline constexpr bool is_pointer_v = false;
template <class T>
inline constexpr bool is_pointer_v<T*> = true;
template <class T>
inline constexpr bool is_pointer_v<T* const> = true;
template <class T>
inline constexpr bool is_pointer_v<T* volatile> = true;
template <class T>
inline constexpr bool is_pointer_v<T* const volatile> = true;

template <class T>
struct remove_pointer : type_is<T> {};
template <class T>
struct remove_pointer<T*> : type_is<T> {};
template <class T>
struct remove_pointer<T* const> : type_is<T> {};
template <class T>
struct remove_pointer<T* volatile> : type_is<T> {};
template <class T>
struct remove_pointer<T* const volatile> : type_is<T> {};
template <class T>
using remove_pointer_t = typename remove_pointer<T>::type;

template <class T>
inline constexpr bool is_member_pointer_v = false;
template <class T, class C>
inline constexpr bool is_member_pointer_v<T C::*> = true;
template <class T, class C>
inline constexpr bool is_member_pointer_v<T C::* const> = true;
template <class T, class C>
inline constexpr bool is_member_pointer_v<T C::* volatile> = true;
template <class T, class C>
inline constexpr bool is_member_pointer_v<T C::* const volatile> = true;

// A function type is the one kind, besides references, that const does not
// qualify.
template <class T>
inline constexpr bool is_function_v = !is_const_v<const T> && !is_reference_v<T>;

template <class T>
inline constexpr bool is_array_v = false;
template <class T>
inline constexpr bool is_array_v<T[]> = true;
template <class T, std::size_t N>
inline constexpr bool is_array_v<T[N]> = true;

template <class T>
inline constexpr std::size_t extent_v = 0;
template <class T, std::size_t N>
inline constexpr std::size_t extent_v<T[N]> = N;

template <class T>
struct remove_extent : type_is<T> {};
template <class T>
struct remove_extent<T[]> : type_is<T> {};
template <class T, std::size_t N>
struct remove_extent<T[N]> : type_is<T> {};
template <class T>
using remove_extent_t = typename remove_extent<T>::type;

// What a by-value parameter of type T receives: arrays and functions as
// pointers, without references and top-level cv.
template <class T, class U = remove_reference_t<T>>
struct decay : type_is<remove_cv_t<U>> {};
template <class T, class E>
struct decay<T, E[]> : type_is<E*> {};
template <class T, class E, std::size_t N>
struct decay<T, E[N]> : type_is<E*> {};
template <class T>
using decay_t = typename decay<T>::type;
template <class T>
    requires is_function_v<remove_reference_t<T>>
struct decay<T, remove_reference_t<T>> : type_is<remove_reference_t<T>*> {};

// Only named in unevaluated operands.
template <class T>
T&& declval() noexcept;
template <class To>
void accept_as(To) noexcept;
template <class From, class To>
inline constexpr bool is_convertible_v = requires { accept_as<To>(declval<From>()); };

}  // namespace zevatest::detail
