// Insolation forecast: clear-sky insolation, the correction of the day's forecast, the
// forecast receiver energy and the expected storage accumulation.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/forecast.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

TEST(Clrsky, ClearSkyBeamBySunElevation) {
  // B = 0.367*31.53/27.88 = 0.415047, A = 0.263*22.72/25 = 0.239014.
  // Day 172 of 365: I0 = 1.353 + 0.045*cos(6.283*182/365) = 1.308002.
  struct Case { float el; float dniclr; const char* what; };
  const Case cases[] = {
      {60.0f, 0.976138f, "air mass 1/cos(30 deg) = 1.154699"},
      {20.0f, 0.821293f, "low sun: 1/cos(70 deg) - 41.972214*20^C = 2.905146"},
      {-5.0f, 0.495023f, "below the horizon: air mass 10"},
      {0.1f, 0.0f, "the low-sun fit gives a negative beam: raised to 0"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.S.run.NDAYS = 365;
    f.S.day.EL[30] = c.el;
    f.S.day.DNICLR[29] = 9.0f;
    f.S.day.DNICLR[31] = 9.0f;
    CLRSKY(f.S, 172, 30, 30);
    EXPECT_NEAR(f.S.day.DNICLR[30], c.dniclr, 2e-5) << c.what;
    EXPECT_EQ(f.S.day.DNICLR[29], 9.0f);  // outside the window
    EXPECT_EQ(f.S.day.DNICLR[31], 9.0f);
  }
}

TEST(Clrsky, DayOfYearSetsTheExtraterrestrialBeam) {
  // Day 1 of 366 at 45 deg: I0 = 1.353 + 0.045*cos(6.283*11/366) = 1.397200, air mass
  // 1.414209, DNICLR = I0*(1 - A*M^B) = 1.011586.
  Fixture f;
  f.S.run.NDAYS = 366;
  f.S.day.EL[40] = 45.0f;
  CLRSKY(f.S, 1, 40, 40);
  EXPECT_NEAR(f.S.day.DNICLR[40], 1.011586f, 2e-5);
}

struct AdjCase {
  const char* what;
  float dni;                  // measured at step 10
  std::vector<float> sunap;   // steps 10..13 before
  std::vector<float> dniclr;  // steps 10..13
  std::vector<float> after;   // steps 10..13 after
};

TEST(Adjpre, ShiftsTheRestOfTheDayByTheForecastError) {
  const AdjCase cases[] = {
      {"forecast too low: lifted, capped at clear sky", 0.7f, {0.5f, 0.6f, 0.7f, 0.8f},
       {0.9f, 0.9f, 0.85f, 0.95f}, {0.7f, 0.8f, 0.85f, 0.95f}},
      {"forecast too high (a cloud): lowered, floored at 0", 0.1f, {0.5f, 0.3f, 0.7f, 0.2f},
       {1.0f, 1.0f, 1.0f, 1.0f}, {0.1f, 0.0f, 0.3f, 0.0f}},
      {"measured above clear sky: this step capped too", 0.95f, {0.8f, 0.8f, 0.8f, 0.8f},
       {0.9f, 0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f, 0.9f}},
  };
  for (const AdjCase& c : cases) {
    Fixture f;
    DayArrays& d = f.S.day;
    d.DNI[10] = c.dni;
    d.SUNAP[9] = 0.55f;
    d.SUNAP[14] = 0.45f;
    for (int i = 0; i < 4; ++i) {
      d.SUNAP[10 + i] = c.sunap[i];
      d.DNICLR[10 + i] = c.dniclr[i];
    }
    ADJPRE(f.S, 10, 13);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(d.SUNAP[10 + i], c.after[i], 1e-6) << c.what << " " << i;
    EXPECT_EQ(d.SUNAP[9], 0.55f) << c.what;
    EXPECT_EQ(d.SUNAP[14], 0.45f) << c.what;
  }
}

TEST(Adjpre, PastTheWindowNothingChanges) {
  Fixture f;
  f.S.day.SUNAP[20] = 0.5f;
  f.S.day.DNI[21] = 0.9f;
  f.S.day.SUNAP[21] = 0.3f;
  ADJPRE(f.S, 21, 20);  // K = KSS + 1
  EXPECT_EQ(f.S.day.SUNAP[20], 0.5f);
  EXPECT_EQ(f.S.day.SUNAP[21], 0.3f);
}

// Forecast energy of a step, with FS = 100000, EPS = 1, EF = 0.5, XLRDP = 10 and
// DELT = 0.25: E = (50*S - 10)*0.25, and 0 below RMF*RS*DELT = 9.125.
void forecast_plant(SimState& S) {
  S.inp.FS = 100000.0f;
  S.inp.EPS = 1.0f;
  S.run.XLRDP = 10.0f;
  for (int32_t K = 1; K <= MAXGRID; ++K) S.day.EF[K] = 0.5f;
}

TEST(Predict, ForecastEnergyToTheWindowEndAndOverTheStartUp) {
  // Steps 20..30: SUNAP 1.0 1.2 0.9 2.0 1.0 1.0 1.2 2.0 0.8 1.0 2.0
  // give E     10 12.5   0 22.5  10  10 12.5 22.5   0  10 22.5  (0.9 and 0.8 below minimum)
  const float sunap[] = {1.0f, 1.2f, 0.9f, 2.0f, 1.0f, 1.0f, 1.2f, 2.0f, 0.8f, 1.0f, 2.0f};
  struct Case { int32_t k1, k2; float tstur, phbt, phbts; const char* what; };
  const Case cases[] = {
      {20, 30, 1.25f, 132.5f, 77.5f, "TSTUR 1.25 h: steps K..K+6"},
      {20, 30, 0.5f, 132.5f, 45.0f, "TSTUR 0.5 h: steps K..K+3"},
      {27, 30, 1.25f, 55.0f, 55.0f, "look-ahead cut at the window end"},
      {31, 30, 1.25f, 0.0f, 0.0f, "K = KSS + 1: nothing left"},
  };
  for (const Case& c : cases) {
    Fixture f;
    forecast_plant(f.S);
    f.S.inp.TSTUR = c.tstur;
    for (int i = 0; i < 11; ++i) f.S.day.SUNAP[20 + i] = sunap[i];
    f.S.day.SUNAP[19] = 2.0f;  // outside the window
    f.S.day.SUNAP[31] = 2.0f;
    f.S.dsp.PHBT = f.S.dsp.PHBTS = 99.0f;
    PREDICT(f.S, c.k1, c.k2);
    EXPECT_NEAR(f.S.dsp.PHBT, c.phbt, 1e-4) << c.what;
    EXPECT_NEAR(f.S.dsp.PHBTS, c.phbts, 1e-4) << c.what;
  }
}

TEST(Scover, LargestExpectedAccumulation) {
  // One-hour steps 8..12, TPFSL 100, E = 0.5*DNIAVG*100 - 10 (0 below RMF*RS*DELT = 10):
  // DNIAVG 1.2 2 2 2 0.3 give E 50 90 90 90 0.  Daily decay G = 0.97^(1/24) = 0.9987317.
  struct Case { float rs, phbt, p4; float smax; const char* what; };
  const Case cases[] = {
      // KST = INT(12 - 1.5) + 1 = 11: 50, 139.9366, 229.7591, then -100 a step.
      {100.0f, 150.0f, 12.0f, 229.7591f, "turbine from step 11"},
      // KST = INT(12 - 15) + 1 = -2, at least K1 + 1 = 9: the first step's 50 stays the
      // largest; three hours of (150 - 100) MW added.
      {150.0f, 1500.0f, 12.0f, 200.0f, "turbine from step 9, receiver margin"},
      // Peak ending at 14: KST = INT(14 - 1.5) + 1 = 13, after the window: no draw.
      // 50, 139.9366, 229.7591, 319.4677, 319.0625.
      {100.0f, 150.0f, 14.0f, 319.4677f, "no draw in the window"},
  };
  for (const Case& c : cases) {
    Fixture f;
    SimState& S = f.S;
    S.inp.DELT = 1.0f;
    S.inp.TPFSL = 100.0f;
    S.inp.RS = c.rs;
    S.inp.RMF = 10.0f / c.rs;
    S.inp.FS = 100000.0f;
    S.inp.EPS = 1.0f;
    S.run.XLRDP = 10.0f;
    const float avg[] = {1.2f, 2.0f, 2.0f, 2.0f, 0.3f};
    for (int i = 0; i < 5; ++i) {
      S.day.EF[8 + i] = 0.5f;
      S.day.DNIAVG[8 + i] = avg[i];
      S.day.SUNAP[8 + i] = 0.0f;  // the corrected forecast is not used
    }
    S.dsp.PHBT = c.phbt;
    S.dsp.TPER(40, 4) = c.p4;
    float SMAX = -1.0f;
    SCOVER(S, 8, 12, 40, SMAX);
    EXPECT_NEAR(SMAX, c.smax, 2e-3) << c.what;
  }
}

}  // namespace
}  // namespace albedra
