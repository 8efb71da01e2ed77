// Go/no-go dispatch: start decision, start-up sequence, ramp, abandon, running and shutdown.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/gonogo.h"
#include "dispatch/storage.h"
#include "dispatch/turbine_control.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using test::set_flags;
using test::set_grid;

int32_t step_at(float T) { return static_cast<int32_t>(T / 0.25f) + 1; }

// One dispatch call at clock time T with ES at the start of the step.
void dispatch_at(Fixture& f, float T, int32_t NDA, int32_t IPRNT = 0) {
  f.S.drv.ESBEG = f.S.stg.ES;
  GONOGO(f.S, f.io, step_at(T), NDA, IPRNT);
}

const std::string kAbandonRecords =
    "          At completion of startup, there was not enough\n"
    "          storage energy left to run the turbine ! \n";

TEST(Gonogo, StartDecisionWhileTheReceiverDelivers) {
  // ESMAX1 > ES > ESMIN1 holds energy back until noon in summer (days 120..280) and
  // until 17:00 otherwise; never a start in the last hour before sunset.
  struct Case { int32_t nda; float T, es; bool start; };
  const Case cases[] = {
      {200, 11.75f, 100.0f, false}, {200, 12.0f, 100.0f, true},
      {300, 16.75f, 100.0f, false}, {300, 17.0f, 100.0f, true},
      {120, 12.0f, 100.0f, true},   {119, 12.0f, 100.0f, false},
      {280, 12.0f, 100.0f, true},   {281, 12.0f, 100.0f, false},
      {200, 8.0f, 201.0f, true},    // above ESMAX1: any clock time
      {200, 13.0f, 25.0f, false},   // not above ESMIN1
      {200, 18.5f, 201.0f, false},  // SUNSET - 1 h
      {200, 18.25f, 201.0f, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    f.S.inp.ESMAX1 = 200.0f;
    f.S.day.SUNSET = 19.5f;
    f.S.rcv.IRON = 1;
    f.S.stg.ES = c.es;
    dispatch_at(f, c.T, c.nda);
    EXPECT_EQ(f.S.trb.ITSTUP, c.start ? 1 : 0) << c.nda << " " << c.T << " " << c.es;
    EXPECT_EQ(f.S.trb.ITOFF, c.start ? 0 : 1) << c.nda << " " << c.T;
    EXPECT_EQ(f.S.stp.PFS, c.start ? 66.25f : 0.0f) << c.nda << " " << c.T;
    EXPECT_EQ(f.S.trb.NTSTRT, c.start ? 1 : 0);
    EXPECT_EQ(f.S.trb.TOFF, c.start ? 5.0f : 5.25f);
  }
}

TEST(Gonogo, StartDecisionWithoutTheReceiver) {
  // ES above ESMIN2 but not above ESMAX2: from noon on, even after sunset.
  struct Case { float T, es; bool start; };
  const Case cases[] = {
      {11.75f, 100.0f, false}, {12.0f, 100.0f, true}, {20.0f, 100.0f, true},
      {20.0f, 25.0f, false},   {3.0f, 331.0f, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    f.S.day.SUNSET = 18.0f;
    f.S.rcv.IRON = 0;
    f.S.stg.ES = c.es;
    dispatch_at(f, c.T, 200);
    EXPECT_EQ(f.S.trb.ITSTUP, c.start ? 1 : 0) << c.T << " " << c.es;
    EXPECT_EQ(f.S.stp.PFS, c.start ? 66.25f : 0.0f) << c.T << " " << c.es;
  }
}

TEST(Gonogo, WarmStartAfterFourteenHoursOff) {
  Fixture f;
  set_grid(f.S);
  f.S.day.SUNSET = 18.0f;
  // Running at 19:00 when storage gives out: shut down.
  set_flags(f.S, 0, 0, 1, 0);
  f.S.stg.ES = 20.0f;
  f.S.stp.ISURP = 3;
  f.S.stp.PFS = 10.0f;
  dispatch_at(f, 19.0f, 100);
  ASSERT_EQ(f.S.trb.ITOFF, 1);
  EXPECT_EQ(f.S.trb.TOFF, 0.25f);
  f.S.stp.ISURP = 0;
  // Off over night: every step counts.
  for (float T = 19.25f; T <= 24.0f; T += 0.25f) dispatch_at(f, T, 100);
  for (float T = 0.25f; T <= 8.75f; T += 0.25f) dispatch_at(f, T, 101);
  EXPECT_EQ(f.S.trb.ITOFF, 1);
  EXPECT_EQ(f.S.trb.TOFF, 14.0f);
  // 09:00: the receiver delivers and storage holds enough.
  f.S.rcv.IRON = 1;
  f.S.stg.ES = 100.0f;
  dispatch_at(f, 9.0f, 101);
  EXPECT_EQ(f.S.trb.ITSTUP, 1);
  // 09:15: the steam generator warms up; minimum flow is still asked.
  dispatch_at(f, 9.25f, 101);
  EXPECT_EQ(f.S.stp.PFS, 66.25f);
  EXPECT_EQ(f.S.trb.TSYNC, 0.0f);
  // 09:30: ready (as the handler reports it): warm start timing from TOFF = 14 h.
  f.S.trb.ITRDY = 1;
  f.S.stp.ITURNON = 1;
  f.S.stp.PFS = 0.0f;
  dispatch_at(f, 9.5f, 101);
  EXPECT_FLOAT_EQ(f.S.trb.TSYNC, 9.74f);
  EXPECT_FLOAT_EQ(f.S.trb.TRAMP, 10.84f);
  EXPECT_EQ(f.S.stp.PFS, 66.25f);  // not yet synchronized: the floor
  f.S.stp.ITURNON = 0;
  // Along the ramp: 265 * (T - 9.74) / 1.1.
  dispatch_at(f, 10.25f, 101);
  EXPECT_NEAR(f.S.stp.PFS, 122.8636, 1e-3);
  dispatch_at(f, 10.75f, 101);
  EXPECT_NEAR(f.S.stp.PFS, 243.3182, 1e-3);
  EXPECT_EQ(f.S.trb.ITSTUP, 1);
  // Ramp over: rated, start completed.
  dispatch_at(f, 11.0f, 101);
  EXPECT_EQ(f.S.trb.ITSTUP, 0);
  EXPECT_EQ(f.S.trb.ITRATE, 1);
  EXPECT_EQ(f.S.stp.PFS, 265.0f);
  EXPECT_EQ(f.S.trb.TOFF, 0.0f);
  EXPECT_EQ(f.S.trb.ITRDY, 0);
  EXPECT_EQ(f.S.trb.NTSTRT, 1);
  EXPECT_EQ(f.S.trb.NTSTCM, 1);
}

TEST(Gonogo, StartTimingByOffTime) {
  struct Case { float toff, sync_delay, ramp; };
  const Case cases[] = {
      {11.75f, 0.2f, 0.55f}, {12.0f, 0.24f, 1.1f}, {71.75f, 0.24f, 1.1f}, {72.0f, 0.4f, 3.33f},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    set_flags(f.S, 0, 1, 0, 0);
    f.S.trb.TOFF = c.toff;
    f.S.trb.ITRDY = 1;
    f.S.stp.ITURNON = 1;
    dispatch_at(f, 8.0f, 100);
    EXPECT_FLOAT_EQ(f.S.trb.TSYNC, 8.0f + c.sync_delay) << c.toff;
    EXPECT_FLOAT_EQ(f.S.trb.TRAMP, 8.0f + c.sync_delay + c.ramp) << c.toff;
  }
}

TEST(Gonogo, RampFloorIsTheLargerOfMinimumFlowAndPfsmin) {
  Fixture f;
  set_grid(f.S);
  set_flags(f.S, 0, 1, 0, 0);
  f.S.inp.PFSMIN = 100.0f;
  f.S.trb.ITRDY = 1;
  f.S.trb.TSYNC = 10.0f;
  f.S.trb.TRAMP = 11.0f;
  dispatch_at(f, 10.25f, 100);  // ramp power 66.25 is below the floor
  EXPECT_EQ(f.S.stp.PFS, 100.0f);
  dispatch_at(f, 10.75f, 100);
  EXPECT_EQ(f.S.stp.PFS, 198.75f);
}

TEST(Gonogo, StorageShortDuringTheRampAbandonsTheStart) {
  for (int32_t iprnt : {1, 2}) {
    Fixture f;
    set_grid(f.S);
    set_flags(f.S, 0, 1, 0, 0);
    f.S.trb.ITRDY = 1;
    f.S.trb.TSYNC = 9.74f;
    f.S.trb.TRAMP = 10.84f;
    f.S.trb.TOFF = 14.0f;
    f.S.stp.ISURP = 3;  // the handler's re-dispatch after cutting PFS
    f.S.stp.PFS = 60.0f;
    dispatch_at(f, 10.25f, 100, iprnt);
    EXPECT_EQ(f.S.trb.ITOFF, 1);
    EXPECT_EQ(f.S.trb.ITSTUP, 0);
    EXPECT_EQ(f.S.trb.ITRDY, 0);
    EXPECT_EQ(f.S.trb.TOFF, 0.25f);
    EXPECT_EQ(f.S.stp.PFS, 0.0f);
    EXPECT_EQ(f.S.stp.ISURP, 0);
    EXPECT_EQ(f.S.stp.ITURNON, 0);
    EXPECT_EQ(f.prt.str(), iprnt >= 2 ? kAbandonRecords : std::string());
  }
}

TEST(Gonogo, StartUpCases) {
  // (ITRDY, ITURNON, ISURP, T): what the start-up branch does.
  enum Want { WAIT, ABANDON, COMPLETE };
  struct Case { int32_t itrdy, iturnon, isurp; float T; Want want; };
  const Case cases[] = {
      {0, 0, 0, 9.0f, WAIT},     {0, 0, 4, 9.0f, WAIT},     {0, 1, 3, 9.0f, ABANDON},
      {1, 1, 3, 9.0f, ABANDON},  {1, 0, 0, 11.0f, COMPLETE}, {1, 0, 3, 11.0f, ABANDON},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    set_flags(f.S, 0, 1, 0, 0);
    f.S.trb.ITRDY = c.itrdy;
    f.S.trb.TSYNC = 9.5f;
    f.S.trb.TRAMP = 10.6f;
    f.S.stp.ITURNON = c.iturnon;
    f.S.stp.ISURP = c.isurp;
    dispatch_at(f, c.T, 100, 2);
    const std::string label = std::to_string(c.itrdy) + std::to_string(c.iturnon) +
                              std::to_string(c.isurp);
    switch (c.want) {
      case WAIT:
        EXPECT_EQ(f.S.trb.ITSTUP, 1) << label;
        EXPECT_EQ(f.S.stp.PFS, 66.25f) << label;
        break;
      case ABANDON:
        EXPECT_EQ(f.S.trb.ITOFF, 1) << label;
        EXPECT_EQ(f.S.stp.PFS, 0.0f) << label;
        EXPECT_EQ(f.prt.str(), kAbandonRecords) << label;
        break;
      case COMPLETE:
        EXPECT_EQ(f.S.trb.ITRATE, 1) << label;
        EXPECT_EQ(f.S.stp.PFS, 265.0f) << label;
        EXPECT_EQ(f.S.trb.NTSTCM, 1) << label;
        break;
    }
  }
}

TEST(Gonogo, StartCutAtMidnightGoesOnWithItsStartUp) {
  // All four flags clear: the start-up branch.  Clock times already moved back a day.
  Fixture f;
  set_grid(f.S);
  set_flags(f.S, 0, 0, 0, 0);
  f.S.trb.ITRDY = 1;
  f.S.trb.TSYNC = -0.4f;
  f.S.trb.TRAMP = 0.1f;
  dispatch_at(f, 0.25f, 101);
  EXPECT_EQ(f.S.trb.ITRATE, 1);
  EXPECT_EQ(f.S.stp.PFS, 265.0f);
  EXPECT_EQ(f.S.trb.NTSTCM, 1);

  Fixture g;
  set_grid(g.S);
  set_flags(g.S, 0, 0, 0, 0);
  dispatch_at(g, 0.25f, 101);
  EXPECT_EQ(g.S.trb.ITSTUP, 1);
  EXPECT_EQ(g.S.stp.PFS, 66.25f);
}

TEST(Gonogo, StartOverMidnightCompletesOnTheNewDay) {
  // A start with its steam generator ready at 21:15: hot timing with a 4-hour ramp puts the
  // end of the ramp at 25.45 h.  The new day moves both clock times back 24 h; the receiver
  // clears ITSTUP at the first step, and the start goes on and completes at 01:45.
  Fixture f;
  set_grid(f.S);
  f.S.inp.RDH = 4.0f;
  set_flags(f.S, 0, 1, 0, 0);
  f.S.trb.ITRDY = 1;
  f.S.trb.TOFF = 2.0f;
  f.S.stp.ITURNON = 1;
  dispatch_at(f, 21.25f, 100);
  EXPECT_FLOAT_EQ(f.S.trb.TSYNC, 21.45f);
  EXPECT_FLOAT_EQ(f.S.trb.TRAMP, 25.45f);
  f.S.stp.ITURNON = 0;
  turbine_new_day(f.S);
  EXPECT_NEAR(f.S.trb.TSYNC, -2.55, 1e-5);
  EXPECT_NEAR(f.S.trb.TRAMP, 1.45, 1e-5);
  f.S.trb.ITSTUP = 0;  // the receiver's day start
  dispatch_at(f, 0.25f, 101);
  // halfway up the ramp's 4 hours: (0.25 + 2.55) / 4 of the rating
  EXPECT_NEAR(f.S.stp.PFS, 265.0 * (0.25 + 2.55) / 4.0, 0.01);
  EXPECT_EQ(f.S.trb.NTSTCM, 0);
  dispatch_at(f, 1.5f, 101);
  EXPECT_EQ(f.S.trb.NTSTCM, 1);
  EXPECT_EQ(f.S.trb.ITRATE, 1);
  EXPECT_EQ(f.S.stp.PFS, 265.0f);
  // Without a start under way the clock times stay.
  Fixture g;
  g.S.trb.TSYNC = 5.0f;
  turbine_new_day(g.S);
  EXPECT_EQ(g.S.trb.TSYNC, 5.0f);
}

TEST(Gonogo, RunningTurbineAfterTheHandlerCutItsFlow) {
  // TMFS * TPFSL = 66.25 MW is the smallest flow it runs on.
  enum Want { RATED, DERATED, OFF };
  struct Case { int32_t isurp; float pfs; Want want; float pfs_after; };
  const Case cases[] = {
      {0, 100.0f, RATED, 265.0f},   {3, 300.0f, RATED, 265.0f}, {3, 265.0f, RATED, 265.0f},
      {3, 150.0f, DERATED, 150.0f}, {3, 66.25f, DERATED, 66.25f},
      {3, 66.24f, OFF, 0.0f},       {4, 0.0f, OFF, 0.0f},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    set_flags(f.S, 0, 0, 1, 0);
    f.S.trb.ITRDY = 1;  // a stale hand-shake is undone by a shutdown
    f.S.trb.TOFF = 0.0f;
    f.S.stp.ISURP = c.isurp;
    f.S.stp.PFS = c.pfs;
    dispatch_at(f, 14.0f, 100);
    EXPECT_EQ(f.S.stp.PFS, c.pfs_after) << c.isurp << " " << c.pfs;
    EXPECT_EQ(f.S.trb.ITRATE, c.want == RATED ? 1 : 0) << c.pfs;
    EXPECT_EQ(f.S.trb.ITDRAT, c.want == DERATED ? 1 : 0) << c.pfs;
    EXPECT_EQ(f.S.trb.ITOFF, c.want == OFF ? 1 : 0) << c.pfs;
    if (c.want == OFF) {
      EXPECT_EQ(f.S.trb.TOFF, 0.25f);
      EXPECT_EQ(f.S.trb.ITRDY, 0);
    }
  }
}

TEST(Gonogo, RampRequestRerunsStorageWhenItHasAlreadyAdvanced) {
  // Storage ran this step with the minimum-flow request; the ramp now asks more, so ES
  // goes back to the start of the step and storage runs again with the new request.
  Fixture f;
  set_grid(f.S);
  set_flags(f.S, 0, 1, 0, 0);
  f.S.inp.TNKLF = 0.0f;
  f.S.inp.DLF = 0.0f;
  f.S.stg.ITRAIN = 2;
  f.S.trb.ITRDY = 1;
  f.S.trb.TSYNC = 10.0f;
  f.S.trb.TRAMP = 11.0f;
  f.S.drv.ESBEG = 110.0f;
  f.S.stg.ES = R(110.0 - 0.25 * 66.25);
  f.S.stg.advanced = true;
  f.S.stp.PFS = 66.25f;
  GONOGO(f.S, f.io, step_at(10.5f), 100, 0);
  EXPECT_EQ(f.S.stp.PFS, 132.5f);
  EXPECT_NEAR(f.S.stg.ES, 110.0 - 0.25 * 132.5, 1e-4);
  EXPECT_EQ(f.S.stp.ISURP, 0);

  // The same request as storage already ran with: nothing to redo.
  f.S.stg.ES = 80.0f;
  GONOGO(f.S, f.io, step_at(10.5f), 100, 0);
  EXPECT_EQ(f.S.stp.PFS, 132.5f);
  EXPECT_EQ(f.S.stg.ES, 80.0f);
}

TEST(Gonogo, RampRequestRerunsStorageAfterABalanceThatLeftTheEnergyWhereItWas) {
  // Storage full: the step's charge is cut to what covers the minimum-flow draw and the
  // losses, and the balanced step leaves the energy at 330 MWh.  Storage has advanced all
  // the same: the ramp's larger request runs it again.
  Fixture f;
  set_grid(f.S);
  set_flags(f.S, 0, 1, 0, 0);
  f.S.stg.ITRAIN = Trains::BOTH;
  f.S.trb.ITRDY = 1;
  f.S.trb.TSYNC = 10.0f;
  f.S.trb.TRAMP = 11.0f;
  f.S.stg.ES = 330.0f;
  f.S.drv.ESBEG = 330.0f;
  storage_step_start(f.S);
  f.S.stp.PTS = 200.0f;
  f.S.stp.PFS = 66.25f;
  const int32_t K = step_at(10.5f);
  STRG(f.S, f.io, K, 100, 0);
  ASSERT_EQ(f.S.stp.ISURP, IsurpCode::PTS_EXCESS);
  f.S.stp.PTS = R(D(f.S.stp.PTS) - f.S.stp.SUPTS);  // the handler's cut
  f.S.stp.ISURP = 0;
  STRG(f.S, f.io, K, 100, 0);
  ASSERT_EQ(f.S.stp.ISURP, 0);
  ASSERT_EQ(f.S.stg.ES, 330.0f);
  GONOGO(f.S, f.io, K, 100, 0);
  EXPECT_EQ(f.S.stp.PFS, 132.5f);
  // 330 + 0.25 * (PTS - TNKLS2 - TPLDD - 132.5) with PTS = 66.25 + TNKLS2 + TPLDD
  EXPECT_NEAR(f.S.stg.ES, 330.0 - 0.25 * (132.5 - 66.25), 1e-3);
  EXPECT_EQ(f.S.stp.ISURP, 0);
}

}  // namespace
}  // namespace albedra
