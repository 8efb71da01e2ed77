// Thermal storage: limits with their tolerance, losses, train start-ups and the balance.
//
// Defaults used throughout: DELT 0.25 h, LS 1 with tank loss TNKLF 0.1 MW, CLF 0, DLF 0.14
// scaled by (PFSMAX/REFPC)^0.3333 = (270/264)^0.3333 = 1.0075183 to TPLDD = 0.14105257 MW,
// the charging train starts at once (TSTCR = ESTCR = 0), the extraction train needs one
// 0.25 h warm-up step drawing PWARMD = 30 MW.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dispatch/storage.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

constexpr float TPLDD = 0.14105257f;

void call(Fixture& f, float pts, float pfs) {
  f.S.stp.PTS = pts;
  f.S.stp.PFS = pfs;
  STRG(f.S, f.io, 10, 1, 0);
}

TEST(Storage, LimitsWithTolerance) {
  struct Case {
    const char* name;
    float pts, pfs, ptsmin, pfsmin;
    int32_t ISURP;
    float SUPTS, UPFS, ES;
  };
  const Case cases[] = {
      // accepted: ES = 100 + 0.25 * (PTS - 0.1)
      {"PTSMAX + 0.0005 passes", 375.0005f, 0, 0, 0, 0, 0, 0, 193.725125f},
      {"PTSMAX + 0.002", 375.002f, 0, 0, 0, 2, 0.002f, 0, 100},
      {"PTSMIN - 0.0005 passes", 49.9995f, 0, 50, 0, 0, 0, 0, 112.474875f},
      {"below PTSMIN - 0.001", 49.998f, 0, 50, 0, 1, 49.998f, 0, 100},
      {"PFSMAX + 0.002", 0, 270.002f, 0, 0, 3, 0, 0.002f, 100},
      {"below PFSMIN - 0.001", 0, 49.998f, 0, 50, 4, 0, 49.998f, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.S.stg.ES = 100.0f;
    f.S.inp.PTSMIN = c.ptsmin;
    f.S.inp.PFSMIN = c.pfsmin;
    call(f, c.pts, c.pfs);
    EXPECT_EQ(f.S.stp.ISURP, c.ISURP);
    EXPECT_NEAR(f.S.stp.SUPTS, c.SUPTS, 4e-5);
    EXPECT_NEAR(f.S.stp.UPFS, c.UPFS, 4e-5);
    EXPECT_NEAR(f.S.stg.ES, c.ES, 1e-4);
    EXPECT_EQ(f.S.stg.ITRAIN, c.ISURP == 0 ? 1 : 0);
  }
}

TEST(Storage, FullStorageStillAcceptsItsLosses) {
  Fixture f;
  f.S.inp.CLF = 2.0f;  // LS 1: TPLDC = CLF
  f.S.stg.ES = 330.0f;
  f.S.stg.ITRAIN = 1;
  call(f, 100.0f, 0.0f);
  EXPECT_EQ(f.S.stp.ISURP, IsurpCode::PTS_EXCESS);
  EXPECT_FLOAT_EQ(f.S.stp.SUPTS, 97.9f);  // PTS - (TNKLS2 + TNKLS1 + TPLDC)
  EXPECT_FLOAT_EQ(f.S.stg.ES, 330.0f);
  // the handler's cut balances the step
  f.S.stp.ISURP = 0;
  call(f, 100.0f - f.S.stp.SUPTS, 0.0f);
  EXPECT_EQ(f.S.stp.ISURP, 0);
  EXPECT_NEAR(f.S.stg.ES, 330.0f, 1e-3);
}

TEST(Storage, StorageNearEmptyDeliversWhatItHolds) {
  struct Case {
    float es;
    float UPFS;
  };
  // PFSOK = (ES - EMIN)/DELT - TNKLS2 - TNKLS1 - TPLDD, not below 0
  const Case cases[] = {{0.0f, 100.0f}, {20.0f, 100.0f - (80.0f - 0.1f - TPLDD)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.es);
    Fixture f;
    f.S.stg.ES = c.es;
    f.S.stg.ITRAIN = 2;
    call(f, 0.0f, 100.0f);
    EXPECT_EQ(f.S.stp.ISURP, IsurpCode::PFS_EXCESS);
    EXPECT_NEAR(f.S.stp.UPFS, c.UPFS, 1e-4);
    EXPECT_FLOAT_EQ(f.S.stg.ES, c.es);
    f.S.stp.ISURP = 0;
    call(f, 0.0f, 100.0f - f.S.stp.UPFS);
    if (c.es > 0.0f) {
      EXPECT_EQ(f.S.stp.ISURP, 0);
      EXPECT_NEAR(f.S.stg.ES, 0.0f, 1e-3);
    }
  }
}

TEST(Storage, LossModels) {
  struct Case {
    int32_t LS;
    float TNKLF;
    float TPLDC, TNKLS1, TNKLS2, ES;
  };
  // both trains running, ES 100, PTS = PFS = 100, CLF 2, A = (1, 0.01, 0.0001);
  // (PTSMAX/REFPC)^0.3333 = 1.1240976; ES + 0.25 * (PTS - TPLDC - TNKLS2 - PFS - TPLDD - TNKLS1)
  const Case cases[] = {
      {1, 0.1f, 2.0f, 0.0f, 0.1f, 99.4397369f},
      {2, 1000.0f, 2.2481953f, 3.0f, 0.1f, 98.627688f},  // TNKLS2 = ES / TNKLF
      {3, 0.1f, 2.2481953f, 0.0f, 0.1f, 99.377688f},
      {4, 0.1f, 0.0f, 0.0f, 0.0f, 99.9647369f},  // no such model: only the train loss
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.LS);
    Fixture f;
    f.S.inp.LS = c.LS;
    f.S.inp.TNKLF = c.TNKLF;
    f.S.inp.CLF = 2.0f;
    f.S.inp.A[1] = 1.0f;
    f.S.inp.A[2] = 0.01f;
    f.S.inp.A[3] = 0.0001f;
    f.S.stg.ES = 100.0f;
    f.S.stg.ITRAIN = 3;
    call(f, 100.0f, 100.0f);
    EXPECT_EQ(f.S.stp.ISURP, 0);
    EXPECT_NEAR(f.S.stp.TPLDC, c.TPLDC, 1e-6);
    EXPECT_NEAR(f.S.stp.TPLDD, TPLDD, 1e-7);
    EXPECT_NEAR(f.S.stp.TNKLS1, c.TNKLS1, 1e-6);
    EXPECT_NEAR(f.S.stp.TNKLS2, c.TNKLS2, 1e-7);
    EXPECT_NEAR(f.S.stg.ES, c.ES, 1e-4);
  }
}

TEST(Storage, TankLossProportionalToContentMayEmptyTheTank) {
  Fixture f;
  f.S.inp.LS = 2;
  f.S.stg.ES = 5.0f;  // TNKLS2 = 5 / 0.1 = 50 MW
  call(f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(f.S.stp.TNKLS2, 50.0f);
  EXPECT_FLOAT_EQ(f.S.stp.TNKLS1, 0.0f);
  EXPECT_EQ(f.S.stp.ISURP, 0);
  EXPECT_FLOAT_EQ(f.S.stg.ES, -7.5f);  // idle trains: no limit is tested
}

TEST(Storage, OneStepExtractionWarmUp) {
  Fixture f;
  f.S.stg.ES = 100.0f;
  call(f, 0.0f, 100.0f);
  EXPECT_FLOAT_EQ(f.S.stp.PFS, 0.0f);
  EXPECT_EQ(f.S.stp.ITURNON, 1);
  EXPECT_EQ(f.S.stp.ISURP, 0);
  EXPECT_EQ(f.S.stg.IESTUP, 1);
  EXPECT_FLOAT_EQ(f.S.stg.TESTUP, 0.25f);
  EXPECT_FLOAT_EQ(f.S.stg.EESTUP, 7.5f);
  EXPECT_EQ(f.S.stg.ITRAIN, 0);
  EXPECT_FLOAT_EQ(f.S.stp.ESTRT, 30.0f);
  EXPECT_NEAR(f.S.stp.TPLDD, TPLDD, 1e-7);
  // 100 - 0.25 * 0.1 - 0.25 * (TPLDD + 30)
  EXPECT_NEAR(f.S.stg.ES, 92.4397369f, 1e-4);

  f.S.stp.ITURNON = 0;  // next step
  f.S.stp.ESTRT = 0.0f;
  call(f, 0.0f, 100.0f);
  EXPECT_FLOAT_EQ(f.S.stp.PFS, 100.0f);
  EXPECT_EQ(f.S.stp.ITURNON, 1);
  EXPECT_EQ(f.S.stg.IESTUP, 0);
  EXPECT_FLOAT_EQ(f.S.stg.TESTUP, 0.0f);
  EXPECT_EQ(f.S.stg.ITRAIN, 2);
  EXPECT_FLOAT_EQ(f.S.stp.ESTRT, 0.0f);
  EXPECT_NEAR(f.S.stg.ES, 67.3794737f, 1e-4);
}

TEST(Storage, ChargingStartUpBelowTheTrainLoss) {
  struct Row {
    float pts;
    int32_t ICSTUP;
    float TCSTUP, ECSTUP;
    int32_t ITRAIN;
    float CSTRT, TPLDC, ES;
  };
  // CLF 5, TSTCR 0.5 h, ESTCR 10 MWh; each idle step loses 0.25 * 0.1 of ES
  const Row rows[] = {
      {3, 1, 0.25f, 0, 0, 0, 5, 99.975f},
      {3, 1, 0.5f, 0, 0, 0, 5, 99.95f},
      {3, 1, 0.75f, 0, 0, 0, 5, 99.925f},  // time met, energy never grows
      {0, 0, 0, 0, 0, 0, 0, 99.9f},        // nothing offered: abandoned
      {45, 1, 0.25f, 10, 0, 40, 5, 99.875f},
      {45, 1, 0.5f, 20, 0, 40, 5, 99.85f},
      {45, 0, 0, 0, 1, 0, 5, 109.825f},  // complete: runs in the same call
  };
  Fixture f;
  f.S.inp.CLF = 5.0f;
  f.S.inp.TSTCR = 0.5f;
  f.S.inp.ESTCR = 10.0f;
  f.S.stg.ES = 100.0f;
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(i++);
    call(f, r.pts, 0.0f);
    EXPECT_EQ(f.S.stp.ISURP, 0);
    EXPECT_EQ(f.S.stg.ICSTUP, r.ICSTUP);
    EXPECT_FLOAT_EQ(f.S.stg.TCSTUP, r.TCSTUP);
    EXPECT_FLOAT_EQ(f.S.stg.ECSTUP, r.ECSTUP);
    EXPECT_EQ(f.S.stg.ITRAIN, r.ITRAIN);
    EXPECT_FLOAT_EQ(f.S.stp.CSTRT, r.CSTRT);
    EXPECT_FLOAT_EQ(f.S.stp.TPLDC, r.TPLDC);
    EXPECT_NEAR(f.S.stg.ES, r.ES, 1e-4);
  }
}

TEST(Storage, UndoneStartUpIsNotBookedTwice) {
  struct Case {
    const char* name;
    float pts1, pfs1, pts2, pfs2;
    int32_t ISURP;
  };
  const Case cases[] = {
      {"charging", 100.0f, 0.0f, 400.0f, 0.0f, IsurpCode::PTS_EXCESS},
      {"extraction", 0.0f, 100.0f, 0.0f, 300.0f, IsurpCode::PFS_EXCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.S.inp.TSTCR = 0.5f;
    f.S.stg.ES = 100.0f;
    call(f, c.pts1, c.pfs1);
    EXPECT_GT(f.S.stp.CSTRT + f.S.stp.ESTRT, 0.0f);
    // the caller undoes the call and asks again; the second call stops at a limit
    f.S.stg.ES = 100.0f;
    call(f, c.pts2, c.pfs2);
    EXPECT_EQ(f.S.stp.ISURP, c.ISURP);
    EXPECT_FLOAT_EQ(f.S.stp.CSTRT, 0.0f);
    EXPECT_FLOAT_EQ(f.S.stp.ESTRT, 0.0f);
    EXPECT_FLOAT_EQ(f.S.stg.ES, 100.0f);
  }
}

TEST(Storage, EnergyBalanceOverSeveralCalls) {
  struct Req {
    float pts, pfs;
  };
  // charge; charge while the steam generator warms up; charge and extract
  const Req reqs[] = {{100, 0}, {100, 200}, {100, 200}};
  Fixture f;
  f.S.stg.ES = 50.0f;
  double booked = 50.0;
  for (const Req& r : reqs) {
    f.S.stp.CSTRT = f.S.stp.ESTRT = 0.0f;
    f.S.stp.ITURNON = 0;
    call(f, r.pts, r.pfs);
    ASSERT_EQ(f.S.stp.ISURP, 0);
    const StepValues& s = f.S.stp;
    booked += 0.25 * (D(s.PTS) - s.TPLDC - s.CSTRT - s.PFS - s.TPLDD - s.ESTRT - s.TNKLS1 -
                      s.TNKLS2);
  }
  // 50 + 0.25 * (300 - 3 * 0.1 - 30 - 2 * TPLDD - 200)
  EXPECT_NEAR(f.S.stg.ES, 67.3544737f, 1e-4);
  EXPECT_NEAR(booked, 67.3544737, 1e-4);
  EXPECT_EQ(f.S.stg.ITRAIN, 3);
}

// A step in which the handler cuts the request storage could not meet and calls storage
// again ends as one call with the cut request from the same start would: the same energy,
// trains and losses.  Only a start-up in progress differs: every call advances it, the
// repeated one too.
TEST(Storage, RepeatedCallAfterACutIsOneCallWithTheCutRequest) {
  struct Case {
    const char* name;
    int32_t ITRAIN;
    float ES, PTS, PFS;
    float TSTCR;          // charging-train start-up time [h]
    int32_t ISURP;        // what the first call reports
    float TCSTUP_twice;   // the charging start-up's hours after the two calls
  };
  const Case cases[] = {
      {.name = "full, both running", .ITRAIN = Trains::BOTH, .ES = 330, .PTS = 300, .PFS = 100,
       .TSTCR = 0, .ISURP = IsurpCode::PTS_EXCESS, .TCSTUP_twice = 0},
      {.name = "nearly empty, extracting", .ITRAIN = Trains::EXTRACTION, .ES = 10, .PTS = 0,
       .PFS = 200, .TSTCR = 0, .ISURP = IsurpCode::PFS_EXCESS, .TCSTUP_twice = 0},
      {.name = "nearly empty, charging train warming up", .ITRAIN = Trains::EXTRACTION,
       .ES = 10, .PTS = 50, .PFS = 200, .TSTCR = 1, .ISURP = IsurpCode::PFS_EXCESS,
       .TCSTUP_twice = 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture twice, once;
    for (Fixture* f : {&twice, &once}) {
      f->S.inp.TSTCR = c.TSTCR;
      f->S.stg.ITRAIN = c.ITRAIN;
      f->S.stg.ES = c.ES;
      f->S.drv.ESBEG = c.ES;
      storage_step_start(f->S);
    }
    call(twice, c.PTS, c.PFS);
    ASSERT_EQ(twice.S.stp.ISURP, c.ISURP);
    EXPECT_FALSE(twice.S.stg.advanced);
    EXPECT_EQ(twice.S.stg.ES, c.ES);
    const float PTS = c.PTS - twice.S.stp.SUPTS, PFS = c.PFS - twice.S.stp.UPFS;
    twice.S.stp.ISURP = 0;
    call(twice, PTS, PFS);
    call(once, PTS, PFS);
    for (const Fixture* f : {&twice, &once}) {
      EXPECT_EQ(f->S.stp.ISURP, 0);
      EXPECT_TRUE(f->S.stg.advanced);
    }
    EXPECT_EQ(twice.S.stg.ES, once.S.stg.ES);
    EXPECT_EQ(twice.S.stg.ITRAIN, once.S.stg.ITRAIN);
    EXPECT_EQ(twice.S.stp.TPLDC, once.S.stp.TPLDC);
    EXPECT_EQ(twice.S.stp.TPLDD, once.S.stp.TPLDD);
    EXPECT_EQ(twice.S.stp.TNKLS2, once.S.stp.TNKLS2);
    EXPECT_EQ(twice.S.stp.CSTRT, once.S.stp.CSTRT);
    EXPECT_FLOAT_EQ(twice.S.stg.TCSTUP, c.TCSTUP_twice);
    EXPECT_FLOAT_EQ(once.S.stg.TCSTUP, c.TCSTUP_twice / 2);
  }
}

// The same bits or both NaN.
bool same(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// STRG's shortcut for an idle storage leaves what the rules in full leave, over the loss
// models and the stored energies and requests where it could differ: zeros of both signs,
// a negative request, denormals, the largest floats, infinities, NaN; and it leaves a
// storage with a train running or a start-up under way to the rules in full.
TEST(Storage, IdleShortcutLeavesWhatTheFullRulesLeave) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float energies[] = {0.0f, -0.0f, 1.0e-45f, 250.0f, 3.0e38f, -3.0e38f, inf, nan};
  const float requests[] = {0.0f, -0.0f, -1.0f, -1.0e-45f, 5.0f, nan};
  for (int32_t LS : {1, 2, 3}) {
    for (const float ES : energies) {
      for (const float pts : requests) {
        for (const float pfs : requests) {
          for (int32_t state = 0; state < 4; ++state) {
            SCOPED_TRACE(testing::Message() << "LS " << LS << " ES " << ES << " PTS " << pts
                                            << " PFS " << pfs << " state " << state);
            Fixture a, b;
            for (Fixture* f : {&a, &b}) {
              f->S.inp.LS = LS;
              f->S.inp.DELT = 0.1f;
              f->S.inp.TNKLF = LS == 2 ? 300.0f : 0.7f;
              f->S.inp.A[1] = 0.5f;
              f->S.inp.A[2] = 0.003f;
              f->S.inp.A[3] = 1.0e-6f;
              f->S.inp.CLF = 2.0f;
              f->S.stg.ES = ES;
              f->S.stg.ITRAIN = state == 1 ? Trains::EXTRACTION : Trains::NONE;
              f->S.stg.ICSTUP = state == 2 ? 1 : 0;
              f->S.stg.IESTUP = state == 3 ? 1 : 0;
              f->S.stp.SUPTS = f->S.stp.TPLDC = f->S.stp.CSTRT = 9.0f;  // of an earlier call
              f->S.stp.PTS = pts;
              f->S.stp.PFS = pfs;
            }
            STRG(a.S, a.io, 10, 1, 0);
            storage_balance(b.S);
            const StepValues &x = a.S.stp, &y = b.S.stp;
            EXPECT_TRUE(same(x.SUPTS, y.SUPTS) && same(x.UPFS, y.UPFS) && same(x.TPLDC, y.TPLDC) &&
                        same(x.TPLDD, y.TPLDD) && same(x.TNKLS1, y.TNKLS1) &&
                        same(x.TNKLS2, y.TNKLS2) && same(x.CSTRT, y.CSTRT) &&
                        same(x.ESTRT, y.ESTRT) && same(x.PFS, y.PFS));
            EXPECT_EQ(x.ISURP, y.ISURP);
            EXPECT_EQ(x.ITURNON, y.ITURNON);
            const StorageState &g = a.S.stg, &h = b.S.stg;
            EXPECT_TRUE(same(g.ES, h.ES) && same(g.TCSTUP, h.TCSTUP) && same(g.ECSTUP, h.ECSTUP) &&
                        same(g.TESTUP, h.TESTUP) && same(g.EESTUP, h.EESTUP));
            EXPECT_EQ(g.advanced, h.advanced);
            EXPECT_EQ(g.ITRAIN, h.ITRAIN);
            EXPECT_EQ(g.ICSTUP, h.ICSTUP);
            EXPECT_EQ(g.IESTUP, h.IESTUP);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace albedra
