// Turbine operation: state by flags, rated/derated output, start-up heat and ramp.
#include <gtest/gtest.h>

#include <string>

#include "power/turbine.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using test::set_flags;
using test::set_grid;

// Step index of clock time T on the default 0.25 h grid.
int32_t step_at(float T) { return static_cast<int32_t>(T / 0.25f) + 1; }

// An EPGS table whose efficiency is 0.4 times the load, whatever the wet bulb.
void linear_epgs(SimState& S) {
  S.inp.REPSS = {{0.25f, 0.5f, 0.75f, 1.0f}};
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 6; ++i) S.inp.FEPSS[(j - 1) * 6 + i] = 0.1f * static_cast<float>(j);
}

TEST(Trbn, OffTurbineZeroesRequestAndOutput) {
  struct Case { int32_t off, last; };
  const Case cases[] = {{1, TurbineMode::RATED}, {0, TurbineMode::NONE}};
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    set_flags(f.S, c.off, 0, 0, 0);
    f.S.trb.LAST = c.last;
    f.S.stp.PFS = 200.0f;
    TRBN(f.S, f.io, 50, 10);
    EXPECT_EQ(f.S.stp.PFS, 0.0f);
    EXPECT_EQ(f.S.stp.PTT, 0.0f);
    EXPECT_EQ(f.S.stp.GPFT, 0.0f);
    EXPECT_EQ(f.S.stp.TRBNST, 0.0f);
    EXPECT_EQ(f.S.trb.LAST, TurbineMode::OFF);
  }
}

TEST(Trbn, RatedOutputDoesNotDependOnFlow) {
  // Full-load efficiency 0.4183 of the default table times TPFSL = 265.
  for (float pfs : {265.0f, 200.0f, 70.0f}) {
    Fixture f;
    set_grid(f.S);
    set_flags(f.S, 0, 0, 1, 0);
    f.S.day.WBT[50] = 55.0f;
    f.S.stp.PFS = pfs;
    TRBN(f.S, f.io, 50, 10);
    EXPECT_EQ(f.S.stp.PTT, pfs);
    EXPECT_NEAR(f.S.stp.GPFT, 110.8495, 1e-4);
    EXPECT_EQ(f.S.trb.LAST, TurbineMode::RATED);
  }
}

TEST(Trbn, DeratedOutputUsesTheLoadFraction) {
  Fixture f;
  set_grid(f.S);
  linear_epgs(f.S);
  set_flags(f.S, 0, 0, 0, 1);
  f.S.stp.PFS = 132.5f;  // half load: efficiency 0.2
  TRBN(f.S, f.io, 50, 10);
  EXPECT_EQ(f.S.stp.PTT, 132.5f);
  EXPECT_NEAR(f.S.stp.GPFT, 26.5, 1e-4);
}

TEST(Trbn, LastFlagFoundSetDecidesAndNoneKeepsThePreviousState) {
  struct Case { int32_t off, stup, rate, drat, last, want; };
  const Case cases[] = {
      {1, 0, 1, 0, TurbineMode::NONE, TurbineMode::RATED},
      {1, 1, 0, 0, TurbineMode::NONE, TurbineMode::STARTING},
      {0, 0, 1, 1, TurbineMode::NONE, TurbineMode::DERATED},
      {0, 0, 0, 0, TurbineMode::RATED, TurbineMode::RATED},
      {0, 0, 0, 0, TurbineMode::NONE, TurbineMode::OFF},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    set_flags(f.S, c.off, c.stup, c.rate, c.drat);
    f.S.trb.LAST = c.last;
    f.S.stp.PFS = 265.0f;
    TRBN(f.S, f.io, 50, 10);
    EXPECT_EQ(f.S.trb.LAST, c.want) << c.off << c.stup << c.rate << c.drat << " " << c.last;
    EXPECT_EQ(f.S.stp.PTT, c.want == TurbineMode::OFF ? 0.0f : 265.0f);
  }
}

TEST(Trbn, StartUpBeforeSynchronizationAndAlongTheRamp) {
  // Synchronized at 10.0 h, full load at 11.0 h; efficiency 0.4 times the load.
  struct Case { float T, pfs, gpft, trbnst; };
  const Case cases[] = {
      {10.0f, 200.0f, 0.0f, 200.0f},      // not yet synchronized: all heat to the start
      {10.5f, 200.0f, 26.5f, 67.5f},      // halfway: 132.5 usable at load 0.5
      {10.5f, 100.0f, 15.0943f, 0.0f},    // all of PTT usable, load 100/265
      {11.5f, 265.0f, 106.0f, 0.0f},      // past the ramp end: everything usable
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    linear_epgs(f.S);
    set_flags(f.S, 0, 1, 0, 0);
    f.S.trb.ITRDY = 1;
    f.S.trb.TSYNC = 10.0f;
    f.S.trb.TRAMP = 11.0f;
    f.S.stp.PFS = c.pfs;
    TRBN(f.S, f.io, step_at(c.T), 10);
    EXPECT_EQ(f.S.stp.PTT, c.pfs) << c.T;
    EXPECT_NEAR(f.S.stp.GPFT, c.gpft, 1e-3) << c.T << " " << c.pfs;
    EXPECT_NEAR(f.S.stp.TRBNST, c.trbnst, 1e-4) << c.T << " " << c.pfs;
  }
}

TEST(Trbn, NoElectricityBeforeTheSteamGeneratorIsReady) {
  // A start asking for minimum flow before any ready event: TSYNC = TRAMP = 0.
  Fixture f;
  set_grid(f.S);
  set_flags(f.S, 0, 1, 0, 0);
  f.S.stp.PFS = 66.25f;
  TRBN(f.S, f.io, step_at(9.5f), 10);
  EXPECT_EQ(f.S.stp.PTT, 66.25f);
  EXPECT_EQ(f.S.stp.GPFT, 0.0f);
  EXPECT_EQ(f.S.stp.TRBNST, 66.25f);
}

TEST(Trbn, RampOfNoLengthIsCompleteAtSynchronization) {
  Fixture f;
  set_grid(f.S);
  linear_epgs(f.S);
  set_flags(f.S, 0, 1, 0, 0);
  f.S.trb.ITRDY = 1;
  f.S.trb.TSYNC = 10.0f;
  f.S.trb.TRAMP = 10.0f;
  f.S.stp.PFS = 132.5f;
  TRBN(f.S, f.io, step_at(10.25f), 10);
  EXPECT_EQ(f.S.stp.PTT, 132.5f);
  EXPECT_NEAR(f.S.stp.GPFT, 26.5, 1e-3);
  EXPECT_EQ(f.S.stp.TRBNST, 0.0f);
}

TEST(Trbn, SteamGeneratorStartingTakesAllHeatAndTellsTheConsole) {
  Fixture f;
  set_grid(f.S);
  set_flags(f.S, 0, 1, 0, 0);
  f.S.trb.ITRDY = 1;
  f.S.trb.TSYNC = 8.0f;
  f.S.trb.TRAMP = 9.0f;
  f.S.stp.ITURNON = 1;
  f.S.stp.ISURP = 4;
  f.S.stp.PFS = 50.0f;
  TRBN(f.S, f.io, step_at(10.0f), 200);
  EXPECT_EQ(f.S.stp.ITURNON, 0);
  EXPECT_EQ(f.S.stp.ISURP, 0);
  EXPECT_EQ(f.S.stp.PTT, 50.0f);
  EXPECT_EQ(f.S.stp.TRBNST, 50.0f);
  EXPECT_EQ(f.S.stp.GPFT, 0.0f);
  EXPECT_EQ(f.con.str(), " IN TRBN - ITURNON = " + std::string(11, ' ') + "1\n" +
                             " DAY = " + std::string(9, ' ') + "200\n");
}

}  // namespace
}  // namespace albedra
