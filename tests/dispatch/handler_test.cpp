// Mismatch handler: discards at the receiver, cuts of the turbine flow with re-dispatch,
// and the steam generator's ready report.
#include <gtest/gtest.h>

#include "dispatch/handler.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using test::set_grid;

constexpr int32_t KSTEP = 53;  // 13:00 on the 0.25 h grid

// A running receiver feeding a charging train with room in the tanks; flat loss curves:
// piping 0.0003 * 365 = 0.1095 MW, receiver 27.4 MW.
void receiver_delivering(SimState& S) {
  set_grid(S);
  for (int i = 1; i <= 9; ++i) S.inp.YXLP[i] = 0.0003f;
  S.day.DBT[KSTEP] = 80.0f;
  S.day.WS[KSTEP] = 3.0f;
  S.rcv.IRCOFF = 0;
  S.rcv.IRON = 1;
  S.stg.ITRAIN = 1;
  S.stg.ES = 100.0f;
  S.drv.ESBEG = 100.0f;
}

TEST(Handler, PartialDiscardDefocusesTheExcess) {
  // 300 MW offered, storage takes 200: the receiver only needs (200.1095 + 27.4) / 0.948.
  for (int32_t iturnon : {0, 1}) {
    Fixture f;
    receiver_delivering(f.S);
    f.S.day.PTR[KSTEP] = 400.0f;
    f.S.stp.PTS = 300.0f;
    f.S.stp.SUPTS = 100.0f;
    f.S.stp.SPTS = 5.0f;  // discarded earlier in this step
    f.S.stp.ISURP = 2;
    f.S.stp.ITURNON = iturnon;
    if (iturnon == 1) f.S.stg.ITRAIN = 3;  // so that storage keeps the request it is given
    HANDLER(f.S, f.io, KSTEP, 200, 0);
    EXPECT_EQ(f.S.stp.PTS, 200.0f);
    EXPECT_EQ(f.S.stp.PWF, 200.0f);
    EXPECT_NEAR(f.S.stp.PTWF, 200.1095, 1e-4);
    EXPECT_NEAR(f.S.day.PTR[KSTEP], 239.9889, 1e-3);
    EXPECT_NEAR(f.S.stp.SUPTR, 160.0111, 1e-3);
    EXPECT_EQ(f.S.stp.SPTS, 105.0f);
    EXPECT_EQ(f.S.rcv.IRON, 1);
    EXPECT_EQ(f.S.rcv.IRCOFF, 0);
    EXPECT_EQ(f.S.stp.ISURP, 0);
    if (iturnon == 1) {
      EXPECT_EQ(f.S.stp.PFS, 66.25f);  // keeps asking for minimum flow
    }
  }
}

TEST(Handler, PartialDiscardBelowParasiticsStopsCountingTheReceiverAsDelivering) {
  // 40 MW to storage: PTWF 40.1095 is above minimum flow (36.5) but below the pump
  // parasitic's thermal equivalent once the field load is large.
  Fixture f;
  receiver_delivering(f.S);
  f.S.inp.PA[1] = 3e-5f;  // 17.67 MW of field load
  f.S.day.PTR[KSTEP] = 300.0f;
  f.S.stp.PTS = 100.0f;
  f.S.stp.SUPTS = 60.0f;
  f.S.stp.ISURP = 2;
  HANDLER(f.S, f.io, KSTEP, 200, 0);
  EXPECT_EQ(f.S.stp.PTS, 40.0f);
  EXPECT_EQ(f.S.rcv.IRON, 0);
  EXPECT_EQ(f.S.rcv.IRCOFF, 0);
}

TEST(Handler, CutBelowMinimumFlowDiscardsEverything) {
  // PTS 40 cut by 10: PTWF 30.1095 <= RMF * RS = 36.5.  The whole offer is discarded and
  // the whole incident power defocused; the receiver shuts down (IFILL = 2) or holds.
  struct Case { int32_t ifill, ircoff, ihold, irstup, nhold; float tcool; };
  const Case cases[] = {{2, 1, 0, 0, 0, 0.25f}, {1, 0, 1, 1, 1, 8.0f}};
  for (const Case& c : cases) {
    Fixture f;
    receiver_delivering(f.S);
    f.S.inp.IFILL = c.ifill;
    f.S.day.PTR[KSTEP] = 80.0f;
    f.S.stp.PTS = 40.0f;
    f.S.stp.SUPTS = 10.0f;
    f.S.stp.ISURP = 2;
    HANDLER(f.S, f.io, KSTEP, 200, 0);
    EXPECT_EQ(f.S.stp.SPTS, 40.0f);
    EXPECT_NEAR(f.S.stp.SUPTR, 80.0, 1e-4);
    EXPECT_EQ(f.S.day.PTR[KSTEP], 0.0f);
    EXPECT_EQ(f.S.stp.PTS, 0.0f);
    EXPECT_EQ(f.S.stp.PTWF, 0.0f);
    EXPECT_EQ(f.S.stp.PWF, 0.0f);
    EXPECT_EQ(f.S.rcv.IRON, 0);
    EXPECT_EQ(f.S.rcv.IRCOFF, c.ircoff) << c.ifill;
    EXPECT_EQ(f.S.rcv.IHOLD, c.ihold) << c.ifill;
    EXPECT_EQ(f.S.rcv.IRSTUP, c.irstup) << c.ifill;
    EXPECT_EQ(f.S.rcv.NHOLD, c.nhold) << c.ifill;
    EXPECT_EQ(f.S.rcv.TCOOL, c.tcool) << c.ifill;
    EXPECT_EQ(f.S.stp.WTIME, 0.25f);
    EXPECT_EQ(f.S.stp.ISURP, 0);
  }
}

TEST(Handler, OfferBelowStorageMinimumIsDiscarded) {
  Fixture f;
  receiver_delivering(f.S);
  f.S.inp.PTSMIN = 50.0f;
  f.S.day.PTR[KSTEP] = 70.0f;
  f.S.stp.PTS = 30.0f;
  f.S.stp.SUPTS = 30.0f;
  f.S.stp.SPTS = 2.0f;
  f.S.stp.ISURP = 1;
  HANDLER(f.S, f.io, KSTEP, 200, 0);
  EXPECT_EQ(f.S.stp.SPTS, 32.0f);
  EXPECT_EQ(f.S.stp.SUPTR, 70.0f);
  EXPECT_EQ(f.S.stp.PTS, 0.0f);
  EXPECT_EQ(f.S.rcv.IRCOFF, 1);
  EXPECT_EQ(f.S.stp.ISURP, 0);
}

TEST(Handler, StorageShortCutsTheFlowAndRedispatches) {
  // A rated turbine asking 265 MW with 100 MW it cannot get: derated at 165 MW; with 200 MW
  // short, 65 MW is below minimum flow and the turbine shuts down.  No re-dispatch for a
  // strategy other than 0 and 1.
  struct Case { int32_t idisp; float upfs, pfs; int32_t itrate, itdrat, itoff; };
  const Case cases[] = {
      {0, 100.0f, 165.0f, 0, 1, 0},
      {0, 200.0f, 0.0f, 0, 0, 1},
      {2, 100.0f, 165.0f, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_grid(f.S);
    f.S.inp.IDISP = c.idisp;
    f.S.trb.ITOFF = 0;
    f.S.trb.ITRATE = 1;
    f.S.stg.ITRAIN = 2;
    f.S.stg.ES = 200.0f;
    f.S.drv.ESBEG = 200.0f;
    f.S.stp.PFS = 265.0f;
    f.S.stp.UPFS = c.upfs;
    f.S.stp.ISURP = 3;
    HANDLER(f.S, f.io, KSTEP, 200, 0);
    EXPECT_EQ(f.S.stp.PFS, c.pfs) << c.idisp << " " << c.upfs;
    EXPECT_EQ(f.S.trb.ITRATE, c.itrate) << c.idisp << " " << c.upfs;
    EXPECT_EQ(f.S.trb.ITDRAT, c.itdrat) << c.idisp << " " << c.upfs;
    EXPECT_EQ(f.S.trb.ITOFF, c.itoff) << c.idisp << " " << c.upfs;
    EXPECT_EQ(f.S.stp.ISURP, 0);
  }
}

TEST(Handler, PfsminAboveMinimumFlowAnswersNothingDeliverableEachTime) {
  // A starting turbine keeps asking for 66.25 MW, storage delivers nothing under 100 MW.
  Fixture f;
  set_grid(f.S);
  f.S.inp.PFSMIN = 100.0f;
  f.S.trb.ITOFF = 0;
  f.S.trb.ITSTUP = 1;
  f.S.stg.ES = 200.0f;
  f.S.drv.ESBEG = 200.0f;
  f.S.stp.PFS = 66.25f;
  f.S.stp.UPFS = 66.25f;
  f.S.stp.ISURP = 4;
  for (int call = 1; call <= 3; ++call) {
    HANDLER(f.S, f.io, KSTEP, 200, 0);
    EXPECT_EQ(f.S.stp.ISURP, 4) << call;
    EXPECT_EQ(f.S.stp.PFS, 66.25f) << call;
    EXPECT_EQ(f.S.trb.ITSTUP, 1) << call;
  }
  EXPECT_EQ(f.S.stg.ES, 200.0f);
}

TEST(Handler, SteamGeneratorStillWarmingUpOnlyStopsTheFlow) {
  Fixture f;
  set_grid(f.S);
  f.S.trb.ITOFF = 0;
  f.S.trb.ITSTUP = 1;
  f.S.stg.IESTUP = 1;
  f.S.stp.PFS = 66.25f;
  f.S.stp.ITURNON = 1;
  for (int call = 1; call <= 3; ++call) HANDLER(f.S, f.io, KSTEP, 200, 0);
  EXPECT_EQ(f.S.stp.PFS, 0.0f);
  EXPECT_EQ(f.S.stp.ITURNON, 1);
  EXPECT_EQ(f.S.trb.ITRDY, 0);
  EXPECT_EQ(f.S.trb.TSYNC, 0.0f);
}

TEST(Handler, SteamGeneratorReadyFixesTheStartTiming) {
  // Ready at 13:00 after 14 h off: a warm start, synchronized at 13.24 h, ramp to 14.34 h.
  // Storage had run with the minimum-flow request; it runs again with the new request.
  Fixture f;
  set_grid(f.S);
  f.S.inp.TNKLF = 0.0f;
  f.S.inp.DLF = 0.0f;
  f.S.trb.ITOFF = 0;
  f.S.trb.ITSTUP = 1;
  f.S.trb.TOFF = 14.0f;
  f.S.stg.ITRAIN = 2;
  f.S.drv.ESBEG = 100.0f;
  f.S.stg.ES = R(100.0 - 0.25 * 66.25);
  f.S.stg.advanced = true;
  f.S.stp.PFS = 66.25f;
  f.S.stp.ITURNON = 1;
  HANDLER(f.S, f.io, KSTEP, 200, 0);
  EXPECT_EQ(f.S.trb.ITRDY, 1);
  EXPECT_FLOAT_EQ(f.S.trb.TSYNC, 13.24f);
  EXPECT_FLOAT_EQ(f.S.trb.TRAMP, 14.34f);
  EXPECT_EQ(f.S.stp.PFS, 66.25f);
  EXPECT_EQ(f.S.stp.ITURNON, 0);
  EXPECT_EQ(f.S.stp.ISURP, 0);
  EXPECT_NEAR(f.S.stg.ES, 100.0 - 0.25 * 66.25, 1e-4);
}

}  // namespace
}  // namespace albedra
