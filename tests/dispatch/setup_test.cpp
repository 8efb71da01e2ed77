// Daily set-up of the value-maximizing dispatch: forecast of the day, days without a
// peak, storage thresholds and the day's trace lines.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dispatch/setup.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using Row = std::array<float, 6>;

constexpr int32_t KSR = 40, KSS = 49;

void set_row(SimState& S, int32_t d, const Row& r) {
  for (int j = 1; j <= 6; ++j) S.dsp.TPER(d, j) = r[j - 1];
}
Row row(const SimState& S, int32_t d) {
  Row r;
  for (int j = 1; j <= 6; ++j) r[j - 1] = S.dsp.TPER(d, j);
  return r;
}

// Days 10 and 11 with a peak 16.5..17 in a mid-peak 16..22, day 12 with 20.25..20.5 in
// 20..21.  No field efficiency: the forecast energy PHBT is 0 and SMAX is the receiver
// margin alone, (RS/TPFSL - 1)*TPFSL*3.
void plain_days(SimState& S) {
  set_row(S, 10, {16.5f, 16.0f, 0.0f, 17.0f, 22.0f, 24.0f});
  set_row(S, 11, {16.5f, 16.0f, 0.0f, 17.0f, 22.0f, 24.0f});
  set_row(S, 12, {20.25f, 20.0f, 0.0f, 20.5f, 21.0f, 24.0f});
  S.day.SUNSET = 17.3f;
}

TEST(Disp, StorageThresholds) {
  struct Case { float rs, nexd_mid_start; float smax, sco1, sco2, sco3; const char* what; };
  const Case cases[] = {
      // SMAX = 100*3; X = 1 h*265 = 265, Y = 0.5 h*265 = 132.5; SCO3 = 265 + 30.
      {365.0f, 16.0f, 300.0f, 30.0f, 30.0f, 295.0f, "default plant"},
      // SMAX = 135*3 = 405 above EMAX: SCO1 negative, SCO2 0, SCO3 = 265.
      {400.0f, 16.0f, 405.0f, -75.0f, 0.0f, 265.0f, "SMAX above EMAX"},
      // X = 2 h*265 = 530: SCO3 capped at EMAX.
      {365.0f, 15.0f, 300.0f, 30.0f, 30.0f, 330.0f, "SCO3 capped"},
  };
  for (const Case& c : cases) {
    Fixture f;
    plain_days(f.S);
    f.S.inp.RS = c.rs;
    f.S.dsp.TPER(11, 2) = c.nexd_mid_start;
    DISP(f.S, f.io, 10, KSR, KSS);
    const DispatchState& p = f.S.dsp;
    EXPECT_EQ(p.NEXD, 11) << c.what;
    EXPECT_EQ(p.NEXXD, 12) << c.what;
    EXPECT_NEAR(p.SMAX, c.smax, 1e-3) << c.what;
    EXPECT_NEAR(p.SCO1, c.sco1, 1e-3) << c.what;
    EXPECT_NEAR(p.SCO2, c.sco2, 1e-3) << c.what;
    EXPECT_NEAR(p.SCO3, c.sco3, 1e-3) << c.what;
    EXPECT_EQ(f.trc.str(), "") << c.what;  // not a trace day
  }
}

TEST(Disp, DaysWithoutPeakTakeTodaysSunsetAndTheYearWraps) {
  const Row weekday = {17.0f, 8.0f, 0.0f, 21.0f, 21.0f, 24.0f};
  const Row holiday = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 24.0f};
  const Row never_filled = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Fixture f;
  SimState& S = f.S;
  set_row(S, 365, weekday);
  set_row(S, 366, never_filled);
  set_row(S, 1, holiday);
  S.day.SUNSET = 17.3f;
  DISP(S, f.io, 365, KSR, KSS);
  EXPECT_EQ(S.dsp.NEXD, 366);
  EXPECT_EQ(S.dsp.NEXXD, 1);
  EXPECT_EQ(row(S, 365), weekday);
  EXPECT_EQ(row(S, 366), (Row{17.3f, 17.3f, 0.0f, 17.3f, 17.3f, 0.0f}));
  EXPECT_EQ(row(S, 1), (Row{17.3f, 17.3f, 0.0f, 17.3f, 17.3f, 24.0f}));
  // Both next days have on-peak end = mid-peak start: X = Y = 0, SCO3 = SCO2.
  EXPECT_NEAR(S.dsp.SCO3, S.dsp.SCO2, 1e-6);
  EXPECT_NEAR(S.dsp.SCO2, 30.0f, 1e-3);

  // The sunset times stay: a later day with another sunset does not reset them.
  S.day.SUNSET = 17.5f;
  DISP(S, f.io, 366, KSR, KSS);
  EXPECT_EQ(S.dsp.NEXD, 1);
  EXPECT_EQ(S.dsp.NEXXD, 2);
  EXPECT_EQ(row(S, 366)[3], 17.3f);
  EXPECT_EQ(row(S, 1)[3], 17.3f);
  EXPECT_EQ(row(S, 2), (Row{17.5f, 17.5f, 0.0f, 17.5f, 17.5f, 0.0f}));
}

TEST(Disp, ForecastOfTheDayAndTomorrowsAccumulation) {
  // Window 40..49 with DNIAVG 1.0, EF 0.5, FS 100000, EPS 1, XLRDP 10: E = 10 a step,
  // PHBT = 100.  RS = TPFSL = 265: no receiver margin.  G = 0.97^(0.25/24).
  // Today (peak end 17): KST = INT((17 - 100/265)/0.25) + 4 = 70, no draw: SMAX = 99.85737.
  // Tomorrow (peak end 11): KST = 42 + 4 = 46 = K1 + 6: SMAX = 59.95244.
  Fixture f;
  SimState& S = f.S;
  S.inp.RS = 265.0f;
  S.inp.FS = 100000.0f;
  S.inp.EPS = 1.0f;
  S.run.XLRDP = 10.0f;
  for (int32_t K = KSR; K <= KSS; ++K) {
    S.day.EF[K] = 0.5f;
    S.day.DNIAVG[K] = 1.0f;
  }
  S.day.SUNAP[KSR - 1] = 0.25f;
  S.day.SUNAP[KSS + 1] = 0.75f;
  S.dsp.PHBTS = 5.0f;
  set_row(S, 10, {16.5f, 16.0f, 0.0f, 17.0f, 22.0f, 24.0f});
  set_row(S, 11, {10.5f, 10.75f, 0.0f, 11.0f, 12.0f, 24.0f});  // X = 66.25 - 100 < 0
  set_row(S, 12, {8.5f, 8.75f, 0.0f, 9.0f, 10.0f, 24.0f});     // Y = 66.25 - 100 < 0
  S.day.SUNSET = 17.3f;
  DISP(S, f.io, 10, KSR, KSS);
  const DispatchState& p = S.dsp;
  for (int32_t K = KSR; K <= KSS; ++K) {
    EXPECT_EQ(S.day.SUNAP[K], 1.0f) << K;
    EXPECT_GT(S.day.DNICLR[K], 0.0f) << K;
  }
  EXPECT_EQ(S.day.SUNAP[KSR - 1], 0.25f);
  EXPECT_EQ(S.day.SUNAP[KSS + 1], 0.75f);
  EXPECT_EQ(S.day.DNICLR[KSR - 1], 0.0f);
  EXPECT_EQ(S.day.DNICLR[KSS + 1], 0.0f);
  EXPECT_NEAR(p.PHBT, 100.0f, 1e-3);
  EXPECT_EQ(p.PHBTS, 0.0f);
  EXPECT_NEAR(p.SCO1, 330.0f - 99.85737f, 1e-3);  // today's
  EXPECT_NEAR(p.SMAX, 59.95244f, 1e-3);           // tomorrow's
  EXPECT_NEAR(p.SCO2, 330.0f - 59.95244f, 1e-3);
  EXPECT_NEAR(p.SCO3, p.SCO2, 1e-6);  // max(X, Y, 0) = 0
}

TEST(Disp, TraceLinesOnATraceDay) {
  Fixture f;
  SimState& S = f.S;
  plain_days(S);
  S.inp.IDISP = 1;
  S.inp.IDF1 = 10;
  S.inp.IDF2 = 10;
  S.stg.ES = 100.0f;
  DISP(S, f.io, 10, KSR, KSS);
  EXPECT_EQ(f.trc.str(),
            " ****************** DAY   10 ****************\n"
            " PERIOD  1 NDA: 16.50 17.00   NEXD: 16.50 17.00   NEXXD: 20.25 20.50\n"
            " PERIOD  2 NDA: 16.00 22.00   NEXD: 16.00 22.00   NEXXD: 20.00 21.00\n"
            " PERIOD  3 NDA:  0.00 24.00   NEXD:  0.00 24.00   NEXXD:  0.00 24.00\n"
            "\n"
            " IN NDA LOOP: NDA,PHBT,ES=  10     0.000     0.377\n"
            " SCO1,SCO2,SCO3,SMAX=     0.113     0.113     1.113     1.132\n");

  Fixture g;
  plain_days(g.S);
  g.S.inp.IDISP = 1;
  g.S.inp.IDF1 = 11;
  g.S.inp.IDF2 = 20;
  DISP(g.S, g.io, 10, KSR, KSS);
  EXPECT_EQ(g.trc.str(), "");
}

}  // namespace
}  // namespace albedra
