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
#pragma once

#include <zevatest/body.hpp>

#include <cstddef>

namespace zevatest::detail {

// Whether this pass enters the section `name` (met at `loc`); if so, the
// matching section_leave must follow.
bool section_enter(const char* name, std::size_t size, Location loc);
void section_leave() noexcept;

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

#define ZEVA_SECTION_I_(VAR, NAME) if (const ::zevatest::detail::SectionGuard VAR{NAME}; VAR)
// ZEVA_SECTION("name") { ... }
#define ZEVA_SECTION(NAME) ZEVA_SECTION_I_(ZEVA_CAT_(zeva_section_, __COUNTER__), NAME)
