// Receiver loss over wind speed (XLR) and piping loss factor over dry bulb (XLP).
#include <gtest/gtest.h>

#include "albedra/errors.h"
#include "receiver/loss_curves.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

TEST(Xlr, FlatCurveGivesItsEndValueEverywhere) {
  Fixture f;
  // Equal end losses: the points between and the order of the speeds do not matter.
  f.S.inp.WXLR = {{5, 1, 1, 0, 8, 2, 3}};
  f.S.inp.PLXLR = {{20, 30, 25, 10, 40, 35, 20}};
  for (float w : {-5.0f, 0.0f, 3.5f, 7.0f, 100.0f}) EXPECT_EQ(XLR(f.S, f.io, w), 20.0f);
  EXPECT_EQ(f.con.str(), "");
  EXPECT_EQ(f.prt.str(), "");
}

TEST(Xlr, DefaultCurveIsFlat) {
  Fixture f;
  EXPECT_EQ(XLR(f.S, f.io, 3.5f), 27.4f);
  EXPECT_EQ(XLR(f.S, f.io, 15.0f), 27.4f);
}

TEST(Xlr, CurveIsClampedAtBothEndsAndFittedOnce) {
  Fixture f;
  f.S.inp.PLXLR = {{20, 21, 22, 23, 24, 25, 26}};  // 20 + W/2 on 0..12
  struct Case {
    float w, loss;
  } cases[] = {{-3, 20}, {0, 20}, {3.5f, 21.75f}, {5, 22.5f}, {12, 26}, {40, 26}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(XLR(f.S, f.io, c.w), c.loss) << c.w;
  // The fit of the first call stays for the run.
  f.S.inp.PLXLR = {{0, 0, 0, 0, 0, 0, 1}};
  EXPECT_FLOAT_EQ(XLR(f.S, f.io, 5), 22.5f);
}

TEST(Xlr, FitFailureStopsTheRunWithItsRecord) {
  Fixture f;
  f.S.inp.NXLR = 3;
  f.S.inp.PLXLR = {{20, 21, 22, 0, 0, 0, 0}};
  EXPECT_THROW(XLR(f.S, f.io, 3.5f), RunTerminated);
  EXPECT_EQ(f.con.str(), "  SPLIFT-THERE WERE LESS THAN 4 DATA VALUES.\n");
  EXPECT_EQ(f.prt.str(), "\n\n\n SPLIFT ERROR  2     W    3.50     TIM  0     DAY    0\n");
}

TEST(Xlp, KnotsGiveTheTableAndEndsAreClamped) {
  Fixture f;
  const Inputs& in = f.S.inp;
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(XLP(f.S, f.io, in.TXLP[i], 2, 1), in.YXLP[i]) << i;
  EXPECT_EQ(XLP(f.S, f.io, -40.0f, 2, 1), 0.0003473f);
  EXPECT_EQ(XLP(f.S, f.io, 150.0f, 2, 1), 0.000283f);
  // Reference: scipy CubicSpline(TXLP, YXLP, bc_type='natural') at 25.5 and 100.
  EXPECT_NEAR(XLP(f.S, f.io, 25.5f, 2, 1), 0.000326119754, 1e-10);
  EXPECT_NEAR(XLP(f.S, f.io, 100.0f, 2, 1), 0.000292885906, 1e-10);
  EXPECT_EQ(f.con.str(), "");
  EXPECT_EQ(f.prt.str(), "");
}

TEST(Xlp, RepeatedTemperatureStopsTheRunOnTheFirstCall) {
  Fixture f;
  f.S.inp.TXLP[5] = f.S.inp.TXLP[4];
  EXPECT_THROW(XLP(f.S, f.io, 60.0f, 5, 12), RunTerminated);
  EXPECT_EQ(f.con.str(), "  SPLIFT-THE ABSCISSAS WERE NOT STRICTLY INCREASING.\n");
  EXPECT_EQ(f.prt.str(), "\n\n SPLIFT ERROR  3     T   60.00     K  5     DAY   12\n");
}

}  // namespace
}  // namespace albedra
