// Assertions and checks.
//
//   ZEVA_ASSERT(cond [, "format {}", args...])
//   ZEVA_ASSERT_EQ(a, b [, "format {}", args...])    also _NE, _LT, _LE, _GT, _GE
//   ZEVA_ASSERT_NEAR(a, b, abs_tolerance [, ...])      |a - b| <= abs_tolerance
//   ZEVA_ASSERT_NEAR_REL(a, b, rel_tolerance [, ...])  |a - b| <= rel_tolerance * max(|a|, |b|)
//   ZEVA_ASSERT_THROWS(expr, Type [, "substring of what()"])
//   ZEVA_ASSERT_THROWS_WITH(expr, Type, "what() exactly")
//   ZEVA_ASSERT_THROWS_ANY(expr)                      any exception
//   ZEVA_ASSERT_NO_THROW(expr)
//
// An assertion that fails ends the test (it panics). ZEVA_CHECK* take the
// same arguments; a failed check is reported at once in the test's output
// and the test goes on; when it ends, the test fails with the number of
// checks that failed. Checks count for the test from any thread it started.
//
// A comma between template arguments needs no parentheses in an operand or
// a message's argument (ZEVA_ASSERT(f<int, int>() == 1)), except in the
// expression of ZEVA_ASSERT_THROWS and in the exception type of the throw
// forms, where the preprocessor must find where they end.
//
// Text streamed after any of them is added to its failure's message, as in
// GoogleTest: ZEVA_CHECK_EQ(a, b) << "row " << i. It is evaluated only when
// the macro fails; strings and characters go in as written, other values
// as the compared values are shown. It follows the first line's "{}"
// message after a space, or makes the message itself (": " and the text).
//
// Each operand is evaluated once. Comparisons are made here, not at the
// call site: two integers compare by value whatever their signedness
// (-1 < 1u holds), and two C strings (char pointers or arrays) compare by
// content. A message's {} placeholders are filled, in order, with the
// arguments after it, shown like the compared values ({{ and }} are braces).
#pragma once

#include <zevatest/body.hpp>
#include <zevatest/show.hpp>
#include <zevatest/traits.hpp>

#include <cstddef>

namespace zevatest {

// A source position: `SourceLocation::current()` as a default argument
// records the caller's line, so a helper of your own can report it:
//   void expect_even(int v, zevatest::SourceLocation where = zevatest::SourceLocation::current()) {
//       zevatest::check(v % 2 == 0, "expected an even number", where);
//   }
using SourceLocation = detail::Location;

namespace detail {

// What a macro site knows: its name, the operands as written, where it is,
// and whether a failure ends the test. A site with `operands` above zero has
// in `left` the macro's whole argument list as written, of which the first
// `operands` arguments are the operands (the rest is the message); the
// report takes the operands' text from it. Otherwise `left` and `right` are
// the texts of the expression and the exception type.
struct Site {
    const char* macro;
    const char* left;
    const char* right;
    Location loc;
    bool fatal;
    unsigned operands = 0;
};

// An optional message: a format and the values for its placeholders.
struct Message {
    const char* format = nullptr;
    const Value* args = nullptr;
    std::size_t count = 0;
};

enum class Note : unsigned char { None, Pointers };

// A failure a macro found, its report written but not yet reported: the
// text streamed after the macro goes into it first (report_failure).
struct Failure;

class Streamed;

// Reports `failure` with the text streamed after its macro added to its
// message, and frees it: a panic for an assertion, a recorded failure for a
// check.
void report_failure(Failure* failure, const Streamed& streamed);
void drop_failure(Failure* failure) noexcept;

// The failures of each form (null where the form finds none).
Failure* fail_compare(const Site& site, const char* op, Value left, Value right, const Message& msg, Note note);
Failure* fail_near(const Site& site, const char* rule, const char* tol_label, Value left, Value right, double diff,
                   Value tolerance, const Message& msg);
Failure* fail_bool(const Site& site, const Message& msg);
void fail_check(const char* message, std::size_t size, Location loc);
Failure* throws_nothing(const Site& site);
Failure* throws_text(const Site& site, const char* what, const char* substring);
// Call inside catch (...): the failure of the exception being handled
// (rethrows a thread's cancellation untouched).
Failure* throws_other(const Site& site);
Failure* threw_unexpected(const Site& site);

// The exact-text and any-exception throw forms.
Failure* throws_exact_text(const Site& site, const char* what, const char* expected);
// Call inside catch (...): rethrows a thread's cancellation, else accepts.
void throws_any();

template <class T>
concept plain_int = detail::is_integral_v<T> && !detail::is_same_v<T, bool> && !char_kind<T>;

template <class T>
concept char_ptr = detail::is_pointer_v<detail::decay_t<T>> &&
                   detail::is_same_v<detail::remove_cv_t<detail::remove_pointer_t<detail::decay_t<T>>>, char>;

template <class A, class B>
constexpr Note note_for() {
    using DA = detail::decay_t<A>;
    using DB = detail::decay_t<B>;
    if constexpr (detail::is_pointer_v<DA> && detail::is_pointer_v<DB> && (char_ptr<A> != char_ptr<B>))
        return Note::Pointers;
    return Note::None;
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wfloat-equal"
#pragma GCC diagnostic ignored "-Wfloat-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif

// The comparison operators; -1 == 0xffffffffu is false here, as it is in
// arithmetic.
int compare_c_strings(const char* a, const char* b);

// a <=> b for two integers of any signedness, by value: -1, 0 or 1.
template <class A, class B>
constexpr int compare_ints(A a, B b) {
    if constexpr (detail::is_signed_v<A> == detail::is_signed_v<B>) {
        return a < b ? -1 : (b < a ? 1 : 0);
    } else if constexpr (detail::is_signed_v<A>) {
        if (a < 0) return -1;
        const auto ua = static_cast<unsigned long long>(a);
        return ua < b ? -1 : (b < ua ? 1 : 0);
    } else {
        return -compare_ints(b, a);
    }
}

#define ZEVA_DEFINE_OP_(NAME, OP, INTCMP, STRCMP)                                     \
    struct NAME {                                                                     \
        static constexpr const char* text = #OP;                                      \
        template <class A, class B>                                                   \
        static bool test(const A& a, const B& b) {                                    \
            if constexpr (plain_int<A> && plain_int<B>) {                             \
                return INTCMP;                                                        \
            } else if constexpr (char_ptr<A> && char_ptr<B>) {                        \
                return STRCMP;                                                        \
            } else {                                                                  \
                return static_cast<bool>(a OP b);                                     \
            }                                                                         \
        }                                                                             \
    };
ZEVA_DEFINE_OP_(Eq, ==, compare_ints(a, b) == 0, compare_c_strings(a, b) == 0)
ZEVA_DEFINE_OP_(Ne, !=, compare_ints(a, b) != 0, compare_c_strings(a, b) != 0)
ZEVA_DEFINE_OP_(Lt, <, compare_ints(a, b) < 0, compare_c_strings(a, b) < 0)
ZEVA_DEFINE_OP_(Le, <=, compare_ints(a, b) <= 0, compare_c_strings(a, b) <= 0)
ZEVA_DEFINE_OP_(Gt, >, compare_ints(a, b) > 0, compare_c_strings(a, b) > 0)
ZEVA_DEFINE_OP_(Ge, >=, compare_ints(a, b) >= 0, compare_c_strings(a, b) >= 0)
#undef ZEVA_DEFINE_OP_

template <class T>
double as_double(const T& v) {
    return static_cast<double>(v);
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The number of {} placeholders in a message ({{ and }} are braces).
constexpr std::size_t placeholder_count(const char* f) {
    std::size_t n = 0;
    for (; *f != '\0'; ++f) {
        if ((f[0] == '{' && f[1] == '{') || (f[0] == '}' && f[1] == '}')) {
            ++f;
        } else if (f[0] == '{' && f[1] == '}') {
            ++n;
            ++f;
        }
    }
    return n;
}

// Never defined as constant: reaching one while checking a message is the
// compile error, and its name is the diagnostic.
void message_has_more_placeholders_than_arguments();
void message_has_fewer_placeholders_than_arguments();

// A message format checked when the program is compiled: its {} count
// must equal the number of arguments that follow it, as std::format's.
template <class... Args>
struct FormatString {
    const char* text = nullptr;

    consteval FormatString() = default;
    consteval FormatString(const char* s) : text(s) {
        const std::size_t n = placeholder_count(s);
        if (n > sizeof...(Args)) message_has_more_placeholders_than_arguments();
        if (n < sizeof...(Args)) message_has_fewer_placeholders_than_arguments();
    }
};

template <class... Args>
using Format = FormatString<detail::type_identity_t<Args>...>;

// What a macro found: nothing (it held: converts to true) or its failure,
// which the macro reports with the text streamed after it.
class Verdict {
public:
    Verdict() = default;
    explicit Verdict(Failure* failure) : failure_(failure) {}
    Verdict(const Verdict&) = delete;
    Verdict& operator=(const Verdict&) = delete;
    ~Verdict() {
        if (failure_ != nullptr) drop_failure(failure_);
    }
    explicit operator bool() const { return failure_ == nullptr; }
    Failure* take() {
        Failure* f = failure_;
        failure_ = nullptr;
        return f;
    }

private:
    Failure* failure_ = nullptr;
};

// Strings and characters streamed after a macro go into its message as
// written; other values as a failure shows them.
template <class T>
concept streamed_as_written = !has_show<T> && (text_parts<T> || detail::is_same_v<T, char>);

// The text streamed after a macro: `ZEVA_CHECK(ok) << "row " << i`. It is
// only built when the macro failed; the text lives in the library.
class Streamed {
public:
    Streamed() = default;
    Streamed(const Streamed&) = delete;
    Streamed& operator=(const Streamed&) = delete;
    ~Streamed();

    template <class T>
    Streamed& operator<<(const T& v) {
        if constexpr (c_string<T>) {
            if (v == nullptr) {
                show(value_of(v));
            } else {
                append(v, __builtin_strlen(v));
            }
        } else if constexpr (char_array<T>) {
            std::size_t n = 0;
            while (n < detail::extent_v<T> && v[n] != '\0') ++n;
            append(v, n);
        } else if constexpr (streamed_as_written<T> && detail::is_same_v<T, char>) {
            append(&v, 1);
        } else if constexpr (streamed_as_written<T>) {
            append(v.data(), v.size());
        } else {
            show(value_of(v));
        }
        return *this;
    }

    // The text so far; null when nothing was streamed.
    const std::string* text() const { return text_; }

private:
    void append(const char* p, std::size_t n);
    void show(Value v);

    std::string* text_ = nullptr;
};

// `Finish{verdict} = Streamed{} << ...`: reports the verdict's failure once
// the streamed text is complete (<< binds tighter than =).
class Finish {
public:
    explicit Finish(Verdict& verdict) : verdict_(verdict) {}
    Finish& operator=(const Streamed& streamed);

private:
    Verdict& verdict_;
};

// A message and its arguments as values, built where a failure is
// reported: one object, no function of its own per message.
template <class... Args>
struct MessageValues {
    Value values[sizeof...(Args) + 1];
    Message message;

    explicit MessageValues(const FormatString<Args...>& format, const Args&... args)
        : values{value_of(args)...}, message{format.text, values, sizeof...(Args)} {}
    MessageValues(const MessageValues&) = delete;
    MessageValues& operator=(const MessageValues&) = delete;
};

template <class Op, class A, class B, class... M>
Verdict compare(const Site& site, const A& a, const B& b, Format<M...> format = {}, const M&... msg) {
    if (Op::test(a, b)) [[likely]]
        return Verdict{};
    constexpr Note note = note_for<A, B>();
    const MessageValues<M...> m(format, msg...);
    return Verdict{fail_compare(site, Op::text, value_of(a), value_of(b), m.message, note)};
}

template <class A, class B, class T, class... M>
Verdict within(const Site& site, bool relative, const A& a, const B& b, const T& tol, Format<M...> format = {},
               const M&... msg) {
    const double x = as_double(a), y = as_double(b), t = as_double(tol);
    const double diff = x > y ? x - y : y - x;
    const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const double limit = relative ? t * (ax > ay ? ax : ay) : t;
    if (diff <= limit) [[likely]]
        return Verdict{};
    const MessageValues<M...> m(format, msg...);
    return Verdict{fail_near(site,
                             relative ? "|left - right| <= rel * max(|left|, |right|)" : "|left - right| <= tol",
                             relative ? "   rel" : "   tol", value_of(a), value_of(b), diff, value_of(tol), m.message)};
}

template <class... M>
Verdict truth_of(const Site& site, bool ok, const Format<M...>& format, const M&... msg) {
    if (ok) [[likely]]
        return Verdict{};
    const MessageValues<M...> m(format, msg...);
    return Verdict{fail_bool(site, m.message)};
}

// A condition is tested as `static_cast<bool>(cond)` would test it where it
// is written (explicit operator bool counts), here after the macro handed
// its whole argument list over, so that a comma between template arguments
// stays inside the condition.
template <class C>
concept const_testable = requires(const C& c) { static_cast<bool>(c); };

template <class C, class... M>
Verdict truth(const Site& site, const C& cond, Format<M...> format = {}, const M&... msg) {
    return truth_of(site, static_cast<bool>(cond), format, msg...);
}
// A condition that converts to bool only when it is not const.
template <class C, class... M>
    requires(!const_testable<C>)
Verdict truth(const Site& site, C& cond, Format<M...> format = {}, const M&... msg) {
    return truth_of(site, static_cast<bool>(cond), format, msg...);
}

template <class E>
const char* what_of(const E& e) {
    if constexpr (requires { e.what(); }) {
        return e.what();
    } else {
        return nullptr;
    }
}

}  // namespace detail

// Records a failed check at `where` (the caller's position by default)
// when `ok` is false, and returns `ok`. Outside a test, a failed check
// panics.
// (Declared as `(check)`: a user's function-like macro `check` leaves it be.)
inline bool(check)(bool ok, const char* message, SourceLocation where = SourceLocation::current()) {
    if (!ok) detail::fail_check(message, __builtin_strlen(message), where);
    return ok;
}
template <detail::text_like S>
bool(check)(bool ok, const S& message, SourceLocation where = SourceLocation::current()) {
    if (!ok) detail::fail_check(message.data(), message.size(), where);
    return ok;
}

}  // namespace zevatest

// An assertion hands its whole argument list to a function, where the
// compiler, not the preprocessor, tells the operands from the message: a
// comma between template arguments (f<int, int>()) stays in its operand.
// ZEVA_ARGS_SITE_ keeps the list as written for the report.
#define ZEVA_SITE_(MACRO, L, R, FATAL) \
    ::zevatest::detail::Site { MACRO, L, R, ::zevatest::SourceLocation::current(), FATAL }
#define ZEVA_ARGS_SITE_(MACRO, OPERANDS, FATAL, ...) \
    ::zevatest::detail::Site { MACRO, #__VA_ARGS__, nullptr, ::zevatest::SourceLocation::current(), FATAL, OPERANDS }

// A macro is one statement that text may be streamed after, as GoogleTest's
// are: a loop whose body runs only when the macro failed, evaluating
// `Streamed{} << ...` then, and reports the failure, which ends the loop. A
// loop, not an if with an else: an else written after the macro pairs with
// the caller's if, and no compiler asks for braces around it.
#define ZEVA_STREAMED_(...) ZEVA_STREAMED_I_(ZEVA_CAT_(zeva_verdict_, __COUNTER__), __VA_ARGS__)
#define ZEVA_STREAMED_I_(VERDICT, ...)                                      \
    for (::zevatest::detail::Verdict VERDICT = __VA_ARGS__; !VERDICT;) \
    ::zevatest::detail::Finish{VERDICT} = ::zevatest::detail::Streamed {}

#define ZEVA_CMP_(MACRO, OP, FATAL, ...)                                                                \
    ZEVA_STREAMED_(::zevatest::detail::compare<::zevatest::detail::OP>(                                 \
        ZEVA_ARGS_SITE_(MACRO, 2, FATAL, __VA_ARGS__), __VA_ARGS__))

#define ZEVA_NEAR_(MACRO, REL, FATAL, ...) \
    ZEVA_STREAMED_(::zevatest::detail::within(ZEVA_ARGS_SITE_(MACRO, 3, FATAL, __VA_ARGS__), REL, __VA_ARGS__))

#define ZEVA_TRUTH_(MACRO, FATAL, ...) \
    ZEVA_STREAMED_(::zevatest::detail::truth(ZEVA_ARGS_SITE_(MACRO, 1, FATAL, __VA_ARGS__), __VA_ARGS__))

// The throw forms run a statement and catch a type, which the preprocessor
// must cut out: EXPR comes parenthesised, so that the template commas of an
// expression the macro took from several arguments stay in it.
#define ZEVA_EXPR_TEXT_(EXPR) ZEVA_STR_(ZEVA_UNPAREN_ EXPR)

// The forms that run a statement: their try block runs in a statement
// expression (a GNU extension GCC and Clang take), which gives the loop of
// ZEVA_STREAMED_ the failure it finds, kept in FAILURE.
#define ZEVA_TRY_FRAME_(VERDICT, FAILURE, ...)                                                          \
    for (::zevatest::detail::Verdict VERDICT{__extension__({                                           \
             ::zevatest::detail::Failure* FAILURE = nullptr;                                           \
             __VA_ARGS__                                                                               \
             FAILURE;                                                                                  \
         })};                                                                                          \
         !VERDICT;)                                                                                    \
    ::zevatest::detail::Finish{VERDICT} = ::zevatest::detail::Streamed {}

// MATCH(site, what, text) judges the message of an exception of TYPE.
#define ZEVA_THROWS_(MACRO, FATAL, MATCH, EXPR, TYPE, ...)                                             \
    ZEVA_THROWS_I_(ZEVA_CAT_(zeva_verdict_, __COUNTER__), ZEVA_CAT_(zeva_failure_, __COUNTER__), MACRO, FATAL, \
                   MATCH, EXPR, TYPE, __VA_ARGS__)
#define ZEVA_THROWS_I_(VERDICT, FAILURE, MACRO, FATAL, MATCH, EXPR, TYPE, ...)                          \
    ZEVA_TRY_FRAME_(                                                                                   \
        VERDICT, FAILURE, bool zeva_threw_ = false; try { static_cast<void>(EXPR); } catch (const TYPE& zeva_e_) { \
            zeva_threw_ = true;                                                                        \
            __VA_OPT__(FAILURE = ::zevatest::detail::MATCH(ZEVA_SITE_(MACRO, ZEVA_EXPR_TEXT_(EXPR), #TYPE, FATAL), \
                                                           ::zevatest::detail::what_of(zeva_e_), __VA_ARGS__);) \
            static_cast<void>(zeva_e_);                                                                \
        } catch (...) {                                                                                \
            zeva_threw_ = true;                                                                        \
            FAILURE = ::zevatest::detail::throws_other(ZEVA_SITE_(MACRO, ZEVA_EXPR_TEXT_(EXPR), #TYPE, FATAL)); \
        } if (!zeva_threw_)                                                                            \
            FAILURE = ::zevatest::detail::throws_nothing(ZEVA_SITE_(MACRO, ZEVA_EXPR_TEXT_(EXPR), #TYPE, FATAL));)

#define ZEVA_NO_THROW_(MACRO, FATAL, EXPR) \
    ZEVA_NO_THROW_I_(ZEVA_CAT_(zeva_verdict_, __COUNTER__), ZEVA_CAT_(zeva_failure_, __COUNTER__), MACRO, FATAL, EXPR)
#define ZEVA_NO_THROW_I_(VERDICT, FAILURE, MACRO, FATAL, EXPR)                                          \
    ZEVA_TRY_FRAME_(                                                                                   \
        VERDICT, FAILURE, try { static_cast<void>(EXPR); } catch (...) {                               \
            FAILURE =                                                                                  \
                ::zevatest::detail::threw_unexpected(ZEVA_SITE_(MACRO, ZEVA_EXPR_TEXT_(EXPR), nullptr, FATAL)); \
        })

#define ZEVA_ASSERT(...) ZEVA_TRUTH_("ZEVA_ASSERT", true, __VA_ARGS__)
#define ZEVA_ASSERT_EQ(...) ZEVA_CMP_("ZEVA_ASSERT_EQ", Eq, true, __VA_ARGS__)
#define ZEVA_ASSERT_NE(...) ZEVA_CMP_("ZEVA_ASSERT_NE", Ne, true, __VA_ARGS__)
#define ZEVA_ASSERT_LT(...) ZEVA_CMP_("ZEVA_ASSERT_LT", Lt, true, __VA_ARGS__)
#define ZEVA_ASSERT_LE(...) ZEVA_CMP_("ZEVA_ASSERT_LE", Le, true, __VA_ARGS__)
#define ZEVA_ASSERT_GT(...) ZEVA_CMP_("ZEVA_ASSERT_GT", Gt, true, __VA_ARGS__)
#define ZEVA_ASSERT_GE(...) ZEVA_CMP_("ZEVA_ASSERT_GE", Ge, true, __VA_ARGS__)
#define ZEVA_ASSERT_NEAR(...) ZEVA_NEAR_("ZEVA_ASSERT_NEAR", false, true, __VA_ARGS__)
#define ZEVA_ASSERT_NEAR_REL(...) ZEVA_NEAR_("ZEVA_ASSERT_NEAR_REL", true, true, __VA_ARGS__)
// The optional text after the type leaves no way to tell where EXPR ends:
// an expression with a comma outside parentheses goes in parentheses here.
#define ZEVA_ASSERT_THROWS(EXPR, ...) ZEVA_THROWS_("ZEVA_ASSERT_THROWS", true, throws_text, (EXPR), __VA_ARGS__)
#define ZEVA_ASSERT_NO_THROW(...) ZEVA_NO_THROW_("ZEVA_ASSERT_NO_THROW", true, (__VA_ARGS__))

#define ZEVA_CHECK(...) ZEVA_TRUTH_("ZEVA_CHECK", false, __VA_ARGS__)
#define ZEVA_CHECK_EQ(...) ZEVA_CMP_("ZEVA_CHECK_EQ", Eq, false, __VA_ARGS__)
#define ZEVA_CHECK_NE(...) ZEVA_CMP_("ZEVA_CHECK_NE", Ne, false, __VA_ARGS__)
#define ZEVA_CHECK_LT(...) ZEVA_CMP_("ZEVA_CHECK_LT", Lt, false, __VA_ARGS__)
#define ZEVA_CHECK_LE(...) ZEVA_CMP_("ZEVA_CHECK_LE", Le, false, __VA_ARGS__)
#define ZEVA_CHECK_GT(...) ZEVA_CMP_("ZEVA_CHECK_GT", Gt, false, __VA_ARGS__)
#define ZEVA_CHECK_GE(...) ZEVA_CMP_("ZEVA_CHECK_GE", Ge, false, __VA_ARGS__)
#define ZEVA_CHECK_NEAR(...) ZEVA_NEAR_("ZEVA_CHECK_NEAR", false, false, __VA_ARGS__)
#define ZEVA_CHECK_NEAR_REL(...) ZEVA_NEAR_("ZEVA_CHECK_NEAR_REL", true, false, __VA_ARGS__)
#define ZEVA_CHECK_THROWS(EXPR, ...) ZEVA_THROWS_("ZEVA_CHECK_THROWS", false, throws_text, (EXPR), __VA_ARGS__)
#define ZEVA_CHECK_NO_THROW(...) ZEVA_NO_THROW_("ZEVA_CHECK_NO_THROW", false, (__VA_ARGS__))

// Scoped context:
//   ZEVA_CONTEXT("row {}", i);
// formats its message at once and adds it, as a line "  context: <text>", to
// every failure the calling thread reports (assertions, checks, panics)
// until the end of the enclosing scope. Nested contexts are listed
// outermost first.
namespace zevatest::detail {

void push_context(const Message& message);
void pop_context();

class Context {
public:
    template <class... Args>
    explicit Context(Format<Args...> format, const Args&... args) {
        const MessageValues<Args...> m(format, args...);
        push_context(m.message);
    }
    ~Context() { pop_context(); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

}  // namespace zevatest::detail

#define ZEVA_CONTEXT(...) const ::zevatest::detail::Context ZEVA_CAT_(zeva_context_, __COUNTER__)(__VA_ARGS__)

// The exact-text and any-exception throw forms. THROWS_WITH's expression
// is every argument before the last two (the type and the text), so an
// expression with template commas needs no parentheses; the type does not
// take a comma outside parentheses (name it with an alias).
#define ZEVA_THROWS_ANY_(MACRO, FATAL, EXPR)                                                           \
    ZEVA_THROWS_ANY_I_(ZEVA_CAT_(zeva_verdict_, __COUNTER__), ZEVA_CAT_(zeva_failure_, __COUNTER__), MACRO, FATAL, \
                       EXPR)
#define ZEVA_THROWS_ANY_I_(VERDICT, FAILURE, MACRO, FATAL, EXPR)                                        \
    ZEVA_TRY_FRAME_(                                                                                   \
        VERDICT, FAILURE, bool zeva_threw_ = false; try { static_cast<void>(EXPR); } catch (...) {      \
            zeva_threw_ = true;                                                                        \
            ::zevatest::detail::throws_any();                                                          \
        } if (!zeva_threw_)                                                                            \
            FAILURE = ::zevatest::detail::throws_nothing(ZEVA_SITE_(MACRO, ZEVA_EXPR_TEXT_(EXPR), nullptr, FATAL));)

// (EXPR...), TYPE, TEXT from EXPR..., TYPE, TEXT: up to 16 arguments.
#define ZEVA_NARGS_(...) ZEVA_NARGS_I_(__VA_ARGS__, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define ZEVA_NARGS_I_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, N, ...) N
#define ZEVA_LAST2_3(a, t, x) (a), t, x
#define ZEVA_LAST2_4(a, b, t, x) (a, b), t, x
#define ZEVA_LAST2_5(a, b, c, t, x) (a, b, c), t, x
#define ZEVA_LAST2_6(a, b, c, d, t, x) (a, b, c, d), t, x
#define ZEVA_LAST2_7(a, b, c, d, e, t, x) (a, b, c, d, e), t, x
#define ZEVA_LAST2_8(a, b, c, d, e, f, t, x) (a, b, c, d, e, f), t, x
#define ZEVA_LAST2_9(a, b, c, d, e, f, g, t, x) (a, b, c, d, e, f, g), t, x
#define ZEVA_LAST2_10(a, b, c, d, e, f, g, h, t, x) (a, b, c, d, e, f, g, h), t, x
#define ZEVA_LAST2_11(a, b, c, d, e, f, g, h, i, t, x) (a, b, c, d, e, f, g, h, i), t, x
#define ZEVA_LAST2_12(a, b, c, d, e, f, g, h, i, j, t, x) (a, b, c, d, e, f, g, h, i, j), t, x
#define ZEVA_LAST2_13(a, b, c, d, e, f, g, h, i, j, k, t, x) (a, b, c, d, e, f, g, h, i, j, k), t, x
#define ZEVA_LAST2_14(a, b, c, d, e, f, g, h, i, j, k, l, t, x) (a, b, c, d, e, f, g, h, i, j, k, l), t, x
#define ZEVA_LAST2_15(a, b, c, d, e, f, g, h, i, j, k, l, m, t, x) (a, b, c, d, e, f, g, h, i, j, k, l, m), t, x
#define ZEVA_LAST2_16(a, b, c, d, e, f, g, h, i, j, k, l, m, n, t, x) (a, b, c, d, e, f, g, h, i, j, k, l, m, n), t, x
#define ZEVA_APPLY_(M, ...) M(__VA_ARGS__)
#define ZEVA_THROWS_WITH_(MACRO, FATAL, ...)                                                            \
    ZEVA_APPLY_(ZEVA_THROWS_, MACRO, FATAL, throws_exact_text,                                          \
                ZEVA_CAT_(ZEVA_LAST2_, ZEVA_NARGS_(__VA_ARGS__))(__VA_ARGS__))

#define ZEVA_ASSERT_THROWS_WITH(...) ZEVA_THROWS_WITH_("ZEVA_ASSERT_THROWS_WITH", true, __VA_ARGS__)
#define ZEVA_CHECK_THROWS_WITH(...) ZEVA_THROWS_WITH_("ZEVA_CHECK_THROWS_WITH", false, __VA_ARGS__)
#define ZEVA_ASSERT_THROWS_ANY(...) ZEVA_THROWS_ANY_("ZEVA_ASSERT_THROWS_ANY", true, (__VA_ARGS__))
#define ZEVA_CHECK_THROWS_ANY(...) ZEVA_THROWS_ANY_("ZEVA_CHECK_THROWS_ANY", false, (__VA_ARGS__))
