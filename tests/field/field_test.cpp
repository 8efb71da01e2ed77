// Field efficiency (COLF, EFFIC), wind factor (EFWS) and the field's operational limits.
#include <gtest/gtest.h>

#include "field/field.h"
#include "albedra/errors.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

// A wind curve falling linearly, 1 - 0.02 WS, on the default speeds 0..13.4.
void linear_wind(Inputs& in) {
  for (int k = 1; k <= 8; ++k) in.WSEF[k] = float(1.0 - 0.02 * in.WSX[k]);
}

TEST(Effic, DefaultTableIsPlausibleAndMatchesAnIndependentSpline) {
  Fixture f;
  const float e = EFFIC(f.S, f.io, 0.0f, 60.0f, 1.0f);
  EXPECT_GT(e, 0.6f);
  EXPECT_LT(e, 0.68f);
  // Reference: nested scipy CubicSpline(bc_type='natural'), elevation first, then azimuth.
  EXPECT_NEAR(e, 0.652184267, 1e-6);
  EXPECT_EQ(f.con.str(), "");
}

TEST(Effic, AzimuthIsSymmetricAndReflectivityScales) {
  Fixture f;
  EXPECT_EQ(EFFIC(f.S, f.io, -60.0f, 33.0f, 1.0f), EFFIC(f.S, f.io, 60.0f, 33.0f, 1.0f));
  EXPECT_EQ(EFFIC(f.S, f.io, -30.0f, 45.0f, 1.0f), 0.637f);  // a node of the table
  EXPECT_FLOAT_EQ(EFFIC(f.S, f.io, 30.0f, 45.0f, 0.9f), 0.637f * 0.9f);
}

TEST(Effic, SunOutsideTheTableIsClampedAfterAConsoleLine) {
  struct Case {
    float az, el, az1, el1;
    const char* con;
  } cases[] = {
      {-150, 40, 130, 40, "0AZUMITH VALUE OUT OF RANGE:  AZUMITH=   1.500E+02\n"},
      {20, 90, 20, 89.5f, "0ELEVATION VALUE OUT OF RANGE: ELEVATION=   9.000E+01\n"},
      {20, -2, 20, 0, "0ELEVATION VALUE OUT OF RANGE: ELEVATION=  -2.000E+00\n"},
      {135, 90, 130, 89.5f,
       "0ELEVATION VALUE OUT OF RANGE: ELEVATION=   9.000E+01\n"
       "0AZUMITH VALUE OUT OF RANGE:  AZUMITH=   1.350E+02\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const float e = EFFIC(f.S, f.io, c.az, c.el, 1.0f);
    EXPECT_EQ(f.con.str(), c.con);
    Fixture g;
    EXPECT_EQ(e, EFFIC(g.S, g.io, c.az1, c.el1, 1.0f));
    EXPECT_EQ(g.con.str(), "");
  }
}

TEST(Effic, TableFailureStopsTheRunWithTheErrorBlock) {
  Fixture f;
  f.S.inp.NX = 3;  // elevations 0, 5, 15
  EXPECT_THROW(EFFIC(f.S, f.io, -60.0f, 10.0f, 1.0f), RunTerminated);
  EXPECT_EQ(f.con.str(),
            "  SPLIFT-THERE WERE LESS THAN 4 DATA VALUES.\n ERROR IN LEVEL ONE SPLIFT\n");
  EXPECT_EQ(f.prt.str(),
            "\n\n\n ERROR IN SPLINE FIT\n IER =    4\n LX =    0\n LY =    0\n"
            " EL1 =     10.00\n AZ1 =     60.00\n");
}

TEST(Effic, TableShortOfTheClampStopsTheRun) {
  Fixture f;
  f.S.inp.ELR[7] = 80.0f;
  EXPECT_THROW(EFFIC(f.S, f.io, 0.0f, 85.0f, 1.0f), RunTerminated);
  EXPECT_EQ(f.con.str(), "  X VALUE OUT OF RANGE\n");
  EXPECT_NE(f.prt.str().find(" IER =    1\n"), std::string::npos);
}

TEST(Efws, FlatCurveIsNeverFitted) {
  Fixture f;
  f.S.inp.NEFWS = 2;  // too few points for a fit, but flat
  f.S.inp.WSX = {{5, 1, 0, 0, 0, 0, 0, 0}};
  f.S.inp.WSEF = {{0.9f, 0.9f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}};
  for (float ws : {-1.0f, 0.0f, 3.0f, 50.0f}) EXPECT_EQ(EFWS(f.S, f.io, ws), 0.9f);
  Fixture g;
  g.S.inp.WSEF[4] = 0.5f;  // interior point differs, ends equal
  EXPECT_EQ(EFWS(g.S, g.io, 6.0f), 1.0f);
  EXPECT_EQ(f.con.str() + f.prt.str() + g.con.str() + g.prt.str(), "");
}

TEST(Efws, CurveEndsAndInterior) {
  Fixture f;
  Inputs& in = f.S.inp;
  in.WSX = {{1, 2, 4, 6, 8, 10, 12, 13.4f}};
  in.WSEF = {{1, 1, 0.99f, 0.97f, 0.95f, 0.9f, 0.85f, 0.8f}};
  struct Case {
    float ws;
    double ef;
  } cases[] = {
      {13.4f, 0.8},  {30.0f, 0.8},  // at and above the last speed: the last factor
      {1.0f, 1.0},   {0.0f, 1.0},   // at and below the first speed: the first factor
      {4.0f, 0.99},  {12.0f, 0.85},  // knots
  };
  for (const Case& c : cases) EXPECT_EQ(EFWS(f.S, f.io, c.ws), float(c.ef)) << c.ws;
  // Reference: scipy CubicSpline(bc_type='natural') through these eight points.
  Fixture g;
  g.S.inp.WSEF = in.WSEF;  // speeds 0, 2, ..., 13.4
  EXPECT_NEAR(EFWS(g.S, g.io, 5.5f), 0.974664028, 1e-6);
  EXPECT_NEAR(EFWS(g.S, g.io, 11.0f), 0.87624822, 1e-6);
  EXPECT_NEAR(EFWS(g.S, g.io, 1.0f), 1.00067426, 1e-6);
  EXPECT_EQ(f.prt.str() + g.prt.str(), "");
}

TEST(Efws, FitFailureStopsTheRun) {
  Fixture f;
  f.S.inp.WSX[3] = 2.0f;  // repeated speed
  f.S.inp.WSEF[8] = 0.8f;
  EXPECT_THROW(EFWS(f.S, f.io, 5.0f), RunTerminated);
  EXPECT_EQ(f.con.str(), "  SPLIFT-THE ABSCISSAS WERE NOT STRICTLY INCREASING.\n");
  EXPECT_EQ(f.prt.str(), "\n\n ERROR 3 IN SPLIFT.  WS =  5.000\n");
}

// A short day of five steps; the sun values are set per step.
struct Day {
  Fixture f;
  Day() {
    f.S.run.NSTEP = 6;
    for (int k = 1; k <= 6; ++k) f.S.run.TIM[k] = 0.25f * float(k - 1);
  }
  void step(int k, float az, float el, float dni, float ws) {
    f.S.day.AZ[k] = az;
    f.S.day.EL[k] = el;
    f.S.day.DNI[k] = dni;
    f.S.day.WS[k] = ws;
  }
};

TEST(Colf, EfficiencyAndPowerOfEachStep) {
  Day d;
  SimState& S = d.f.S;
  linear_wind(S.inp);
  d.step(2, -100, -5, 0, 4);
  d.step(3, -30, 45, 0.8f, 4);
  d.step(4, 30, 45, 0.8f, 4);
  d.step(5, 0, 65, 0.8f, 20);
  d.step(6, 100, 0, 0.8f, 4);
  S.day.EF[1] = 7;
  S.day.PTR[1] = 7;
  COLF(S, d.f.io, 9);
  // PTR = EF * DNI * FS / 1000 * wind factor: 0.637 * 0.8 * 589 * 0.92 and 0.658 * ... * 0.732
  const float ef[] = {7, 0, 0.637f, 0.637f, 0.658f, 0};
  const float ptr[] = {7, 0, 276.142048f, 276.142048f, 226.9563072f, 0};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_FLOAT_EQ(S.day.EF[k], ef[k - 1]) << k;
    EXPECT_FLOAT_EQ(S.day.PTR[k], ptr[k - 1]) << k;
  }
  EXPECT_EQ(S.fld.EFMAX, 0.658f);
  EXPECT_EQ(S.fld.IDEFMX, 9);
}

TEST(Colf, EfmaxKeepsTheFirstDay) {
  Day d;
  SimState& S = d.f.S;
  d.step(2, 0, 65, 0.8f, 4);
  d.step(3, 0, 65, 0.8f, 4);
  COLF(S, d.f.io, 3);
  COLF(S, d.f.io, 4);  // the same maximum again
  EXPECT_EQ(S.fld.EFMAX, 0.658f);
  EXPECT_EQ(S.fld.IDEFMX, 3);
  d.step(4, 0, 89.5f, 0.8f, 4);
  COLF(S, d.f.io, 5);
  EXPECT_EQ(S.fld.EFMAX, 0.678f);
  EXPECT_EQ(S.fld.IDEFMX, 5);
}

TEST(Colf, NightStepsStillAskForTheWindFactor) {
  {
    // Calm night wind below the first curve speed: the first factor, the run goes on.
    Day d;
    d.f.S.inp.WSX[1] = 1.0f;
    linear_wind(d.f.S.inp);
    for (int k = 2; k <= 6; ++k) d.step(k, 0, -10, 0, 0.2f);
    COLF(d.f.S, d.f.io, 1);
    EXPECT_EQ(d.f.S.fld.efws.set, true);
    EXPECT_EQ(d.f.prt.str(), "");
  }
  {
    // A bad wind curve stops the run even on a day without sun.
    Day d;
    d.f.S.inp.NEFWS = 3;
    d.f.S.inp.WSEF[3] = 0.9f;
    for (int k = 2; k <= 6; ++k) d.step(k, 0, -10, 0, 2.5f);
    EXPECT_THROW(COLF(d.f.S, d.f.io, 1), RunTerminated);
    EXPECT_EQ(d.f.prt.str(), "\n\n ERROR 2 IN SPLIFT.  WS =  2.500\n");
  }
}

TEST(Fldlim, StepsOutsideTheLimitsLoseTheirPower) {
  Fixture f;
  SimState& S = f.S;
  S.run.NSTEP = 8;
  for (int k = 1; k <= 8; ++k) S.run.TIM[k] = 0.25f * float(k - 1);
  S.inp.ELIM = 5.0f;
  S.tot.DPWRLS = 1.5f;
  struct Case {
    float ptr, dbt, el, ws;
    bool cut;
  } cases[] = {
      {100, 120, 5, 16, false},    // I = 2: every value on its limit
      {100, 0, 30, 3, false},      // I = 3: on the lower temperature limit
      {50, 121.25f, 30, 3, true},  // I = 4: too hot
      {60, -3.25f, 30, 3, true},   // I = 5: too cold
      {70, 70, 4.9f, 3, true},     // I = 6: sun too low
      {80, 70, 30, 16.5f, true},   // I = 7: too windy
      {0, 130, -1, 30, false},     // I = 8: no power, never reported
  };
  for (int k = 2; k <= 8; ++k) {
    const Case& c = cases[k - 2];
    S.day.PTR[k] = c.ptr;
    S.day.DBT[k] = c.dbt;
    S.day.EL[k] = c.el;
    S.day.WS[k] = c.ws;
    S.day.EF[k] = 0.5f;
  }
  field_limits(S, f.io, 12);
  for (int k = 2; k <= 8; ++k) {
    const Case& c = cases[k - 2];
    EXPECT_EQ(S.day.PTR[k], c.cut ? 0.0f : c.ptr) << k;
    EXPECT_EQ(S.day.EF[k], 0.5f) << k;
  }
  EXPECT_EQ(S.tot.DPWRLS, 66.5f);  // 1.5 + 0.25 (50 + 60 + 70 + 80)
  const std::string head = " FIELD OPERATIONAL LIMITS EXCEEDED (WSLIM,TLIML,OR TLIMU) DAY,TIME=  12,";
  EXPECT_EQ(f.prt.str(), head + "   0.750 WS=  3.0 DBT= 121.\n" +  //
                             head + "   1.000 WS=  3.0 DBT=  -3.\n" +  //
                             head + "   1.250 WS=  3.0 DBT=  70.\n" +  //
                             head + "   1.500 WS= 16.5 DBT=  70.\n");
}

}  // namespace
}  // namespace albedra
