// Generated argument sets for table benchmarks and tests: rows of a few
// integers, built at compile time and labelled "a/b/..." in the names.
//
//   constexpr auto sizes = zevatest::arg_range(8, 4096);                 // 8, 64, 512, 4096
//   constexpr auto grid = zevatest::arg_product(sizes, zevatest::dense_range(1, 3));
//   ZEVA_BENCH_CASES("copy", grid, args, b) { ... args[0] ... args[1] ... }   // copy::8/1, copy::8/2, ...
#pragma once

#include <zevatest/body.hpp>

#include <cstddef>

namespace zevatest {

// One row: up to kMaxWidth integers.
struct Args {
    static constexpr std::size_t kMaxWidth = 4;
    long long values[kMaxWidth] = {};
    std::size_t width = 0;

    constexpr long long operator[](std::size_t i) const { return values[i]; }
    constexpr std::size_t size() const { return width; }
};

// A row's label: its values in decimal, joined by '/'.
struct ArgsLabel {
    char text[Args::kMaxWidth * 21] = {};
    std::size_t length = 0;

    constexpr const char* data() const { return text; }
    constexpr std::size_t size() const { return length; }
};

constexpr ArgsLabel zevatest_label(const Args& a) {
    ArgsLabel out;
    for (std::size_t i = 0; i < a.width; ++i) {
        if (i > 0) out.text[out.length++] = '/';
        const long long v = a.values[i];
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        char digits[20];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) out.text[out.length++] = '-';
        while (n > 0) out.text[out.length++] = digits[--n];
    }
    return out;
}

// A list of rows, at most kMaxRows of them; going beyond (or beyond
// Args::kMaxWidth values in a row) stops the constant evaluation, a
// compile error.
class ArgSet {
public:
    static constexpr std::size_t kMaxRows = 256;

    constexpr std::size_t size() const { return count_; }
    constexpr const Args& operator[](std::size_t i) const { return rows_[i]; }

    constexpr ArgSet& add(const Args& row) {
        if (count_ == kMaxRows) throw "an argument set holds at most ArgSet::kMaxRows rows";
        rows_[count_++] = row;
        return *this;
    }
    constexpr ArgSet& add(long long value) {
        Args row;
        row.values[0] = value;
        row.width = 1;
        return add(row);
    }

private:
    Args rows_[kMaxRows] = {};
    std::size_t count_ = 0;
};

// The given values, one row each.
template <class... V>
constexpr ArgSet arg_values(V... values) {
    ArgSet s;
    (s.add(static_cast<long long>(values)), ...);
    return s;
}

// lo, the powers of `multiplier` between lo and hi, and hi.
constexpr ArgSet arg_range(long long lo, long long hi, long long multiplier = 8) {
    if (lo < 0 || hi < lo || multiplier < 2) throw "arg_range needs 0 <= lo <= hi and a multiplier of at least 2";
    ArgSet s;
    s.add(lo);
    long long p = 1;
    while (p <= lo) p *= multiplier;
    for (; p < hi; p *= multiplier) s.add(p);
    if (hi != lo) s.add(hi);
    return s;
}

// lo, lo + step, ... up to hi (included when a step lands on it).
constexpr ArgSet dense_range(long long lo, long long hi, long long step = 1) {
    if (step < 1 || hi < lo) throw "dense_range needs lo <= hi and a step of at least 1";
    ArgSet s;
    for (long long v = lo; v <= hi; v += step) s.add(v);
    return s;
}

// Every combination of one row of each set, the first set varying slowest;
// a row's values are its parts' values in order.
constexpr ArgSet arg_product(const ArgSet& a, const ArgSet& b) {
    ArgSet s;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            Args row = a[i];
            for (std::size_t k = 0; k < b[j].width; ++k) {
                if (row.width == Args::kMaxWidth) throw "a row holds at most Args::kMaxWidth values";
                row.values[row.width++] = b[j].values[k];
            }
            s.add(row);
        }
    }
    return s;
}
template <class... More>
constexpr ArgSet arg_product(const ArgSet& a, const ArgSet& b, const More&... more) {
    return arg_product(arg_product(a, b), more...);
}

}  // namespace zevatest
