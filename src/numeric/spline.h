// Cubic splines: one-dimensional fit and evaluation, and the two-level table lookup.
//
// Arrays are passed as pointers to their first element: X[0] is X(1).  The work matrix
// W(N,3) is column-major with leading dimension N: W(I,J) is W[(J-1)*N + I-1].
// Messages go to the console as free-form records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace albedra {

// Fit an interpolating cubic spline; IERR 1 = fitted, 2 = N < 4, 3 = abscissas not increasing.
void SPLIFT(const float* X, const float* Y, float* YP, float* YPP, int32_t N, float* W,
            int32_t& IERR, int32_t IREUSE, float C1, float D1, float CN, float DN,
            std::ostream& console);

// Evaluate a fitted spline at NI abscissas; IERR 1 = inside, 2 = extrapolated, 3 = NI <= 0.
// An abscissa that is not a number counts as lying below the first knot.
void SPLINT(const float* X, const float* Y, const float* YPP, int32_t N, const float* XI,
            float* YI, float* YPI, float* YPPI, int32_t NI, int32_t& IERR, std::ostream& console);

// SPLINT at one abscissa XI without the derivatives: the same value and IERR (1 inside,
// 2 extrapolated) by the same arithmetic, and no message (NI is 1).
float spline_value_at(const float* X, const float* Y, const float* YPP, int32_t N, float XI,
                      int32_t& IERR);

// Nested natural cubic splines over a table Z(NX,NY) in column order; IERR 0 = success.
// Every call refits the whole table.
void TSPLIN(const float* X, int32_t NX, const float* Y, int32_t NY, const float* Z, float XI,
            float YI, float& ZI, int32_t& IERR, std::ostream& console);

// A one-dimensional natural spline fitted once and kept for the whole run (loss curves,
// wind derate curve).
struct Curve1 {
  static constexpr int MAXN = 9;
  bool set = false;   // first call done
  bool flat = false;  // first and last ordinates equal: no fit, constant value
  int32_t N = 0;
  float X[MAXN]{}, Y[MAXN]{}, YP[MAXN]{}, YPP[MAXN]{}, W[3 * MAXN]{};
};

// A table prepared once for TSPLIN lookups: what does not depend on the point (the fits of
// every column along the first variable, the factorisation along the second) is computed
// once and kept, so a lookup refits nothing and gives the same value, code and messages as
// TSPLIN on the same table.
struct Table2 {
  static constexpr int MAXN = 20;
  bool ready = false;
  int32_t NX = 0, NY = 0;
  // What a point inside the ranges meets: 0 the table is fitted; 3 or 8 a count is refused;
  // 4 the column fits fail; 6 the fit along the second variable fails.
  int32_t fitcode = 0;
  float XLO = 0, XHI = 0, YLO = 0, YHI = 0;  // X(1), X(NX), Y(1), Y(NY) for the range checks
  float X[MAXN]{}, Y[MAXN]{};
  float Z[MAXN * MAXN]{};       // the table, leading dimension NX
  float COLYPP[MAXN * MAXN]{};  // second derivatives of each column's fit, same layout as Z
  // Z and COLYPP by rows (knot I of the first variable, then column J: I * NY + J, from 0),
  // with room to read one value past the end.
  float ZROW[MAXN * MAXN + 2]{}, COLYPPROW[MAXN * MAXN + 2]{};
  float W2[3 * MAXN]{};         // factors of the fit along the second variable
  // A lookup at the last second-variable knot YHI gives the last column's value exactly:
  // the weights there are exactly 0 and 1, and the table's values bound every fit value
  // and second derivative far below overflow (see prepare_table2).
  bool top_is_last_column = false;
};

// Prepare T from the table (copies the data); call again only for another table.
void prepare_table2(Table2& T, const float* X, int32_t NX, const float* Y, int32_t NY,
                    const float* Z);

// TSPLIN at the last knot of the second variable where that is the last column's value
// (top_is_last_column): true with ZI set, or false where TSPLIN decides (the table or
// YI otherwise, XI outside the knots or not a number, a value of zero).  The same bits.
bool table2_at_top(const Table2& T, float XI, float YI, float& ZI);

// TSPLIN on a table made ready by prepare_table2.
void TSPLIN(Table2& T, float XI, float YI, float& ZI, int32_t& IERR, std::ostream& console);

// True when TSPLIN on T at (XI, YI) finds the table fitted and the point inside its ranges
// (a NaN is not): then it succeeds and writes nothing.
bool table2_fits(const Table2& T, float XI, float YI);
// ZI(k) = what TSPLIN on T gives at (XI(k), YI(k)), k < N, for points where table2_fits
// holds, several points side by side.
void table2_values(const Table2& T, const float* XI, const float* YI, float* ZI, std::size_t N);

}  // namespace albedra
