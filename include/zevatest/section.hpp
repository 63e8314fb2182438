// ZEVA_SECTION: a part of a test body that runs in a pass of its own.
//
//   ZEVA_TEST("stack::push_pop") {
//       Stack s;                          // set-up: runs in every pass
//       ZEVA_SECTION("push") {
//           s.push(1);
//           ZEVA_SECTION("then pop") { s.pop(); ZEVA_ASSERT(s.empty()); }
//           ZEVA_SECTION("then peek") { ZEVA_ASSERT_EQ(s.top(), 1); }
//       }
//       ZEVA_SECTION("empty") { ZEVA_ASSERT(s.empty()); }
//   }
//
// The body runs once per leaf section, here three times ("push" / "then
// pop", "push" / "then peek", "empty"), each pass entering one section per
// level, in the order the sections appear; the code outside the sections
// runs in every pass. A failed assertion ends its pass; the others still
// run. Sections nest, may sit in loops (give each iteration its own name:
// the name may be any string) and in helpers called from the body. Two
// sections with one name under one parent are two sections when written on
// different lines (reports name the later ones with their line:
// "when" (line 12)); met twice from the same line in one pass, they are an
// error.
//
// A benchmark body cannot hold a section: a benchmark measures one path,
// and its line, baseline and export name one measurement. ZEVA_SECTION
// written in a ZEVA_BENCH or ZEVA_BENCH_CASES body does not compile; give
// each variant a benchmark of its own (ZEVA_BENCH_CASES). A section reached
// from a helper a benchmark calls fails the benchmark when it runs, as a
// benchmark and as a test.
#pragma once

#include <zevatest/body.hpp>

#include <cstddef>

namespace zevatest::detail {

// Whether this pass enters the section `name` (met at `loc`); if so, the
// matching section_leave must follow.
bool section_enter(const char* name, std::size_t size, Location loc);
void section_leave() noexcept;

// A benchmark body has a hidden parameter `zeva_in_benchmark_` of type
// InBenchmark; anywhere else the name finds the function declared below
// (a parameter hiding a function is no shadowing warning). ZEVA_SECTION
// checks the type of `zeva_in_benchmark_()`.
struct InBenchmark {
    static constexpr bool allows_sections = false;
    InBenchmark operator()() const;
};
struct OutsideBenchmark {
    static constexpr bool allows_sections = true;
};
template <class Where>
struct SectionSite {
    static_assert(Where::allows_sections,
                  "ZEVA_SECTION cannot be used in a benchmark body: a benchmark measures one path; give each "
                  "variant a benchmark of its own (ZEVA_BENCH_CASES)");
    static constexpr bool ok = true;
};

class SectionGuard {
public:
    SectionGuard(const char* name, Location loc = Location::current())
        : entered_(section_enter(name, __builtin_strlen(name), loc)) {}
    template <text_like S>
    SectionGuard(const S& name, Location loc = Location::current())
        : entered_(section_enter(name.data(), name.size(), loc)) {}
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;
    ~SectionGuard() {
        if (entered_) section_leave();
    }
    explicit operator bool() const { return entered_; }

private:
    bool entered_;
};

}  // namespace zevatest::detail

// Declared only: ZEVA_SECTION names it in an unevaluated operand.
::zevatest::detail::OutsideBenchmark zeva_in_benchmark_();

#define ZEVA_SECTION_I_(VAR, NAME)                                                                  \
    if (const ::zevatest::detail::SectionGuard VAR{NAME};                                           \
        ::zevatest::detail::SectionSite<decltype(zeva_in_benchmark_())>::ok && VAR)
// ZEVA_SECTION("name") { ... }
#define ZEVA_SECTION(NAME) ZEVA_SECTION_I_(ZEVA_CAT_(zeva_section_, __COUNTER__), NAME)
