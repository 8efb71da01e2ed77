#include "numeric/spline.h"

#include <bit>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/format.h"
#include "numeric/real.h"

namespace albedra {

namespace {

// 1-based views of the caller's arrays.
struct V1 {
  float* p;
  float& operator()(int32_t i) const { return p[i - 1]; }
};
struct C1v {
  const float* p;
  float operator()(int32_t i) const { return p[i - 1]; }
};
// The work matrix W(N,3), column-major.
struct W3 {
  float* p;
  int32_t n;
  float& operator()(int32_t i, int32_t j) const { return p[(j - 1) * n + (i - 1)]; }
};

// Interval of the spline that holds XX, searched between knots IL and IR.  A comparison
// that fails both ways ends the search, so it always stops.
int32_t bisect(const C1v& X, float XX, int32_t IL, int32_t IR) {
  for (;;) {
    // knots count from 1: halving by a shift
    const int32_t I = static_cast<int32_t>((static_cast<uint32_t>(IL) + static_cast<uint32_t>(IR)) >> 1);
    if (I == IL) return I;
    if (XX < X(I)) {
      IR = I;
    } else if (XX > X(I)) {
      IL = I;
    } else {
      return I;
    }
  }
}

// The value of a fitted spline at XX on interval I, with ordinates y0, y1 and second
// derivatives ypp0, ypp1 at its knots I and I + 1: the same arithmetic as SPLINT's value.
float spline_value(const C1v& X, int32_t I, float XX, float y0, float y1, float ypp0, float ypp1) {
  const float H = R(D(X(I + 1)) - X(I));
  const float XR = R((D(X(I + 1)) - XX) / H);
  const float XL = R((D(XX) - X(I)) / H);
  const double xr = XR, xl = XL, h = H;
  return R(xr * y0 + xl * y1 - h * h * ((xr - xr * xr * xr) * ypp0 + (xl - xl * xl * xl) * ypp1) / 6.0_r);
}

float spline_value(const C1v& X, const C1v& Y, const C1v& YPP, int32_t I, float XX) {
  return spline_value(X, I, XX, Y(I), Y(I + 1), YPP(I), YPP(I + 1));
}

// Interval of XX as SPLINT chooses it (outside the knots: the end intervals).
int32_t spline_interval(const C1v& X, int32_t N, float XX, bool& outside) {
  outside = false;
  if (XX < X(1) || std::isnan(XX)) {
    outside = true;
    return 1;
  }
  if (XX > X(N)) {
    outside = true;
    return N - 1;
  }
  return bisect(X, XX, 1, N);
}

// Forward and back substitution with the LU factors in W: the right-hand side in YPP
// becomes the second derivatives.  (Count: int32_t, or a constant the compiler unrolls.)
template <class Count>
void substitute(const V1& YPP, Count N, const W3& W) {
  YPP(1) = R(D(YPP(1)) / W(1, 1));
  for (int32_t I = 2; I <= N; ++I) {
    YPP(I) = R((D(YPP(I)) - D(W(I, 2)) * YPP(I - 1)) / W(I, 1));
  }
  for (int32_t J = 1; J <= N - 1; ++J) {
    const int32_t I = N - J;
    YPP(I) = R(D(YPP(I)) - D(W(I, 3)) * YPP(I + 1));
  }
}

// The second derivatives of SPLIFT with IREUSE = 1 (the factors W already made), without
// the first derivatives: the same operations in the same order, so the same values.
template <class Count>
void solve_ypp(const C1v& X, const C1v& Y, const V1& YPP, Count N, const W3& W) {
  YPP(1) = 0.0f;  // R(4 * D1) with D1 = 0
  float DOLD = R((D(Y(2)) - Y(1)) / W(2, 2));
  float DNEW = 0.0f;
  for (int32_t I = 2; I <= N - 2; ++I) {
    DNEW = R((D(Y(I + 1)) - Y(I)) / W(I + 1, 2));
    YPP(I) = R(6.0_r * (D(DNEW) - DOLD));
    DOLD = DNEW;
  }
  DNEW = R((D(Y(N)) - Y(N - 1)) / (D(X(N)) - X(N - 1)));
  YPP(N - 1) = R(6.0_r * (D(DNEW) - DOLD));
  YPP(N) = 0.0f;  // R(4 * DN) with DN = 0
  substitute(YPP, N, W);
}

// What spline_value computes from the knots and the abscissa alone, for many ordinates on
// the same knots and interval.
struct Weights {
  double xr, xl, hh, a, b;
  Weights(const C1v& X, int32_t I, float XX) {
    const float H = R(D(X(I + 1)) - X(I));
    const float XR = R((D(X(I + 1)) - XX) / H);
    const float XL = R((D(XX) - X(I)) / H);
    xr = XR;
    xl = XL;
    const double h = H;
    hh = h * h;
    a = xr - xr * xr * xr;
    b = xl - xl * xl * xl;
  }
  // spline_value(X, Y, YPP, I, XX)
  float value(const C1v& Y, const C1v& YPP, int32_t I) const {
    return R(xr * Y(I) + xl * Y(I + 1) - hh * (a * YPP(I) + b * YPP(I + 1)) / 6.0_r);
  }
};

// The larger of g and v; a v that is not a number makes it not a number for good.
double grow(double g, double v) {
  if (std::isnan(g)) return g;
  return (std::isnan(v) || v > g) ? v : g;
}

// Whether the value at the last knot YHI of the second variable is the last column's value
// for every first-variable point inside the table.  There spline_value has the weights XR = 0
// and XL = 1 (checked here with its own arithmetic), so that it adds 0 * U(NY-1), U(NY) and
// a multiple of 0 * UPP: the result is U(NY) whenever U(NY) is not zero and U and UPP are
// finite.  Finite they are when the bounds below stay far from overflow: |U| by the table
// values and the columns' second derivatives; |UPP| by the same recurrences as solve_ypp
// and substitute on absolute values (every divisor is the same stored factor), both doubled,
// far more than the roundings of at most a few dozen operations can add.
bool top_is_last_column(const Table2& T) {
  const int32_t NX = T.NX, NY = T.NY;
  const C1v Y{T.Y};
  bool outside = false;
  const int32_t I = spline_interval(Y, NY, T.YHI, outside);
  if (outside || I != NY - 1) return false;
  const float H = R(D(Y(I + 1)) - Y(I));
  const float XR = R((D(Y(I + 1)) - T.YHI) / H);
  const float XL = R((D(T.YHI) - Y(I)) / H);
  if (!(XR == 0.0f && !std::signbit(XR) && XL == 1.0f)) return false;

  double zmax = 0.0, cmax = 0.0, hmax = 0.0;
  for (int32_t K = 0; K < NX * NY; ++K) {
    zmax = grow(zmax, std::fabs(D(T.Z[K])));
    cmax = grow(cmax, std::fabs(D(T.COLYPP[K])));
  }
  for (int32_t K = 1; K < NX; ++K) hmax = grow(hmax, std::fabs(D(T.X[K]) - T.X[K - 1]));
  const double umax = 2.0 * (2.0 * zmax + hmax * hmax * cmax);

  // |UPP| for |U| <= 1
  const float* W = T.W2;
  auto w = [&](int32_t i, int32_t j) { return std::fabs(D(W[(j - 1) * NY + (i - 1)])); };
  double r[Table2::MAXN] = {};
  double g = 0.0;
  double dold = 2.0 / w(2, 2);
  g = grow(g, dold);
  for (int32_t K = 2; K <= NY - 2; ++K) {
    const double dnew = 2.0 / w(K + 1, 2);
    r[K - 1] = 6.0 * (dnew + dold);
    g = grow(grow(g, dnew), r[K - 1]);
    dold = dnew;
  }
  const double dlast = 2.0 / std::fabs(D(Y(NY)) - Y(NY - 1));
  r[NY - 2] = 6.0 * (dlast + dold);
  g = grow(grow(g, dlast), r[NY - 2]);
  r[0] = r[0] / w(1, 1);
  for (int32_t K = 2; K <= NY; ++K) {
    r[K - 1] = (r[K - 1] + w(K, 2) * r[K - 2]) / w(K, 1);
    g = grow(g, r[K - 1]);
  }
  for (int32_t K = NY - 1; K >= 1; --K) {
    r[K - 1] = r[K - 1] + w(K, 3) * r[K];
    g = grow(g, r[K - 1]);
  }
  const double bound = umax * 2.0 * g;
  return bound < 1.0e30 && umax < 1.0e30;
}

}  // namespace

void SPLIFT(const float* Xp, const float* Yp, float* YPp, float* YPPp, int32_t N, float* Wp,
            int32_t& IERR, int32_t IREUSE, float C1, float D1, float CN, float DN,
            std::ostream& console) {
  const C1v X{Xp}, Y{Yp};
  const V1 YP{YPp}, YPP{YPPp};
  const W3 W{Wp, N};

  if (N < 4) {
    IERR = 2;
    LIST(console, " SPLIFT-THERE WERE LESS THAN 4 DATA VALUES.");
    return;
  }
  if (IREUSE <= 0) {
    for (int32_t I = 2; I <= N; ++I) {
      if (D(X(I)) - X(I - 1) <= 0.0) {
        IERR = 3;
        LIST(console, " SPLIFT-THE ABSCISSAS WERE NOT STRICTLY INCREASING.");
        return;
      }
    }
    // Tridiagonal matrix: diagonal, sub-diagonal, super-diagonal.
    W(1, 3) = R(D(X(2)) - X(1));
    for (int32_t I = 2; I <= N - 1; ++I) {
      W(I, 2) = W(I - 1, 3);
      W(I, 3) = R(D(X(I + 1)) - X(I));
      W(I, 1) = R(2.0_r * (D(W(I, 2)) + W(I, 3)));
    }
    W(1, 1) = 4.0f;
    W(1, 3) = R(-4.0_r * C1);
    W(N, 1) = 4.0f;
    W(N, 2) = R(-4.0_r * CN);
    // LU factors without pivoting.
    for (int32_t I = 2; I <= N; ++I) {
      W(I - 1, 3) = R(D(W(I - 1, 3)) / W(I - 1, 1));
      W(I, 1) = R(D(W(I, 1)) - D(W(I, 2)) * W(I - 1, 3));
    }
  }

  // Right-hand side in YPP; the interval slopes are parked in YP.
  YPP(1) = R(4.0_r * D1);
  float DOLD = R((D(Y(2)) - Y(1)) / W(2, 2));
  float DNEW = 0.0f;
  for (int32_t I = 2; I <= N - 2; ++I) {
    DNEW = R((D(Y(I + 1)) - Y(I)) / W(I + 1, 2));
    YPP(I) = R(6.0_r * (D(DNEW) - DOLD));
    YP(I) = DOLD;
    DOLD = DNEW;
  }
  // The last width comes from X: W(N,2) holds the end condition.
  DNEW = R((D(Y(N)) - Y(N - 1)) / (D(X(N)) - X(N - 1)));
  YPP(N - 1) = R(6.0_r * (D(DNEW) - DOLD));
  YPP(N) = R(4.0_r * DN);
  YP(N - 1) = DOLD;
  YP(N) = DNEW;

  substitute(YPP, N, W);

  // First derivatives at the knots.
  const double H1 = D(X(2)) - X(1);
  YP(1) = R((D(Y(2)) - Y(1)) / H1 - H1 * (2.0_r * YPP(1) + YPP(2)) / 6.0_r);
  for (int32_t I = 2; I <= N - 1; ++I) {
    YP(I) = R(D(YP(I)) + D(W(I, 2)) * (D(YPP(I - 1)) + 2.0_r * YPP(I)) / 6.0_r);
  }
  YP(N) = R(D(YP(N)) + (D(X(N)) - X(N - 1)) * (D(YPP(N - 1)) + 2.0_r * YPP(N)) / 6.0_r);
  IERR = 1;
}

void SPLINT(const float* Xp, const float* Yp, const float* YPPp, int32_t N, const float* XIp,
            float* YIp, float* YPIp, float* YPPIp, int32_t NI, int32_t& IERR,
            std::ostream& console) {
  const C1v X{Xp}, Y{Yp}, YPP{YPPp}, XI{XIp};
  const V1 YI{YIp}, YPI{YPIp}, YPPI{YPPIp};

  if (NI <= 0) {
    LIST(console, " SPLINT-THE REQUESTED NUMBER OF INTERPOLATIONS WAS");
    LIST(console, " NOT POSITIVE.");
    IERR = 3;
    return;
  }
  IERR = 1;
  int32_t K = 1;
  float XX = XI(1);
  int32_t I = 1;
  // An abscissa that is not a number lies outside the knots, as one below the first.
  if (XX < X(1) || std::isnan(XX)) {
    IERR = 2;
    I = 1;
  } else if (XX > X(N)) {
    IERR = 2;
    I = N - 1;
  } else {
    I = bisect(X, XX, 1, N);
  }

  for (;;) {
    const float H = R(D(X(I + 1)) - X(I));
    const float XR = R((D(X(I + 1)) - XX) / H);
    const float XL = R((D(XX) - X(I)) / H);
    const double xr = XR, xl = XL, h = H;
    YI(K) = R(xr * Y(I) + xl * Y(I + 1) -
              h * h * ((xr - xr * xr * xr) * YPP(I) + (xl - xl * xl * xl) * YPP(I + 1)) / 6.0_r);
    YPI(K) = R((D(Y(I + 1)) - Y(I)) / h +
               h * ((1.0_r - 3.0_r * xr * xr) * YPP(I) - (1.0_r - 3.0_r * xl * xl) * YPP(I + 1)) /
                   6.0_r);
    YPPI(K) = R(xr * YPP(I) + xl * YPP(I + 1));

    if (K >= NI) return;
    K = K + 1;
    const float XPREV = XX;
    XX = XI(K);
    if (XX < X(1) || std::isnan(XX)) {
      IERR = 2;
      I = 1;
    } else if (XX > X(N)) {
      IERR = 2;
      I = N - 1;
    } else if (XX == XPREV) {
      // same interval
    } else if (XX > XPREV) {
      while (I < N - 1 && XX > X(I + 1)) I = I + 1;
    } else {
      // Below the previous abscissa (or after one that was not a number: search all).
      I = bisect(X, XX, 1, XX < XPREV ? I + 1 : N);
    }
  }
}

float spline_value_at(const float* Xp, const float* Yp, const float* YPPp, int32_t N, float XI,
                      int32_t& IERR) {
  const C1v X{Xp};
  bool outside = false;
  const int32_t I = spline_interval(X, N, XI, outside);
  IERR = outside ? 2 : 1;
  return spline_value(X, C1v{Yp}, C1v{YPPp}, I, XI);
}

void TSPLIN(const float* Xp, int32_t NX, const float* Yp, int32_t NY, const float* Z, float XI,
            float YI, float& ZI, int32_t& IERR, std::ostream& console) {
  constexpr int MAXN = 20;
  IERR = 0;
  if (NX >= 1 && (XI < Xp[0] || XI > Xp[NX - 1])) {
    IERR = 1;
    LIST(console, " X VALUE OUT OF RANGE");
    return;
  }
  if (NY >= 1 && (YI < Yp[0] || YI > Yp[NY - 1])) {
    IERR = 2;
    LIST(console, "Y VALUE OUT OF RANGE");
    return;
  }
  if (NX < 2 || NY < 2) {
    IERR = 3;
    LIST(console, "NUMBER OF X OR Y VALUES IS ONE OR LESS");
    return;
  }
  if (NX > MAXN || NY > MAXN) {
    IERR = 8;
    LIST(console, "ONE DIMENSION OF THE ARRAY OF VALUES EXCEEDS 20");
    return;
  }

  float COL[MAXN], CP[MAXN], CPP[MAXN], CW[3 * MAXN];
  float U[MAXN], UP[MAXN], UPP[MAXN], UW[3 * MAXN];
  float V = 0.0f, VP = 0.0f, VPP = 0.0f;
  int32_t IER = 0;
  for (int32_t J = 1; J <= NY; ++J) {
    for (int32_t I = 1; I <= NX; ++I) COL[I - 1] = Z[(J - 1) * NX + (I - 1)];
    SPLIFT(Xp, COL, CP, CPP, NX, CW, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, console);
    if (IER != 1) {
      IERR = 4;
      LIST(console, "ERROR IN LEVEL ONE SPLIFT");
      return;
    }
    SPLINT(Xp, COL, CPP, NX, &XI, &V, &VP, &VPP, 1, IER, console);
    if (IER != 1) {
      IERR = 5;
      LIST(console, "ERROR IN LEVEL ONE SPLINT");
      return;
    }
    U[J - 1] = V;
  }
  SPLIFT(Yp, U, UP, UPP, NY, UW, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, console);
  if (IER != 1) {
    IERR = 6;
    LIST(console, "ERROR IN LEVEL TWO SPLIFT");
    return;
  }
  SPLINT(Yp, U, UPP, NY, &YI, &V, &VP, &VPP, 1, IER, console);
  if (IER != 1) {
    IERR = 7;
    LIST(console, "ERROR IN LEVEL TWO SPLINT");
    return;
  }
  ZI = V;
  IERR = 0;
}

void prepare_table2(Table2& T, const float* X, int32_t NX, const float* Y, int32_t NY,
                    const float* Z) {
  constexpr int MAXN = Table2::MAXN;
  T = Table2{};
  T.ready = true;
  T.NX = NX;
  T.NY = NY;
  if (NX >= 1) {
    T.XLO = X[0];
    T.XHI = X[NX - 1];
  }
  if (NY >= 1) {
    T.YLO = Y[0];
    T.YHI = Y[NY - 1];
  }
  if (NX < 2 || NY < 2) {
    T.fitcode = 3;
    return;
  }
  if (NX > MAXN || NY > MAXN) {
    T.fitcode = 8;
    return;
  }
  for (int32_t I = 0; I < NX; ++I) T.X[I] = X[I];
  for (int32_t J = 0; J < NY; ++J) T.Y[J] = Y[J];
  for (int32_t K = 0; K < NX * NY; ++K) T.Z[K] = Z[K];

  // The fit messages are not written here: a lookup replays the failing fit in its place.
  struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
  } nullbuf;
  std::ostream quiet(&nullbuf);

  float CP[MAXN], CW[3 * MAXN];
  int32_t IER = 0;
  for (int32_t J = 1; J <= NY; ++J) {
    SPLIFT(T.X, &T.Z[(J - 1) * NX], CP, &T.COLYPP[(J - 1) * NX], NX, CW, IER, 0, 0.0f, 0.0f,
           0.0f, 0.0f, quiet);
    if (IER != 1) {
      T.fitcode = 4;
      return;
    }
  }
  for (int32_t I = 0; I < NX; ++I) {
    for (int32_t J = 0; J < NY; ++J) {
      T.ZROW[I * NY + J] = T.Z[J * NX + I];
      T.COLYPPROW[I * NY + J] = T.COLYPP[J * NX + I];
    }
  }
  // The factors along the second variable depend on Y only: fit once with any ordinates.
  float U[MAXN]{}, UP[MAXN], UPP[MAXN];
  SPLIFT(T.Y, U, UP, UPP, NY, T.W2, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, quiet);
  if (IER != 1) {
    T.fitcode = 6;
    return;
  }
  T.top_is_last_column = top_is_last_column(T);
}

bool table2_at_top(const Table2& T, float XI, float YI, float& ZI) {
  if (!T.top_is_last_column || std::bit_cast<uint32_t>(YI) != std::bit_cast<uint32_t>(T.YHI)) {
    return false;
  }
  bool outside = false;
  const C1v X{T.X};
  const int32_t IX = spline_interval(X, T.NX, XI, outside);
  if (outside) return false;
  const int32_t off = (T.NY - 1) * T.NX;
  const float top = spline_value(X, C1v{&T.Z[off]}, C1v{&T.COLYPP[off]}, IX, XI);
  if (top == 0.0f) return false;
  ZI = top;
  return true;
}

void TSPLIN(Table2& T, float XI, float YI, float& ZI, int32_t& IERR, std::ostream& console) {
  constexpr int MAXN = Table2::MAXN;
  const int32_t NX = T.NX, NY = T.NY;
  IERR = 0;
  if (NX >= 1 && (XI < T.XLO || XI > T.XHI)) {
    IERR = 1;
    LIST(console, " X VALUE OUT OF RANGE");
    return;
  }
  if (NY >= 1 && (YI < T.YLO || YI > T.YHI)) {
    IERR = 2;
    LIST(console, "Y VALUE OUT OF RANGE");
    return;
  }
  if (T.fitcode == 3) {
    IERR = 3;
    LIST(console, "NUMBER OF X OR Y VALUES IS ONE OR LESS");
    return;
  }
  if (T.fitcode == 8) {
    IERR = 8;
    LIST(console, "ONE DIMENSION OF THE ARRAY OF VALUES EXCEEDS 20");
    return;
  }

  float CP[MAXN], CW[3 * MAXN];
  int32_t IER = 0;
  if (T.fitcode == 4) {
    // The first column's fit fails as it did when the table was prepared: its message again.
    float CPP[MAXN];
    SPLIFT(T.X, T.Z, CP, CPP, NX, CW, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, console);
    IERR = 4;
    LIST(console, "ERROR IN LEVEL ONE SPLIFT");
    return;
  }

  if (table2_at_top(T, XI, YI, ZI)) return;

  float U[MAXN], UP[MAXN], UPP[MAXN];
  // Every column shares the knots X: one interval search serves all of them.
  bool outside = false;
  const int32_t IX = spline_interval(C1v{T.X}, NX, XI, outside);
  if (outside) {
    IERR = 5;
    LIST(console, "ERROR IN LEVEL ONE SPLINT");
    return;
  }
  const Weights wx(C1v{T.X}, IX, XI);
  for (int32_t J = 1; J <= NY; ++J) {
    const int32_t off = (J - 1) * NX;
    U[J - 1] = wx.value(C1v{&T.Z[off]}, C1v{&T.COLYPP[off]}, IX);
  }
  if (T.fitcode == 6) {
    float UW[3 * MAXN];
    SPLIFT(T.Y, U, UP, UPP, NY, UW, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, console);
    IERR = 6;
    LIST(console, "ERROR IN LEVEL TWO SPLIFT");
    return;
  }
  // Reuse the factors along the second variable (they are only read); only the second
  // derivatives are needed.
  if (NY == 4) {  // the usual EPGS table: the same solve unrolled
    solve_ypp(C1v{T.Y}, C1v{U}, V1{UPP}, std::integral_constant<int32_t, 4>{}, W3{T.W2, 4});
  } else {
    solve_ypp(C1v{T.Y}, C1v{U}, V1{UPP}, NY, W3{T.W2, NY});
  }
  const int32_t IY = spline_interval(C1v{T.Y}, NY, YI, outside);
  if (outside) {
    IERR = 7;
    LIST(console, "ERROR IN LEVEL TWO SPLINT");
    return;
  }
  ZI = spline_value(C1v{T.Y}, C1v{U}, C1v{UPP}, IY, YI);
  IERR = 0;
}

namespace {

// TSPLIN's lookup on a fitted table for L points side by side: each stage runs over the
// points before the next begins, so the points' chains of divisions overlap (and the
// stages that share the factors W run lane by lane in vector registers: the same IEEE
// operation in each lane).  Per point the operations and their order are those of TSPLIN:
// the same values.
// The interval spline_interval gives a value inside the strictly increasing knots X(1..N):
// the last knot below N at or below it.  Counted without branches: the search's own
// comparisons, which stop at a knot equal to the value, give the same.
int32_t interval_inside(const C1v& X, int32_t N, float XX) {
  int32_t I = 1;
  for (int32_t K = 2; K <= N - 1; ++K) I += X(K) <= XX ? 1 : 0;
  return I;
}

template <int L, int32_t KNOWN_NX = 0, int32_t KNOWN_NY = 0>
void table2_group(const Table2& T, const float* XI, const float* YI, float* ZI) {
  constexpr int MAXN = Table2::MAXN;
  // the usual sizes known to the compiler: the same loops, unrolled
  const int32_t NX = KNOWN_NX != 0 ? KNOWN_NX : T.NX, NY = KNOWN_NY != 0 ? KNOWN_NY : T.NY;
  const C1v X{T.X}, Y{T.Y};
  const W3 W{const_cast<float*>(T.W2), NY};
  float U[MAXN][L], UPP[MAXN][L];  // by knot, then point
  for (int l = 0; l < L; ++l) {
    const int32_t IX = interval_inside(X, NX, XI[l]);
    const Weights wx(X, IX, XI[l]);
#if defined(__SSE2__)
    // Weights::value for two columns at a time, one in each lane of packed doubles: the
    // same operations in the same order on each (the rows hold the columns side by side).
    const float* z0 = T.ZROW + (IX - 1) * NY;
    const float* p0 = T.COLYPPROW + (IX - 1) * NY;
    const __m128d xr = _mm_set1_pd(wx.xr), xl = _mm_set1_pd(wx.xl), hh = _mm_set1_pd(wx.hh);
    const __m128d a = _mm_set1_pd(wx.a), b = _mm_set1_pd(wx.b), six = _mm_set1_pd(6.0_r);
    const auto pair = [](const float* q) {
      return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q))));
    };
    for (int32_t J = 0; J < NY; J += 2) {
      const __m128d y0 = pair(z0 + J), y1 = pair(z0 + NY + J);
      const __m128d c0 = pair(p0 + J), c1 = pair(p0 + NY + J);
      const __m128d v = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(xr, y0), _mm_mul_pd(xl, y1)),
                                   _mm_div_pd(_mm_mul_pd(hh, _mm_add_pd(_mm_mul_pd(a, c0), _mm_mul_pd(b, c1))), six));
      const __m128 f = _mm_cvtpd_ps(v);
      U[J][l] = _mm_cvtss_f32(f);
      if (J + 1 < NY) U[J + 1][l] = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
    }
#else
    for (int32_t J = 1; J <= NY; ++J) {
      const int32_t off = (J - 1) * NX;
      U[J - 1][l] = wx.value(C1v{&T.Z[off]}, C1v{&T.COLYPP[off]}, IX);
    }
#endif
  }
  // solve_ypp and substitute, point by point within each step.
  float DOLD[L], DNEW[L];
  {
    const double w = W(2, 2);
    for (int l = 0; l < L; ++l) {
      UPP[0][l] = 0.0f;
      DOLD[l] = R((D(U[1][l]) - U[0][l]) / w);
    }
  }
  for (int32_t I = 2; I <= NY - 2; ++I) {
    const double w = W(I + 1, 2);
    for (int l = 0; l < L; ++l) {
      DNEW[l] = R((D(U[I][l]) - U[I - 1][l]) / w);
      UPP[I - 1][l] = R(6.0_r * (D(DNEW[l]) - DOLD[l]));
      DOLD[l] = DNEW[l];
    }
  }
  {
    const double h = D(Y(NY)) - Y(NY - 1), w = W(1, 1);
    for (int l = 0; l < L; ++l) {
      DNEW[l] = R((D(U[NY - 1][l]) - U[NY - 2][l]) / h);
      UPP[NY - 2][l] = R(6.0_r * (D(DNEW[l]) - DOLD[l]));
      UPP[NY - 1][l] = 0.0f;
      UPP[0][l] = R(D(UPP[0][l]) / w);
    }
  }
  for (int32_t I = 2; I <= NY; ++I) {
    const double w2 = W(I, 2), w1 = W(I, 1);
    for (int l = 0; l < L; ++l) UPP[I - 1][l] = R((D(UPP[I - 1][l]) - w2 * UPP[I - 2][l]) / w1);
  }
  for (int32_t J = 1; J <= NY - 1; ++J) {
    const int32_t I = NY - J;
    const double w3 = W(I, 3);
    for (int l = 0; l < L; ++l) UPP[I - 1][l] = R(D(UPP[I - 1][l]) - w3 * UPP[I][l]);
  }
  for (int l = 0; l < L; ++l) {
    const int32_t IY = interval_inside(Y, NY, YI[l]);
    ZI[l] = spline_value(Y, IY, YI[l], U[IY - 1][l], U[IY][l], UPP[IY - 1][l], UPP[IY][l]);
  }
}

}  // namespace

bool table2_fits(const Table2& T, float XI, float YI) {
  return T.ready && T.fitcode == 0 && XI >= T.XLO && XI <= T.XHI && YI >= T.YLO && YI <= T.YHI;
}

void table2_values(const Table2& T, const float* XI, const float* YI, float* ZI, std::size_t N) {
  constexpr std::size_t L = 4;
  std::size_t k = 0;
  if (T.NX == 7 && T.NY == 7) {  // the usual field table
    for (; k + L <= N; k += L) table2_group<L, 7, 7>(T, XI + k, YI + k, ZI + k);
  }
  for (; k + L <= N; k += L) table2_group<L>(T, XI + k, YI + k, ZI + k);
  for (; k < N; ++k) table2_group<1>(T, XI + k, YI + k, ZI + k);
}

}  // namespace albedra
