// Step booking, day closing and the end-of-run values.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "albedra/errors.h"
#include "driver/accounting.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

// The booking one quantity at a time, as the rules state it: every flow DELT times its value
// into its total, the parasitics turned into kWh first, the hours by condition.
bool reference_booking(SimState& S) {
  Totals& t = S.tot;
  StepValues& s = S.stp;
  const double DELT = S.inp.DELT;
  const int32_t K = S.drv.K;
  const float DNI = S.day.DNI[K];
  bool finite = true;
  auto book = [&](float& total, double add) {
    total = R(D(total) + add);
    finite = finite && std::isfinite(total);
  };
  book(t.THLDH, DELT * s.HLDH);
  book(t.DHLDH, DELT * s.HLDH);
  t.THLDT = R(D(t.THLDT) + s.HLDT);
  if (S.stg.ES > t.ESPEAK) t.ESPEAK = S.stg.ES;
  if (s.GPFT > 0.0f) (S.trb.ITRATE == 1 ? t.DRTRHR : t.DDTRHR) = R(D(S.trb.ITRATE == 1 ? t.DRTRHR : t.DDTRHR) + DELT);
  if (s.PTWF > 0.0f) t.DRCVHR = R(t.DRCVHR + DELT);
  if (S.drv.IFORC + S.drv.ISCHED == 0) book(t.DDNI, D(S.inp.FS) * DNI * DELT * 0.001_r);
  book(t.DIRR, DELT * DNI * 0.001_r);
  book(t.DPTR, DELT * S.day.PTR[K]);
  const std::pair<float StepValues::*, float Totals::*> flows[] = {
      {&StepValues::PTWF, &Totals::DPTWF},   {&StepValues::PWF, &Totals::DPWF},
      {&StepValues::PTS, &Totals::DPTS},     {&StepValues::SPTR, &Totals::DSPTR},
      {&StepValues::SPTS, &Totals::DSPTS},   {&StepValues::SUPTR, &Totals::DSUPTR},
      {&StepValues::PLRMF, &Totals::DPLRMF}, {&StepValues::RCVRST, &Totals::DRSTRT},
      {&StepValues::CSTRT, &Totals::DCSTRT}, {&StepValues::TPLDC, &Totals::DTPLDC},
      {&StepValues::PFS, &Totals::DPFS},     {&StepValues::PTT, &Totals::DPTT},
      {&StepValues::GPFT, &Totals::DGPFT},   {&StepValues::TRBNST, &Totals::DTSTRT},
      {&StepValues::ESTRT, &Totals::DESTRT}, {&StepValues::TPLDD, &Totals::DTPLDD},
      {&StepValues::PSTOW, &Totals::YSTOW},  {&StepValues::PCPUMP, &Totals::YCPUMP},
      {&StepValues::PHPUMP, &Totals::YHPUMP}, {&StepValues::PDRYC, &Totals::YDRYC},
  };
  for (const auto& [value, total] : flows) book(t.*total, DELT * (s.*value));
  book(t.DRANKLOS, (D(s.PTT) - s.GPFT - s.TRBNST) * DELT);
  if (s.STIME != 0.0f) t.DSTIME = R(D(t.DSTIME) + s.STIME);
  if (s.WTIME != 0.0f) t.DWTIME = R(D(t.DWTIME) + s.WTIME);
  if (S.drv.IFORC == 1) t.DFORC = R(t.DFORC + DELT);
  if (S.drv.ISCHED == 1) t.DSCHED = R(t.DSCHED + DELT);
  book(t.DTNKLOS, (D(s.TNKLS1) + s.TNKLS2) * DELT);
  const std::pair<float StepValues::*, float Totals::*> loads[] = {
      {&StepValues::BOPPAR, &Totals::DBOPPAR}, {&StepValues::TPPAR, &Totals::DTPPAR},
      {&StepValues::SPPAR, &Totals::DSPPAR},   {&StepValues::PMPAR, &Totals::DPMPAR},
      {&StepValues::SDPAR, &Totals::DSDPAR},
  };
  for (const auto& [value, total] : loads) {
    s.*value = R(D(s.*value) * 1000.0_r * DELT);
    book(t.*total, s.*value);
  }
  s.PAR = R(D(s.TPPAR) + s.BOPPAR + s.SPPAR + s.SDPAR + s.PMPAR);
  book(t.DPAR, s.PAR);
  book(t.DPARN, D(s.PAR) * 0.001_r);
  book(t.DPFT, DELT * s.GPFT - D(s.PAR) * 0.001_r);
  return finite;
}

// The same bits, or NaN for NaN (its payload is not a result).
bool same_floats(const void* a, const void* b, std::size_t bytes) {
  for (std::size_t at = 0; at < bytes; at += sizeof(float)) {
    float x, y;
    std::memcpy(&x, static_cast<const unsigned char*>(a) + at, sizeof x);
    std::memcpy(&y, static_cast<const unsigned char*>(b) + at, sizeof y);
    if (std::bit_cast<uint32_t>(x) != std::bit_cast<uint32_t>(y) && !(std::isnan(x) && std::isnan(y))) {
      return false;
    }
  }
  return true;
}

// Each build of the booking (side by side in lanes) gives the bits of the booking one
// quantity at a time, over days of steps whose values take, one quantity at a time, the
// values where lanes could differ: zeros of both signs, denormals, the largest floats,
// infinities, NaN.
TEST(Bookstep, EveryBuildBooksTheBitsOfTheOneAtATimeBooking) {
  struct Build {
    const char* name;
    bool (*book)(SimState&);
  };
  std::vector<Build> builds = {{"book_step", book_step}, {"baseline", book_step_baseline}};
#if ALBEDRA_HAVE_AVX2_BOOKING
  if (__builtin_cpu_supports("avx2")) builds.push_back({"avx2", book_step_avx2});
#endif
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {0.0f, -0.0f, 1.0e-45f, -2.5e-39f, 3.0e38f, -3.4e38f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN(), 1.0e-7f, 7.5f};
  float StepValues::*const varied[] = {
      &StepValues::PTWF,  &StepValues::PWF,    &StepValues::PTS,    &StepValues::SPTR,
      &StepValues::SPTS,  &StepValues::SUPTR,  &StepValues::PLRMF,  &StepValues::RCVRST,
      &StepValues::CSTRT, &StepValues::TPLDC,  &StepValues::PFS,    &StepValues::PTT,
      &StepValues::GPFT,  &StepValues::TRBNST, &StepValues::ESTRT,  &StepValues::TPLDD,
      &StepValues::BOPPAR, &StepValues::TPPAR, &StepValues::SPPAR,  &StepValues::PMPAR,
      &StepValues::SDPAR, &StepValues::PSTOW,  &StepValues::PCPUMP, &StepValues::PHPUMP,
      &StepValues::PDRYC, &StepValues::HLDH,   &StepValues::HLDT,   &StepValues::STIME,
      &StepValues::WTIME, &StepValues::TNKLS1, &StepValues::TNKLS2,
  };
  const std::size_t cases = std::size(varied) + 3;  // and DNI, PTR, FS
  uint32_t seed = 12345;
  auto ordinary = [&seed] {  // a value of a few hundred, or zero one time in four
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 30) == 0 ? 0.0f : static_cast<float>(seed >> 8) * 3.0e-5f;
  };
  for (std::size_t c = 0; c < cases; ++c) {
    for (const float special : specials) {
      Fixture ref;
      std::vector<Fixture> runs(builds.size());
      for (int32_t step = 0; step < 8; ++step) {
        SimState& S = ref.S;
        S.drv.K = 2 + step;
        S.inp.DELT = step % 3 == 0 ? 0.25f : step % 3 == 1 ? 0.1f : 0.33333334f;
        S.drv.IFORC = step == 5 ? 1 : 0;
        S.drv.ISCHED = step == 6 ? 1 : 0;
        S.trb.ITRATE = step % 3 == 0 ? 1 : 0;
        S.stg.ES = ordinary();
        S.day.DNI[S.drv.K] = ordinary() * 0.003f;
        S.day.PTR[S.drv.K] = ordinary();
        for (float StepValues::*v : varied) S.stp.*v = ordinary();
        // the special value on the first and on a later step
        if (step == 0 || step == 4) {
          if (c < std::size(varied)) S.stp.*varied[c] = special;
          if (c == std::size(varied)) S.day.DNI[S.drv.K] = special;
          if (c == std::size(varied) + 1) S.day.PTR[S.drv.K] = special;
          if (c == std::size(varied) + 2) S.inp.FS = special;
        }
        for (Fixture& r : runs) {
          r.S.inp = S.inp;
          r.S.drv = S.drv;
          r.S.trb = S.trb;
          r.S.stg = S.stg;
          r.S.day = S.day;
          r.S.stp = S.stp;
        }
        const bool finite = reference_booking(S);
        for (std::size_t b = 0; b < builds.size(); ++b) {
          SCOPED_TRACE(testing::Message() << builds[b].name << " case " << c << " value "
                                          << special << " step " << step);
          EXPECT_EQ(builds[b].book(runs[b].S), finite);
          EXPECT_TRUE(same_floats(&runs[b].S.tot, &S.tot, sizeof S.tot));
          EXPECT_TRUE(same_floats(&runs[b].S.stp, &S.stp, offsetof(StepValues, ISURP)));
        }
        if (!finite) break;  // the run stops here
      }
    }
  }
}

// Parasitics leave PARASI in MW and are booked as kWh of the step; the run totals are MWh.
TEST(Bookstep, ParasiticsConvertedToKwhAndRunTotalsToMwh) {
  Fixture f;
  SimState& S = f.S;
  S.drv.K = 2;
  S.stp.BOPPAR = 2.0f;
  S.stp.TPPAR = 1.0f;
  S.stp.SPPAR = 0.4f;
  S.stp.PMPAR = 0.2f;
  S.stp.SDPAR = 0.1f;
  S.stp.GPFT = 10.0f;
  zero_day_totals(S);
  book_step(S);
  // 2.0 MW for 0.25 h = 500 kWh, booked in place
  EXPECT_FLOAT_EQ(S.stp.BOPPAR, 500.0f);
  EXPECT_FLOAT_EQ(S.stp.TPPAR, 250.0f);
  EXPECT_FLOAT_EQ(S.stp.SPPAR, 100.0f);
  EXPECT_FLOAT_EQ(S.stp.PMPAR, 50.0f);
  EXPECT_FLOAT_EQ(S.stp.SDPAR, 25.0f);
  EXPECT_FLOAT_EQ(S.stp.PAR, 925.0f);
  EXPECT_FLOAT_EQ(S.tot.DBOPPAR, 500.0f);
  EXPECT_FLOAT_EQ(S.tot.DSDPAR, 25.0f);
  EXPECT_FLOAT_EQ(S.tot.DPAR, 925.0f);
  EXPECT_FLOAT_EQ(S.tot.DPARN, 0.925f);
  // net = 10 MW * 0.25 h - 0.925 MWh
  EXPECT_FLOAT_EQ(S.tot.DPFT, 1.575f);
  EXPECT_FLOAT_EQ(S.tot.DGPFT, 2.5f);

  add_day_to_year(S);
  EXPECT_FLOAT_EQ(S.tot.YBOPPAR, 0.5f);
  EXPECT_FLOAT_EQ(S.tot.YTPPAR, 0.25f);
  EXPECT_FLOAT_EQ(S.tot.YSPPAR, 0.1f);
  EXPECT_FLOAT_EQ(S.tot.YPMPAR, 0.05f);
  EXPECT_FLOAT_EQ(S.tot.YSDPAR, 0.025f);
  EXPECT_FLOAT_EQ(S.tot.YPARN, 0.925f);
  EXPECT_FLOAT_EQ(S.tot.YPFT, 1.575f);
}

// A day of 96 steps at 0.8 kW/m2: the field's insolation goes to DDNI only off outage.
TEST(Bookstep, OutageDayKeepsFieldInsolationOutOfDdni) {
  struct Case {
    int32_t IFORC, ISCHED;
    float DDNI, DFORC, DSCHED;
  };
  // 589000 m2 * 0.8 kW/m2 * 0.25 h * 0.001 = 117.8 MWh a step, 11308.8 MWh a day
  const Case cases[] = {
      {0, 0, 11308.8f, 0.0f, 0.0f},
      {1, 0, 0.0f, 24.0f, 0.0f},
      {0, 1, 0.0f, 0.0f, 24.0f},
  };
  for (const Case& c : cases) {
    Fixture f;
    SimState& S = f.S;
    zero_day_totals(S);
    S.drv.IFORC = c.IFORC;
    S.drv.ISCHED = c.ISCHED;
    // the driver books the outage energy before the steps
    if (c.IFORC + c.ISCHED > 0) S.tot.EOUTAGE = 11308.8f;
    for (int32_t K = 2; K <= 97; ++K) {
      S.day.DNI[K] = 0.8f;
      S.drv.K = K;
      book_step(S);
    }
    SCOPED_TRACE(testing::Message() << "IFORC " << c.IFORC << " ISCHED " << c.ISCHED);
    EXPECT_NEAR(S.tot.DDNI, c.DDNI, 0.1);
    EXPECT_FLOAT_EQ(S.tot.DFORC, c.DFORC);
    EXPECT_FLOAT_EQ(S.tot.DSCHED, c.DSCHED);
    // 96 * 0.25 h * 0.8 kW/m2 * 0.001, on every day
    EXPECT_NEAR(S.tot.DIRR, 0.0192, 1e-6);
    add_day_to_year(S);
    EXPECT_NEAR(S.tot.YDNI, c.DDNI, 0.1);
    EXPECT_FLOAT_EQ(S.tot.YEOUTAGE, c.IFORC + c.ISCHED > 0 ? 11308.8f : 0.0f);
    EXPECT_FLOAT_EQ(S.tot.YFORC, c.DFORC);
    EXPECT_FLOAT_EQ(S.tot.YSCHED, c.DSCHED);
  }
}

// Every flow of the step is its power times DELT; the hours count by condition.
TEST(Bookstep, FlowsHoursAndLosses) {
  Fixture f;
  SimState& S = f.S;
  StepValues& s = S.stp;
  S.inp.DELT = 0.5f;
  S.drv.K = 3;
  S.day.PTR[3] = 300.0f;
  s.PTWF = 250.0f;
  s.PWF = 240.0f;
  s.PTS = 240.0f;
  s.PFS = 200.0f;
  s.PTT = 190.0f;
  s.GPFT = 76.0f;
  s.TRBNST = 4.0f;
  s.HLDH = 6.0f;
  s.HLDT = 0.5f;
  s.STIME = 0.25f;
  s.WTIME = 0.125f;
  s.TNKLS1 = 1.0f;
  s.TNKLS2 = 3.0f;
  s.PSTOW = 0.2f;
  S.trb.ITRATE = 0;
  zero_day_totals(S);
  book_step(S);
  const Totals& t = S.tot;
  EXPECT_FLOAT_EQ(t.DPTR, 150.0f);
  EXPECT_FLOAT_EQ(t.DPTWF, 125.0f);
  EXPECT_FLOAT_EQ(t.DPWF, 120.0f);
  EXPECT_FLOAT_EQ(t.DPTS, 120.0f);
  EXPECT_FLOAT_EQ(t.DPFS, 100.0f);
  EXPECT_FLOAT_EQ(t.DPTT, 95.0f);
  EXPECT_FLOAT_EQ(t.DTSTRT, 2.0f);
  EXPECT_FLOAT_EQ(t.DRANKLOS, 55.0f);  // (190 - 76 - 4) * 0.5
  EXPECT_FLOAT_EQ(t.DTNKLOS, 2.0f);
  EXPECT_FLOAT_EQ(t.DHLDH, 3.0f);
  EXPECT_FLOAT_EQ(t.THLDH, 3.0f);
  EXPECT_FLOAT_EQ(t.THLDT, 0.5f);
  EXPECT_FLOAT_EQ(t.DSTIME, 0.25f);   // already hours
  EXPECT_FLOAT_EQ(t.DWTIME, 0.125f);
  EXPECT_FLOAT_EQ(t.DRTRHR, 0.0f);    // not rated: the hour is de-rated
  EXPECT_FLOAT_EQ(t.DDTRHR, 0.5f);
  EXPECT_FLOAT_EQ(t.DRCVHR, 0.5f);
  EXPECT_FLOAT_EQ(t.YSTOW, 0.1f);     // booked straight into the run total

  S.trb.ITRATE = 1;
  s.PTWF = 0.0f;
  book_step(S);
  EXPECT_FLOAT_EQ(t.DRTRHR, 0.5f);
  EXPECT_FLOAT_EQ(t.DDTRHR, 0.5f);
  EXPECT_FLOAT_EQ(t.DRCVHR, 0.5f);  // no flow, no receiver hour
  EXPECT_FLOAT_EQ(t.THLDT, 1.0f);
}

// ESPEAK only takes end-of-step values: the start value of ES is not a peak by itself.
TEST(Bookstep, PeakStorageFromEndOfStepValues) {
  Fixture f;
  SimState& S = f.S;
  S.stg.ES = 50.0f;  // the plant file's start value
  zero_day_totals(S);
  const float ends[] = {40.0f, 60.0f, 55.0f};
  const float peaks[] = {40.0f, 60.0f, 60.0f};
  for (int i = 0; i < 3; ++i) {
    S.drv.K = 2 + i;
    S.stg.ES = ends[i];
    book_step(S);
    EXPECT_FLOAT_EQ(S.tot.ESPEAK, peaks[i]) << "step " << i;
  }
}

TEST(Dayzero, ClearsDailyTotalsAndStepCarries) {
  Fixture f;
  SimState& S = f.S;
  S.tot.DPTR = 5.0f;
  S.tot.EOUTAGE = 7.0f;
  S.tot.DPWRLS = 3.0f;
  S.tot.DHLDH = 1.0f;
  S.tot.YPTR = 9.0f;
  S.tot.THLDH = 2.0f;
  S.stp.SPTR = 1.0f;
  S.stp.SPTS = 1.0f;
  S.stp.PLRMF = 1.0f;
  zero_day_totals(S);
  EXPECT_EQ(S.tot.DPTR, 0.0f);
  EXPECT_EQ(S.tot.EOUTAGE, 0.0f);
  EXPECT_EQ(S.tot.DPWRLS, 0.0f);
  EXPECT_EQ(S.tot.DHLDH, 0.0f);
  EXPECT_EQ(S.stp.SPTR, 0.0f);
  EXPECT_EQ(S.stp.SPTS, 0.0f);
  EXPECT_EQ(S.stp.PLRMF, 0.0f);
  // run totals live on
  EXPECT_EQ(S.tot.YPTR, 9.0f);
  EXPECT_EQ(S.tot.THLDH, 2.0f);
}

TEST(Daycount, NoStartAndMultipleStarts) {
  struct Case {
    int32_t NRSTRT, INOP, IMULTI;
  };
  const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}};
  for (const Case& c : cases) {
    Fixture f;
    f.S.rcv.NRSTRT = c.NRSTRT;
    count_day(f.S);
    EXPECT_EQ(f.S.tot.INOP, c.INOP) << "NRSTRT " << c.NRSTRT;
    EXPECT_EQ(f.S.tot.IMULTI, c.IMULTI) << "NRSTRT " << c.NRSTRT;
  }
}

TEST(HoldCorrection, OnlyWhenTheReceiverMayHold) {
  for (int32_t IFILL : {0, 1, 2}) {
    Fixture f;
    SimState& S = f.S;
    S.inp.IFILL = IFILL;
    S.tot.YPTWF = 100.0f;
    S.tot.YPWF = 90.0f;
    S.tot.YPTS = 80.0f;
    S.tot.THLDH = 5.0f;
    hold_correction(S);
    const float cut = IFILL == 1 ? 5.0f : 0.0f;
    EXPECT_EQ(S.tot.YPTWF, 100.0f - cut) << "IFILL " << IFILL;
    EXPECT_EQ(S.tot.YPWF, 90.0f - cut) << "IFILL " << IFILL;
    EXPECT_EQ(S.tot.YPTS, 80.0f - cut) << "IFILL " << IFILL;
  }
}

TEST(DesignParasitics, FromTheDefaultCoefficients) {
  Fixture f;
  f.S.run.GPDES = 110.8495f;
  const DesignParasitics p = design_parasitics(f.S);
  // 589000 * 8e-7 + 1.1 - 1.68 + 6.58 + 0
  EXPECT_NEAR(p.solar, 6.4712, 1e-5);
  EXPECT_NEAR(p.turbine, 3.56, 1e-6);  // 1.15 + 2.41
  EXPECT_FLOAT_EQ(p.bop, 1.65f);
  EXPECT_NEAR(p.TNETP, 110.8495 - 1.65 - 3.56 - 6.4712, 1e-4);
}

TEST(Efficiencies, AnnualAndDesignValues) {
  Fixture f;
  SimState& S = f.S;
  Totals& t = S.tot;
  t.YDNI = 1000.0f;
  t.YPTR = 500.0f;
  t.YSPTR = 50.0f;
  t.YSUPTR = 30.0f;
  t.YPLRMF = 20.0f;
  t.YPTWF = 456.0f;
  t.YPWF = 228.0f;
  t.YPTS = 500.0f;
  t.YPTT = 400.0f;
  t.YGPFT = 160.0f;
  t.YPARN = 20.0f;
  t.YEOUTAGE = 400.0f;
  S.fld.EFMAX = 0.7f;
  S.run.EFRDP = 0.9f;
  const Efficiencies e = efficiencies(S, f.io);
  EXPECT_FLOAT_EQ(e.sent, 600.0f);
  EXPECT_FLOAT_EQ(e.field, 0.6f);     // 600 / 1000
  EXPECT_FLOAT_EQ(e.receiver, 0.8f);  // 456 / (20 + 500 + 50)
  EXPECT_FLOAT_EQ(e.piping, 0.5f);
  EXPECT_FLOAT_EQ(e.storage, 0.8f);
  EXPECT_FLOAT_EQ(e.epgs, 0.4f);
  EXPECT_FLOAT_EQ(e.overall, 0.1f);   // (160 - 20) / (400 + 1000)
  EXPECT_FLOAT_EQ(e.d_field, 0.7f);
  EXPECT_FLOAT_EQ(e.d_receiver, 0.9f);
  // piping loss factor at 82.6 F lies on the nearly straight default curve:
  // 0.0003071 - (14.6 / 18) * 0.0000080 = 0.00030061
  EXPECT_NEAR(e.d_piping, 1.0 - 0.00030061, 2e-7);
  // the default EPGS table is 0.4183 at full load at every wet bulb
  EXPECT_NEAR(e.d_epgs, 0.4183, 1e-6);
}

// A zero denominator gives NaN, also with a numerator above zero (never an infinity).
TEST(Efficiencies, ZeroDenominatorIsNotANumber) {
  Fixture f;
  SimState& S = f.S;
  Totals& t = S.tot;
  t.YPTT = 400.0f;   // storage: 400 / YPTS = 400 / 0
  t.YPWF = 10.0f;    // piping: 10 / YPTWF = 10 / 0
  t.YGPFT = 160.0f;  // overall: 160 / (0 + 0)
  const Efficiencies e = efficiencies(S, f.io);
  EXPECT_TRUE(std::isnan(e.field));
  EXPECT_TRUE(std::isnan(e.receiver));
  EXPECT_TRUE(std::isnan(e.piping));
  EXPECT_TRUE(std::isnan(e.storage));
  EXPECT_FLOAT_EQ(e.epgs, 0.4f);
  EXPECT_TRUE(std::isnan(e.overall));
}

// Whatever step value is no longer a number, the check after the booking finds it and
// names it: none slips past the quick look at the totals.
TEST(FiniteCheck, NamesEveryBookedStepValueThatIsNotANumber) {
  const float bad_values[] = {std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
  for (const Booked& b : booked_quantities()) {
    // PAR is the booking's own sum of the parasitics: each of them stands for it
    if (b.step == nullptr || b.step == &StepValues::PAR) continue;
    for (const float bad : bad_values) {
      SCOPED_TRACE(std::string(b.name) + " = " + std::to_string(bad));
      Fixture f;
      f.S.drv.K = 2;
      f.S.drv.NDA = 3;
      f.S.stp.PTWF = 100.0f;  // finite values around the culprit
      f.S.stp.GPFT = 20.0f;
      zero_day_totals(f.S);
      f.S.stp.*b.step = bad;
      EXPECT_FALSE(book_step(f.S));
      EXPECT_THROW(check_finite_step(f.S, f.io, 2, false), RunTerminated);
      EXPECT_NE(f.prt.str().find(" NON-FINITE " + std::string(b.name) + " ON DAY   3"),
                std::string::npos)
          << f.prt.str();
    }
  }
}

// Finite steps pass, and a total the check does not cover (the outage energy) does not stop
// the run however large it is.
TEST(FiniteCheck, FiniteStepsAndUncoveredTotalsPass) {
  Fixture f;
  f.S.drv.K = 2;
  zero_day_totals(f.S);
  f.S.stp.PTWF = 3.0e38f;
  f.S.stp.BOPPAR = 1.0f;
  f.S.tot.EOUTAGE = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(book_step(f.S));
  EXPECT_NO_THROW(check_finite_step(f.S, f.io, 2, true));
  EXPECT_EQ(f.prt.str(), "");
  // a total that overflows in the booking is found the same step
  for (int step = 2; step <= 4; ++step) EXPECT_TRUE(book_step(f.S)) << step;  // 3E38 MWh
  EXPECT_FALSE(book_step(f.S));  // 3.75E38 MWh: beyond the largest float
  EXPECT_THROW(check_finite_step(f.S, f.io, 2, false), RunTerminated);
  EXPECT_NE(f.prt.str().find(" NON-FINITE DPTWF"), std::string::npos) << f.prt.str();
}

}  // namespace
}  // namespace albedra
