// Numbers of the simulation: 32-bit reals and integers, expressions in double.
//
// Every real field is a float and every integer an int32_t.  A literal constant is a
// 32-bit real: the float nearest its decimal text, used in double arithmetic
// (0.6_r is double(float(0.6))).  An expression is evaluated in double from float
// values and rounded to float when it is stored.  Write formulas so that the first
// operand is a double (a _r literal, a double local or D(x)): float*float would be
// evaluated in float.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

namespace albedra {

// A real constant: the float nearest the decimal text, widened to double for arithmetic.
constexpr double operator""_r(long double x) { return static_cast<double>(static_cast<float>(x)); }
constexpr double operator""_r(unsigned long long x) { return static_cast<double>(static_cast<float>(x)); }

// Widen a stored real for arithmetic.
constexpr double D(float x) { return static_cast<double>(x); }
constexpr double D(double x) { return x; }
constexpr double D(int32_t x) { return static_cast<double>(x); }

// Round a double expression to a stored 32-bit real.
constexpr float R(double x) { return static_cast<float>(x); }

// Truncation toward zero (Fortran INT), saturating instead of overflowing; NaN gives 0.
inline int32_t INT(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// Nearest integer, halves away from zero (Fortran NINT), saturating; NaN gives 0.
inline int32_t NINT(double x) { return INT(x >= 0 ? x + 0.5 : x - 0.5); }

// One-dimensional array indexed from 1 to N, like the arrays of the plant file.
template <class T, int N>
struct A1 {
  T v[N]{};
  constexpr T& operator[](int i) {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }
  constexpr const T& operator[](int i) const {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }
  constexpr T* data() { return v; }
  constexpr const T* data() const { return v; }
  static constexpr int size() { return N; }
};

// Two-dimensional array (1..M, 1..N) in column order: the first subscript varies fastest.
template <class T, int M, int N>
struct A2 {
  T v[M * N]{};
  constexpr T& operator()(int i, int j) {
    assert(i >= 1 && i <= M && j >= 1 && j <= N);
    return v[(j - 1) * M + (i - 1)];
  }
  constexpr const T& operator()(int i, int j) const {
    assert(i >= 1 && i <= M && j >= 1 && j <= N);
    return v[(j - 1) * M + (i - 1)];
  }
  // The k-th value in storage order, k from 1.
  constexpr T& operator[](int k) {
    assert(k >= 1 && k <= M * N);
    return v[k - 1];
  }
  constexpr const T& operator[](int k) const {
    assert(k >= 1 && k <= M * N);
    return v[k - 1];
  }
  constexpr T* data() { return v; }
  constexpr const T* data() const { return v; }
  static constexpr int rows() { return M; }
  static constexpr int cols() { return N; }
  static constexpr int size() { return M * N; }
};

}  // namespace albedra
