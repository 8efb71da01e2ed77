// One-dimensional cubic spline: fit (SPLIFT) and evaluation (SPLINT).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "numeric/spline.h"

namespace albedra {
namespace {

// Fits cubic splines with SPLIFT and evaluates them with SPLINT, checking values, derivatives,
// return codes and console text. A Fit runs SPLIFT as it is constructed and keeps the knots, the
// second derivatives and the work array, which its at methods and the direct SPLINT calls then
// use. The expected numbers come from splines solved by hand, from a line and a cubic that the fit
// must reproduce, and from an independent implementation. The last test holds spline_value_at to
// the bits and the code that SPLINT gives.
const char* const FEW = "  SPLIFT-THERE WERE LESS THAN 4 DATA VALUES.\n";
const char* const ORDER = "  SPLIFT-THE ABSCISSAS WERE NOT STRICTLY INCREASING.\n";

// Owns the arrays of one fit. The outputs start at 99 and IERR at -1, so a test can tell whether
// SPLIFT has written to them. The work array holds three values per knot.
struct Fit {
  // The order of declaration matters: YP, YPP and W take their sizes from X, which must already
  // have received the abscissas.
  std::vector<float> X, Y, YP, YPP, W;
  int32_t IERR = -1;
  std::ostringstream con;
  // The four numbers set the end conditions: the second derivative at the first knot is C1 times
  // that at the second plus D1, and at the last knot CN times that at the one before plus DN. All
  // zero gives the natural spline.
  Fit(std::vector<float> x, std::vector<float> y, float C1 = 0, float D1 = 0, float CN = 0,
      float DN = 0)
      : X(std::move(x)), Y(std::move(y)), YP(X.size(), 99.0f), YPP(X.size(), 99.0f),
        W(3 * X.size(), 99.0f) {
    // The 0 after IERR asks for a fresh factorization, which is left in W. A later call can pass 1
    // there to use it again.
    SPLIFT(X.data(), Y.data(), YP.data(), YPP.data(), int32_t(X.size()), W.data(), IERR, 0, C1,
           D1, CN, DN, con);
  }
  // Value, first and second derivative at one abscissa; code in ier.
  void at(float x, float& y, float& yp, float& ypp, int32_t& ier) {
    // The single abscissa and its results are passed as arrays of length one. SPLINT works from
    // the second derivatives in YPP and does not take the slopes in YP.
    SPLINT(X.data(), Y.data(), YPP.data(), int32_t(X.size()), &x, &y, &yp, &ypp, 1, ier, con);
  }
  // Drops the code, so a caller cannot tell an extrapolated value from one between the knots.
  float at(float x) {
    float y, yp, ypp;
    int32_t ier;
    at(x, y, yp, ypp, ier);
    return y;
  }
};

// y = 0, 1, 0, 1 on 0..3: the natural end conditions give M = 0, -4, 4, 0 (solved by hand
// from 4 M2 + M3 = -12, M2 + 4 M3 = 12).
TEST(Splift, FourPointsFitTheNaturalSpline) {
  Fit f({0, 1, 2, 3}, {0, 1, 0, 1});
  EXPECT_EQ(f.IERR, 1);
  EXPECT_EQ(f.con.str(), "");
  EXPECT_EQ(f.YPP, (std::vector<float>{0, -4, 4, 0}));
  // The slope at the first knot is the chord's slope less a sixth of 2 M1 + M2: 1 - (0 - 4)/6 =
  // 5/3.
  EXPECT_FLOAT_EQ(f.YP[0], 5.0f / 3.0f);
  EXPECT_FLOAT_EQ(f.YP[1], -1.0f / 3.0f);
  EXPECT_FLOAT_EQ(f.YP[2], -1.0f / 3.0f);
  EXPECT_FLOAT_EQ(f.YP[3], 5.0f / 3.0f);
}

TEST(Splint, FourPointSplineInsideAndOutside) {
  Fit f({0, 1, 2, 3}, {0, 1, 0, 1});
  // On [0,1] the spline is x + 2/3 (x - x^3); on [2,3] it mirrors that piece.
  struct Case {
    // At 0.5 the first piece gives 0.5 + 2/3 (0.5 - 0.125) = 0.75. The end knot 3 still counts as
    // inside and gives code 1.
    float x, y, yp, ypp;
    int32_t ier;
  } cases[] = {
      {0.5f, 0.75f, 7.0f / 6.0f, -2.0f, 1},
      {1.5f, 0.5f, -4.0f / 3.0f, 0.0f, 1},
      {3.0f, 1.0f, 5.0f / 3.0f, 0.0f, 1},
      {-1.0f, -1.0f, -1.0f / 3.0f, 4.0f, 2},  // first piece continued
      {4.0f, 2.0f, -1.0f / 3.0f, -4.0f, 2},   // last piece continued
  };
  for (const Case& c : cases) {
    float y, yp, ypp;
    int32_t ier;
    f.at(c.x, y, yp, ypp, ier);
    EXPECT_EQ(ier, c.ier) << c.x;
    EXPECT_FLOAT_EQ(y, c.y) << c.x;
    EXPECT_FLOAT_EQ(yp, c.yp) << c.x;
    // Two rows expect a zero second derivative, where a relative comparison would leave almost no
    // room for rounding, so the tolerance is absolute.
    EXPECT_NEAR(ypp, c.ypp, 1e-6) << c.x;
  }
}

TEST(Splift, ThreePointsAreRefusedWithoutOutput) {
  Fit f({0, 1, 2}, {0, 1, 4});
  EXPECT_EQ(f.IERR, 2);
  EXPECT_EQ(f.con.str(), FEW);
  EXPECT_EQ(f.YP, std::vector<float>(3, 99.0f));
  EXPECT_EQ(f.YPP, std::vector<float>(3, 99.0f));
  EXPECT_EQ(f.W, std::vector<float>(9, 99.0f));
}

TEST(Splift, AbscissasNotIncreasingAreRefusedBeforeAnyOutput) {
  // Equal neighbours at the start, in the middle and at the end, then a step backwards, so that a
  // check that misses the first or the last pair would show.
  const std::vector<std::vector<float>> xs = {
      {1, 1, 2, 3, 4}, {0, 1, 2, 2, 4}, {0, 1, 2, 3, 3}, {0, 2, 1, 3, 4}};
  for (const auto& x : xs) {
    Fit f(x, {1, 2, 3, 4, 5});
    EXPECT_EQ(f.IERR, 3);
    EXPECT_EQ(f.con.str(), ORDER);
    EXPECT_EQ(f.YP, std::vector<float>(5, 99.0f));
    EXPECT_EQ(f.YPP, std::vector<float>(5, 99.0f));
    EXPECT_EQ(f.W, std::vector<float>(15, 99.0f));
  }
}

TEST(Splift, NaturalEndsAreExactlyZeroAndKnotsAreReproduced) {
  Fit f({0, 1, 2.5f, 3, 5, 6.25f}, {1, 3, -2, 0.5f, 4, -1});
  ASSERT_EQ(f.IERR, 1);
  EXPECT_EQ(f.YPP.front(), 0.0f);
  EXPECT_EQ(f.YPP.back(), 0.0f);
  // Exact equality: at a knot the evaluation must give back the stored ordinate with no rounding
  // error, the last knot included.
  for (size_t i = 0; i < f.X.size(); ++i) EXPECT_EQ(f.at(f.X[i]), f.Y[i]) << i;
}

TEST(Splift, StraightLineIsReproducedAlsoOutside) {
  Fit f({0, 1, 3, 4, 7}, {1, 3, 7, 9, 15});  // y = 2x + 1
  ASSERT_EQ(f.IERR, 1);
  // The slope never changes along a line, so the second derivatives come out as exact zeros and
  // the end pieces continue the line: 2 (-2) + 1 = -3.
  EXPECT_EQ(f.YPP, std::vector<float>(5, 0.0f));
  EXPECT_EQ(f.YP, std::vector<float>(5, 2.0f));
  struct Case {
    float x, y;
    int32_t ier;
  } cases[] = {{2.5f, 6, 1}, {0.25f, 1.5f, 1}, {-2, -3, 2}, {10, 21, 2}};
  for (const Case& c : cases) {
    float y, yp, ypp;
    int32_t ier;
    f.at(c.x, y, yp, ypp, ier);
    EXPECT_EQ(ier, c.ier);
    EXPECT_FLOAT_EQ(y, c.y);
    EXPECT_FLOAT_EQ(yp, 2.0f);
    EXPECT_EQ(ypp, 0.0f);
  }
}

// y = x^3 on 1..5 has y'' = 6x: y''(1) = 0.5 y''(2) and y''(5) = y''(4) + 6.
TEST(Splift, CubicWithMatchingEndConditionsIsReproduced) {
  // The second derivatives of the cubic are 6, 12, 18, 24 and 30. They meet both conditions, 6 =
  // 0.5 * 12 and 30 = 24 + 6, so the fitted spline is the cubic itself, also at 0 and 6 outside
  // the knots.
  Fit f({1, 2, 3, 4, 5}, {1, 8, 27, 64, 125}, 0.5f, 0.0f, 1.0f, 6.0f);
  ASSERT_EQ(f.IERR, 1);
  const float ypp[] = {6, 12, 18, 24, 30}, yp[] = {3, 12, 27, 48, 75};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(f.YPP[i], ypp[i], 2e-5) << i;
    EXPECT_NEAR(f.YP[i], yp[i], 2e-5) << i;
  }
  struct Case {
    float x, y, yp, ypp;
  } cases[] = {{2.5f, 15.625f, 18.75f, 15}, {4.2f, 74.088f, 52.92f, 25.2f},
               {0.0f, 0, 0, 0}, {6.0f, 216, 108, 36}};
  for (const Case& c : cases) {
    float y, yp, ypp;
    int32_t ier;
    f.at(c.x, y, yp, ypp, ier);
    // The tolerance grows with the expected value but not below 1e-5: about 0.002 for 216, and
    // 1e-5 where zero is expected.
    EXPECT_NEAR(y, c.y, 1e-5 * std::max(1.0f, std::fabs(c.y))) << c.x;
    EXPECT_NEAR(yp, c.yp, 1e-5 * std::max(1.0f, std::fabs(c.yp))) << c.x;
    EXPECT_NEAR(ypp, c.ypp, 1e-5 * std::max(1.0f, std::fabs(c.ypp))) << c.x;
  }
}

TEST(Splift, ReusedFactorsGiveTheFreshFit) {
  Fit a({0, 1, 2.5f, 3, 5, 6.25f}, {1, 3, -2, 0.5f, 4, -1});
  Fit b({0, 1, 2.5f, 3, 5, 6.25f}, {2, -1, 0.5f, 7, 3, 3});
  ASSERT_EQ(a.IERR, 1);
  std::vector<float> YP(6), YPP(6);
  int32_t ier = 0;
  // The factors in a.W depend on the abscissas and not on the ordinates. Since a and b share their
  // abscissas, b's ordinates solved with a's factors must equal b's own fit exactly.
  SPLIFT(a.X.data(), b.Y.data(), YP.data(), YPP.data(), 6, a.W.data(), ier, 1, 0, 0, 0, 0, a.con);
  EXPECT_EQ(ier, 1);
  EXPECT_EQ(YPP, b.YPP);
  EXPECT_EQ(YP, b.YP);
  // Reuse never skips the count check.
  SPLIFT(a.X.data(), b.Y.data(), YP.data(), YPP.data(), 3, a.W.data(), ier, 1, 0, 0, 0, 0, a.con);
  EXPECT_EQ(ier, 2);
  // The message stands alone on the stream, so neither the first fit nor the reuse wrote anything.
  EXPECT_EQ(a.con.str(), FEW);
}

// Reference: /usr/bin/python3 with Debian's python3-scipy,
// scipy.interpolate.CubicSpline(x, y, bc_type='natural') on the float32 knots, value and
// first derivative at float32 abscissas.
TEST(Splint, AgreesWithAnIndependentNaturalSpline) {
  struct Table {
    std::vector<float> x, y;
    std::vector<std::vector<double>> ref;  // abscissa, value, derivative
  } tables[] = {
      {{-22, -4, 14, 32, 50, 68, 86, 104, 122},
       {0.0003473f, 0.0003393f, 0.0003313f, 0.0003232f, 0.0003152f, 0.0003071f, 0.0002991f,
        0.0002911f, 0.000283f},
       {{-20.0, 0.000346410037, -4.44966124e-07},
        {0.0, 0.000337527457, -4.43040479e-07},
        {25.5, 0.000326119754, -4.50742399e-07},
        {59.0, 0.000311153235, -4.51155453e-07},
        {77.7, 0.000302776613, -4.43670902e-07},
        {100.0, 0.000292885906, -4.45694314e-07},
        {121.0, 0.000283451341, -4.5133113e-07}}},
      {{0, 1, 2.5f, 3, 5, 6.25f},
       {1, 3, -2, 0.5f, 4, -1},
       {{0.3, 2.12806628, 3.4120452},
        {0.9, 3.13076678, -0.766060985},
        {1.7, -0.0478179863, -5.26279373},
        {2.6, -1.67619325, 3.96332539},
        {2.99, 0.442021466, 5.81646077},
        {4.0, 4.2701218, 1.75584924},
        {5.5, 2.4075339, -3.93207768},
        {6.2, -0.75761555, -4.84495359}}},
      {{0, 2, 4, 6, 8, 10, 12, 13.4f},
       {1, 1, 0.99f, 0.97f, 0.95f, 0.9f, 0.85f, 0.8f},
       {{1.0, 1.00067426, 0.000224752852},
        {3.0, 0.996727226, -0.00487376068},
        {5.5, 0.974664028, -0.0100992645},
        {9.0, 0.92691157, -0.0266904791},
        {11.0, 0.87624822, -0.0235306256},
        {13.0, 0.815255365, -0.0377074668}}},
  };
  for (Table& t : tables) {
    Fit f(t.x, t.y);
    ASSERT_EQ(f.IERR, 1);
    double scale = 0;
    // The tolerances follow the largest ordinate. In the first table that is 0.0003473, which
    // allows an error of about 7e-10 in the value.
    for (float v : t.y) scale = std::max(scale, std::fabs(double(v)));
    for (const auto& r : t.ref) {
      float y, yp, ypp;
      int32_t ier;
      f.at(float(r[0]), y, yp, ypp, ier);
      EXPECT_EQ(ier, 1);
      EXPECT_NEAR(y, r[1], 2e-6 * scale) << r[0];
      // The second term keeps some room where the slope is close to zero, as at 1.0 in the last
      // table.
      EXPECT_NEAR(yp, r[2], 1e-5 * std::fabs(r[2]) + 2e-6 * scale) << r[0];
    }
  }
}

TEST(Splint, SeveralAbscissasInAnyOrderEqualOneAtATime) {
  Fit f({0, 1, 2.5f, 3, 5, 6.25f}, {1, 3, -2, 0.5f, 4, -1});
  // The interval found for one abscissa must not affect the result for the next, whichever way the
  // abscissas move. The end knots 0 and 6.25 are among them and still give code 1.
  const std::vector<std::vector<float>> batches = {
      {0.3f, 0.9f, 1.7f, 2.6f, 4.0f, 5.5f, 6.2f},                // increasing
      {6.25f, 5.5f, 4.0f, 2.99f, 2.5f, 1.0f, 0.0f},              // decreasing, knots
      {2.6f, 2.6f, 0.3f, 0.3f, 5.5f, 1.0f, 2.5f, 3.0f, 6.25f},  // repeated, jumping
  };
  for (const auto& xi : batches) {
    const int32_t n = int32_t(xi.size());
    std::vector<float> y(n), yp(n), ypp(n);
    int32_t ier = 0;
    SPLINT(f.X.data(), f.Y.data(), f.YPP.data(), 6, xi.data(), y.data(), yp.data(), ypp.data(),
           n, ier, f.con);
    EXPECT_EQ(ier, 1);
    for (int32_t k = 0; k < n; ++k) {
      float y1, yp1, ypp1;
      int32_t ier1;
      f.at(xi[k], y1, yp1, ypp1, ier1);
      EXPECT_FLOAT_EQ(y[k], y1) << xi[k];
      EXPECT_FLOAT_EQ(yp[k], yp1) << xi[k];
      EXPECT_NEAR(ypp[k], ypp1, 1e-5) << xi[k];
    }
  }
  // One abscissa outside makes the whole call report extrapolation.
  const float xi[] = {-0.5f, 2.0f, 4.0f};
  float y[3], yp[3], ypp[3];
  int32_t ier = 0;
  SPLINT(f.X.data(), f.Y.data(), f.YPP.data(), 6, xi, y, yp, ypp, 3, ier, f.con);
  EXPECT_EQ(ier, 2);
  // The code speaks for the whole call, but the points inside keep their ordinary values.
  EXPECT_FLOAT_EQ(y[1], f.at(2.0f));
  EXPECT_FLOAT_EQ(y[2], f.at(4.0f));
  // Here the outside point comes last, after one that lies inside.
  const float xj[] = {2.0f, 7.0f};
  SPLINT(f.X.data(), f.Y.data(), f.YPP.data(), 6, xj, y, yp, ypp, 2, ier, f.con);
  EXPECT_EQ(ier, 2);
  EXPECT_EQ(f.con.str(), "");
}

TEST(Splint, NoAbscissaWritesTwoLinesAndTouchesNothing) {
  Fit f({0, 1, 2, 3}, {0, 1, 0, 1});
  float xi = 1.5f, y = 7, yp = 7, ypp = 7;
  int32_t ier = 0;
  // The pointers are valid and only the count is zero, so the sevens must survive.
  SPLINT(f.X.data(), f.Y.data(), f.YPP.data(), 4, &xi, &y, &yp, &ypp, 0, ier, f.con);
  EXPECT_EQ(ier, 3);
  EXPECT_EQ(y, 7.0f);
  EXPECT_EQ(yp, 7.0f);
  EXPECT_EQ(ypp, 7.0f);
  EXPECT_EQ(f.con.str(),
            "  SPLINT-THE REQUESTED NUMBER OF INTERPOLATIONS WAS\n  NOT POSITIVE.\n");
}

// An abscissa that is not a number lies outside the knots: the search ends, code 2.
TEST(Splint, NotANumberLiesOutsideTheKnots) {
  Fit f({0, 1, 2, 3}, {0, 1, 0, 1});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float y, yp, ypp;
  int32_t ier = 0;
  // Comparisons with NaN are false, so a search that waits for one to become true would not end by
  // itself.
  f.at(nan, y, yp, ypp, ier);
  EXPECT_EQ(ier, 2);
  EXPECT_TRUE(std::isnan(y));
  // A point after it is located afresh.
  const float xi[] = {nan, 2.5f, nan, 0.5f};
  float ys[4], yps[4], ypps[4];
  SPLINT(f.X.data(), f.Y.data(), f.YPP.data(), 4, xi, ys, yps, ypps, 4, ier, f.con);
  EXPECT_EQ(ier, 2);
  EXPECT_FLOAT_EQ(ys[1], f.at(2.5f));
  EXPECT_FLOAT_EQ(ys[3], 0.75f);
}

// The value alone is SPLINT's value and code, bit for bit: knots, between them, the ends,
// outside, infinities and NaN, on the default piping loss curve and a wavy one.
TEST(SplineValueAt, SameBitsAndCodeAsSplint) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Fit curves[] = {
      Fit({-20, 0, 20, 40, 60, 80, 100, 120, 140},
          {0.01f, 0.009f, 0.0085f, 0.008f, 0.0075f, 0.007f, 0.0065f, 0.006f, 0.0055f}),
      Fit({0, 1, 2.5f, 3, 5, 6.25f}, {1, 3, -2, 0.5f, 4, -1}),
  };
  for (Fit& f : curves) {
    // Values far outside can overflow to infinity or turn into NaN, and both functions must then
    // do so alike.
    std::vector<float> xs = {nan, -inf, inf, -1e30f, 1e30f, -0.0f};
    for (float x : f.X) {
      xs.push_back(x);
      // The nearest floats on both sides of a knot are where the chosen interval changes, and at
      // the two end knots the code as well.
      xs.push_back(std::nextafter(x, -inf));
      xs.push_back(std::nextafter(x, inf));
    }
    const float lo = f.X.front(), hi = f.X.back();
    // Steps of a hundredth of the range, from a tenth of it below the first knot to a tenth above
    // the last: -36 to 156 for the first curve.
    for (int k = -10; k <= 110; ++k) xs.push_back(lo + (hi - lo) * float(k) / 100.0f);
    for (float x : xs) {
      float y, yp, ypp;
      int32_t ier = 0, ier1 = 0;
      f.at(x, y, yp, ypp, ier);
      const float v = spline_value_at(f.X.data(), f.Y.data(), f.YPP.data(), int32_t(f.X.size()),
                                      x, ier1);
      EXPECT_EQ(ier1, ier) << x;
      // Comparing bytes lets equal NaNs match, which == would not, and tells 0 from -0.
      EXPECT_EQ(std::memcmp(&v, &y, sizeof v), 0) << x << ": " << v << " vs " << y;
    }
    EXPECT_EQ(f.con.str(), "");
  }
}

}  // namespace
}  // namespace albedra
