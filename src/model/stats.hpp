// Statistics over benchmark samples.
#pragma once

#include <zevatest/types.hpp>

#include <cstddef>

namespace zevatest::stats {

double sum(const double* s, std::size_t n);
double min(const double* s, std::size_t n);
double max(const double* s, std::size_t n);
double mean(const double* s, std::size_t n);
double median(const double* s, std::size_t n);
double var(const double* s, std::size_t n);
double std_dev(const double* s, std::size_t n);
double std_dev_pct(const double* s, std::size_t n);
double median_abs_dev(const double* s, std::size_t n);
double median_abs_dev_pct(const double* s, std::size_t n);
double percentile(const double* s, std::size_t n, double pct);
void quartiles(const double* s, std::size_t n, double out[3]);
double iqr(const double* s, std::size_t n);

double percentile_of_sorted(const double* sorted, std::size_t n, double pct);
void local_sort(double* s, std::size_t n);

}  // namespace zevatest::stats
