// Parasitic power: categories, pumps, stow, dry cooling and the scheduled-outage day.
#include <gtest/gtest.h>

#include "power/parasitics.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

// Receiver and turbine running in the middle of a day.
void plant_on(SimState& S) {
  S.rcv.IRCOFF = 0;
  S.trb.ITOFF = 0;
  S.run.GPDES = 110.0f;
}

TEST(Parasi, ColdPumpFollowsClearSkyFlowNeverBelowMinimum) {
  // Defaults: PCPUMP = 1.1 - 1.68 f + 6.58 f^2; field 589000 m2 * 8e-7 = 0.4712 MW.
  struct Case { float dni, dnics, ptwf, pcpump; };
  const Case cases[] = {
      {0.0f, 1.0f, 100.0f, 0.9978f},   // holding in cloud: minimum flow 0.1
      {0.8f, 1.0f, 292.0f, 6.0f},      // f = 292 / (365 * 0.8) = 1
      {0.8f, 1.0f, 10.0f, 0.9978f},    // f below RMF is raised to it
  };
  for (const Case& c : cases) {
    Fixture f;
    plant_on(f.S);
    f.S.day.DNI[40] = c.dni;
    f.S.stp.DNICS = c.dnics;
    f.S.stp.PTWF = c.ptwf;
    f.S.stp.RSTEL = 0.5f;
    PARASI(f.S, f.io, 40, 100);
    EXPECT_NEAR(f.S.stp.PCPUMP, c.pcpump, 1e-5) << c.ptwf;
    EXPECT_NEAR(f.S.stp.SPPAR, 0.4712 + c.pcpump + 0.5, 1e-5) << c.ptwf;
  }
}

TEST(Parasi, HotPumpBands) {
  struct Case { float ptwf; float phpump; };
  const Case cases[] = {{60.0f, 0.712f}, {61.0f, 0.356f}, {110.0f, 0.356f}, {111.0f, 0.5f}};
  for (const Case& c : cases) {
    Fixture f;
    plant_on(f.S);
    f.S.inp.RS = 100.0f;
    f.S.inp.PA[9] = 1.0f;  // h = PTWF / 100
    f.S.inp.PA[12] = 0.5f;
    f.S.stp.PTWF = c.ptwf;
    f.S.stp.GPFT = 55.0f;  // half the design gross power: 0.575 MW
    PARASI(f.S, f.io, 40, 100);
    EXPECT_EQ(f.S.stp.PHPUMP, c.phpump) << c.ptwf;
    EXPECT_NEAR(f.S.stp.TPPAR, 2.41 + c.phpump + 0.575, 1e-5) << c.ptwf;
    EXPECT_EQ(f.S.stp.BOPPAR, 1.65f);
    EXPECT_EQ(f.S.par.TOPHRS, 0.25f);
  }
}

TEST(Parasi, PlantOffChargesOnlyTheOvernightLoad) {
  Fixture f;  // receiver and turbine off by default
  f.S.stp.PTWF = 50.0f;
  PARASI(f.S, f.io, 40, 100);
  EXPECT_EQ(f.S.stp.SPPAR, 0.0f);
  EXPECT_EQ(f.S.stp.TPPAR, 0.0f);
  EXPECT_EQ(f.S.stp.BOPPAR, 0.0f);
  EXPECT_EQ(f.S.stp.PCPUMP, 0.0f);
  EXPECT_EQ(f.S.stp.PHPUMP, 0.0f);
  EXPECT_EQ(f.S.stp.PMPAR, 0.31f);
  EXPECT_EQ(f.S.stp.SDPAR, 0.0f);
  EXPECT_EQ(f.S.par.TOPHRS, 0.0f);
}

TEST(Parasi, OvernightLoadAlsoWhilePlantRuns) {
  Fixture f;
  plant_on(f.S);
  PARASI(f.S, f.io, 40, 100);
  EXPECT_EQ(f.S.stp.PMPAR, 0.31f);
}

TEST(Parasi, ScheduledOutageDayChargesOnlyItsOwnLoad) {
  Fixture f;
  plant_on(f.S);
  f.S.drv.ISCHED = 1;
  f.S.rcv.NRSTRT = 1;
  f.S.par.TOPHRS = 6.0f;
  f.S.stp.PTWF = 200.0f;
  f.S.stp.GPFT = 100.0f;
  f.S.stp.PSTOW = 3.0f;
  f.S.stp.PDRYC = 4.0f;
  for (int32_t K : {2, 40, 97}) {
    PARASI(f.S, f.io, K, 100);
    EXPECT_EQ(f.S.stp.SDPAR, 0.285f);
    EXPECT_EQ(f.S.stp.BOPPAR + f.S.stp.TPPAR + f.S.stp.SPPAR + f.S.stp.PMPAR, 0.0f) << K;
    EXPECT_EQ(f.S.stp.PSTOW + f.S.stp.PCPUMP + f.S.stp.PHPUMP + f.S.stp.PDRYC, 0.0f) << K;
  }
  EXPECT_EQ(f.S.par.TOPHRS, 6.0f);
}

TEST(Parasi, StowChargedOnceOnTheLastStepOfADayWithAStart) {
  for (int32_t starts : {0, 1, 3}) {
    Fixture f;
    f.S.rcv.IRCOFF = 0;
    f.S.rcv.NRSTRT = starts;
    f.S.stp.PSTOW = 7.0f;  // left from the day before
    float stowed = 0.0f;
    for (int32_t K = 2; K <= 97; ++K) {
      PARASI(f.S, f.io, K, 100);
      if (K < 97) {
        stowed += f.S.stp.PSTOW;
      }
    }
    EXPECT_EQ(stowed, 0.0f) << starts;
    // 589000 m2 * 2.4e-5 MW/m2, replacing the solar-plant value of the step.
    const double want = starts > 0 ? 14.136 : 0.0;
    EXPECT_NEAR(f.S.stp.PSTOW, want, 1e-4) << starts;
    if (starts > 0) {
      EXPECT_EQ(f.S.stp.SPPAR, f.S.stp.PSTOW);
    }
  }
}

TEST(Parasi, DryCoolingOnTheLastStepByMonth) {
  // 20 turbine hours: 21.2 cooling hours (PA(30) = 1.06) and 24 - 20 = 4 after-run hours;
  // 4 turbine hours: 4.24 of each.  EDC = DH * PA(13 + month) + 1.65 * AH, charged over DELT.
  struct Case { int32_t nda; float hours; double month_load, dh, ah; };
  const Case cases[] = {
      {200, 20.0f, 1.35, 21.2, 4.0},    // July
      {31, 20.0f, 0.21, 21.2, 4.0},     // January
      {32, 20.0f, 0.239, 21.2, 4.0},    // February
      {60, 20.0f, 0.275, 21.2, 4.0},    // March (the table of a common year)
      {366, 20.0f, 0.251, 21.2, 4.0},   // December
      {200, 4.0f, 1.35, 4.24, 4.24},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.S.trb.ITOFF = 0;
    f.S.run.GPDES = 110.0f;
    f.S.par.TOPHRS = c.hours - 0.25f;  // the last step adds its own DELT
    PARASI(f.S, f.io, 97, c.nda);
    EXPECT_EQ(f.S.par.TOPHRS, c.hours);
    const double edc = c.dh * c.month_load + 1.65 * c.ah;
    EXPECT_NEAR(f.S.stp.PDRYC, edc / 0.25, 1e-3) << c.nda;
    EXPECT_NEAR(f.S.stp.BOPPAR, edc / 0.25, 1e-3) << c.nda;
  }
}

TEST(Parasi, FirstStepOfTheDayResetsTheDailyValues) {
  Fixture f;
  f.S.trb.ITOFF = 0;
  f.S.run.GPDES = 110.0f;
  f.S.par.TOPHRS = 20.0f;
  f.S.stp.PSTOW = 14.0f;
  f.S.stp.PDRYC = 140.0f;
  PARASI(f.S, f.io, 2, 101);
  EXPECT_EQ(f.S.par.TOPHRS, 0.25f);
  EXPECT_EQ(f.S.stp.PSTOW, 0.0f);
  EXPECT_EQ(f.S.stp.PDRYC, 0.0f);
}

}  // namespace
}  // namespace albedra
