// Energy accounting: the step's flows booked into the daily and run totals, the day
// closed into the run totals, and the values the annual report derives at the end.
#include "driver/accounting.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>

#include "albedra/errors.h"
#include "io/format.h"
#include "power/epgs.h"
#include "receiver/loss_curves.h"

namespace albedra {

namespace {

// A ratio whose denominator is 0 is not a number, whatever the numerator.
double ratio(double num, double den) {
  return den == 0.0 ? std::numeric_limits<double>::quiet_NaN() : num / den;
}

constexpr Booked BOOKED[] = {
    {"PTWF", &StepValues::PTWF, nullptr},     {"PWF", &StepValues::PWF, nullptr},
    {"PTS", &StepValues::PTS, nullptr},       {"PFS", &StepValues::PFS, nullptr},
    {"PTT", &StepValues::PTT, nullptr},       {"GPFT", &StepValues::GPFT, nullptr},
    {"TRBNST", &StepValues::TRBNST, nullptr}, {"SPTR", &StepValues::SPTR, nullptr},
    {"SPTS", &StepValues::SPTS, nullptr},     {"SUPTR", &StepValues::SUPTR, nullptr},
    {"PLRMF", &StepValues::PLRMF, nullptr},   {"RCVRST", &StepValues::RCVRST, nullptr},
    {"CSTRT", &StepValues::CSTRT, nullptr},   {"ESTRT", &StepValues::ESTRT, nullptr},
    {"HLDH", &StepValues::HLDH, nullptr},     {"TPLDC", &StepValues::TPLDC, nullptr},
    {"TPLDD", &StepValues::TPLDD, nullptr},   {"TNKLS1", &StepValues::TNKLS1, nullptr},
    {"TNKLS2", &StepValues::TNKLS2, nullptr}, {"BOPPAR", &StepValues::BOPPAR, nullptr},
    {"TPPAR", &StepValues::TPPAR, nullptr},   {"SPPAR", &StepValues::SPPAR, nullptr},
    {"PMPAR", &StepValues::PMPAR, nullptr},   {"SDPAR", &StepValues::SDPAR, nullptr},
    {"PAR", &StepValues::PAR, nullptr},       {"PSTOW", &StepValues::PSTOW, nullptr},
    {"PCPUMP", &StepValues::PCPUMP, nullptr}, {"PHPUMP", &StepValues::PHPUMP, nullptr},
    {"PDRYC", &StepValues::PDRYC, nullptr},   {"DDNI", nullptr, &Totals::DDNI},
    {"DIRR", nullptr, &Totals::DIRR},         {"DPTR", nullptr, &Totals::DPTR},
    {"DPTWF", nullptr, &Totals::DPTWF},       {"DPWF", nullptr, &Totals::DPWF},
    {"DPTT", nullptr, &Totals::DPTT},         {"DGPFT", nullptr, &Totals::DGPFT},
    {"DPTS", nullptr, &Totals::DPTS},         {"DPFS", nullptr, &Totals::DPFS},
    {"DSPTR", nullptr, &Totals::DSPTR},       {"DSPTS", nullptr, &Totals::DSPTS},
    {"DSUPTR", nullptr, &Totals::DSUPTR},     {"DPLRMF", nullptr, &Totals::DPLRMF},
    {"DRSTRT", nullptr, &Totals::DRSTRT},     {"DCSTRT", nullptr, &Totals::DCSTRT},
    {"DESTRT", nullptr, &Totals::DESTRT},     {"DTSTRT", nullptr, &Totals::DTSTRT},
    {"DTPLDC", nullptr, &Totals::DTPLDC},     {"DTPLDD", nullptr, &Totals::DTPLDD},
    {"DTNKLOS", nullptr, &Totals::DTNKLOS},   {"DRANKLOS", nullptr, &Totals::DRANKLOS},
    {"DHLDH", nullptr, &Totals::DHLDH},       {"DBOPPAR", nullptr, &Totals::DBOPPAR},
    {"DTPPAR", nullptr, &Totals::DTPPAR},     {"DSPPAR", nullptr, &Totals::DSPPAR},
    {"DPMPAR", nullptr, &Totals::DPMPAR},     {"DSDPAR", nullptr, &Totals::DSDPAR},
    {"DPAR", nullptr, &Totals::DPAR},         {"DPARN", nullptr, &Totals::DPARN},
    {"DPFT", nullptr, &Totals::DPFT},         {"THLDH", nullptr, &Totals::THLDH},
    {"YSTOW", nullptr, &Totals::YSTOW},       {"YCPUMP", nullptr, &Totals::YCPUMP},
    {"YHPUMP", nullptr, &Totals::YHPUMP},     {"YDRYC", nullptr, &Totals::YDRYC},
};

}  // namespace

std::span<const Booked> booked_quantities() { return BOOKED; }

void stop_at_non_finite(SimState& S, Io& io, int32_t K) {
  const char* bad = nullptr;
  if (!std::isfinite(S.day.PTR[K])) bad = "PTR";
  if (!std::isfinite(S.stg.ES)) bad = "ES";
  for (const Booked& b : BOOKED) {
    if (bad != nullptr) break;
    const float v = b.step != nullptr ? S.stp.*b.step : S.tot.*b.total;
    if (!std::isfinite(v)) bad = b.name;
  }
  if (bad == nullptr) return;
  WRITE(io.PRT, "/, ' NON-FINITE ', A, ' ON DAY ', I3, ' AT HOUR ', F5.2", bad, S.drv.NDA,
        S.run.TIM[K]);
  throw RunTerminated{};
}

void zero_day_totals(SimState& S) {
  Totals& t = S.tot;
  t.DDNI = t.DIRR = t.DPTR = t.DPTWF = t.DPWF = t.DPTT = t.DGPFT = t.DPTS = 0.0f;
  t.DPFS = t.DSPTR = t.DSPTS = t.DSUPTR = t.DPLRMF = t.DRSTRT = t.DCSTRT = 0.0f;
  t.DESTRT = t.DTSTRT = t.DSTIME = t.DWTIME = t.DFORC = t.DSCHED = t.DTPLDC = 0.0f;
  t.DTPLDD = t.DTNKLOS = t.DRANKLOS = t.DRTRHR = t.DDTRHR = t.DRCVHR = t.DHLDH = 0.0f;
  t.DBOPPAR = t.DTPPAR = t.DSPPAR = t.DPMPAR = t.DSDPAR = t.DPAR = t.DPARN = 0.0f;
  t.DPFT = t.EOUTAGE = t.DPWRLS = 0.0f;
  S.stp.SPTR = 0.0f;
  S.stp.SPTS = 0.0f;
  S.stp.PLRMF = 0.0f;
}

void book_outage_day(SimState& S) {
  const Inputs& in = S.inp;
  for (int32_t I = 2; I <= S.run.NSTEP; ++I) {
    S.tot.EOUTAGE = R(S.tot.EOUTAGE + D(in.DELT) * S.day.DNI[I] * in.FS / 1000.0_r);
  }
}

namespace {

// Runs of step values booked as DELT times their value into runs of totals in the same order.
struct FlowRun {
  std::size_t value_at, total_at;  // byte offsets of the first of each
};
constexpr std::size_t STEP_FLOWS = 16;  // PTWF .. TPLDD into DPTWF .. DTPLDD
constexpr FlowRun FLOWS{offsetof(StepValues, PTWF), offsetof(Totals, DPTWF)};
constexpr std::size_t LOAD_FLOWS = 4;  // PSTOW .. PDRYC into YSTOW .. YDRYC
constexpr FlowRun LOADS{offsetof(StepValues, PSTOW), offsetof(Totals, YSTOW)};
constexpr std::size_t PARASITIC_LOADS = 5;  // BOPPAR .. SDPAR with DBOPPAR .. DSDPAR
constexpr FlowRun PARASITICS{offsetof(StepValues, BOPPAR), offsetof(Totals, DBOPPAR)};
// Flow I of a run is the I-th float from its first, and so is its total.
constexpr bool in_place(FlowRun run, std::size_t I, std::size_t value_at, std::size_t total_at) {
  return value_at == run.value_at + I * sizeof(float) &&
         total_at == run.total_at + I * sizeof(float);
}
static_assert(in_place(FLOWS, 0, offsetof(StepValues, PTWF), offsetof(Totals, DPTWF)) &&
              in_place(FLOWS, 1, offsetof(StepValues, PWF), offsetof(Totals, DPWF)) &&
              in_place(FLOWS, 2, offsetof(StepValues, PTS), offsetof(Totals, DPTS)) &&
              in_place(FLOWS, 3, offsetof(StepValues, SPTR), offsetof(Totals, DSPTR)) &&
              in_place(FLOWS, 4, offsetof(StepValues, SPTS), offsetof(Totals, DSPTS)) &&
              in_place(FLOWS, 5, offsetof(StepValues, SUPTR), offsetof(Totals, DSUPTR)) &&
              in_place(FLOWS, 6, offsetof(StepValues, PLRMF), offsetof(Totals, DPLRMF)) &&
              in_place(FLOWS, 7, offsetof(StepValues, RCVRST), offsetof(Totals, DRSTRT)) &&
              in_place(FLOWS, 8, offsetof(StepValues, CSTRT), offsetof(Totals, DCSTRT)) &&
              in_place(FLOWS, 9, offsetof(StepValues, TPLDC), offsetof(Totals, DTPLDC)) &&
              in_place(FLOWS, 10, offsetof(StepValues, PFS), offsetof(Totals, DPFS)) &&
              in_place(FLOWS, 11, offsetof(StepValues, PTT), offsetof(Totals, DPTT)) &&
              in_place(FLOWS, 12, offsetof(StepValues, GPFT), offsetof(Totals, DGPFT)) &&
              in_place(FLOWS, 13, offsetof(StepValues, TRBNST), offsetof(Totals, DTSTRT)) &&
              in_place(FLOWS, 14, offsetof(StepValues, ESTRT), offsetof(Totals, DESTRT)) &&
              in_place(FLOWS, 15, offsetof(StepValues, TPLDD), offsetof(Totals, DTPLDD)) &&
              in_place(LOADS, 0, offsetof(StepValues, PSTOW), offsetof(Totals, YSTOW)) &&
              in_place(LOADS, 1, offsetof(StepValues, PCPUMP), offsetof(Totals, YCPUMP)) &&
              in_place(LOADS, 2, offsetof(StepValues, PHPUMP), offsetof(Totals, YHPUMP)) &&
              in_place(LOADS, 3, offsetof(StepValues, PDRYC), offsetof(Totals, YDRYC)) &&
              in_place(PARASITICS, 0, offsetof(StepValues, BOPPAR), offsetof(Totals, DBOPPAR)) &&
              in_place(PARASITICS, 1, offsetof(StepValues, TPPAR), offsetof(Totals, DTPPAR)) &&
              in_place(PARASITICS, 2, offsetof(StepValues, SPPAR), offsetof(Totals, DSPPAR)) &&
              in_place(PARASITICS, 3, offsetof(StepValues, PMPAR), offsetof(Totals, DPMPAR)) &&
              in_place(PARASITICS, 4, offsetof(StepValues, SDPAR), offsetof(Totals, DSDPAR)));

// Whether the booked totals written (those of the finiteness check) are all finite.  One
// at a time: x - x is +0 for a finite x and NaN otherwise, and a NaN added stays.  A run at
// once: a float is not finite when its exponent bits are all set, and one more in the
// exponent then carries into the sign bit (integer operations the compiler does side by
// side).
struct AllFinite {
  float nan_if_not = 0.0f;
  uint32_t carry = 0;
  float operator()(float x) {
    nan_if_not += x - x;
    return x;
  }
  void run(const float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      carry |= (std::bit_cast<uint32_t>(x[i]) & 0x7f800000u) + 0x00800000u;
    }
  }
  bool ok() const { return nan_if_not == 0.0f && (carry & 0x80000000u) == 0; }
};

// total = R(total + DELT * value) for each of the N flows of the run; true when any of them
// is not zero.  A run of zeros (of either sign) changes nothing and is skipped: x + 0 is x
// for every x but -0, and no total is ever -0 (each starts at +0 and only has values added,
// and a sum is -0 only when both terms are).
template <std::size_t N>
bool book_flows(SimState& S, FlowRun run, double DELT, AllFinite& finite) {
  float value[N], total[N];
  std::memcpy(value, reinterpret_cast<const unsigned char*>(&S.stp) + run.value_at, sizeof value);
  uint32_t magnitude = 0;
  for (std::size_t i = 0; i < N; ++i) magnitude |= std::bit_cast<uint32_t>(value[i]) << 1;
  if (magnitude == 0) return false;
  unsigned char* at = reinterpret_cast<unsigned char*>(&S.tot) + run.total_at;
  std::memcpy(total, at, sizeof total);
  for (std::size_t i = 0; i < N; ++i) total[i] = R(total[i] + DELT * value[i]);
  std::memcpy(at, total, sizeof total);
  finite.run(total, N);
  return true;
}

// The parasitic loads: MW of the step turned in place into kWh of the step, each added to
// its daily total.
void book_parasitics(SimState& S, double DELT, AllFinite& finite) {
  float load[PARASITIC_LOADS], total[PARASITIC_LOADS];
  unsigned char* loads_at = reinterpret_cast<unsigned char*>(&S.stp) + PARASITICS.value_at;
  unsigned char* totals_at = reinterpret_cast<unsigned char*>(&S.tot) + PARASITICS.total_at;
  std::memcpy(load, loads_at, sizeof load);
  std::memcpy(total, totals_at, sizeof total);
  for (std::size_t i = 0; i < PARASITIC_LOADS; ++i) {
    load[i] = R(D(load[i]) * 1000.0_r * DELT);
    total[i] = R(D(total[i]) + load[i]);
  }
  std::memcpy(loads_at, load, sizeof load);
  std::memcpy(totals_at, total, sizeof total);
  finite.run(total, PARASITIC_LOADS);
}

}  // namespace

bool book_step(SimState& S) {
  Totals& t = S.tot;
  StepValues& s = S.stp;
  const double DELT = S.inp.DELT;
  const int32_t K = S.drv.K;
  const float DNI = S.day.DNI[K];
  AllFinite finite;

  // no hold (both zero, of either sign): nothing to add (see book_flows)
  if (((std::bit_cast<uint32_t>(s.HLDH) | std::bit_cast<uint32_t>(s.HLDT)) << 1) != 0) {
    t.THLDH = finite(R(t.THLDH + DELT * s.HLDH));
    t.DHLDH = finite(R(t.DHLDH + DELT * s.HLDH));
    t.THLDT = R(D(t.THLDT) + s.HLDT);
  }

  if (S.stg.ES > t.ESPEAK) t.ESPEAK = S.stg.ES;

  if (s.GPFT > 0.0f) {
    if (S.trb.ITRATE == 1) {
      t.DRTRHR = R(t.DRTRHR + DELT);
    } else {
      t.DDTRHR = R(t.DDTRHR + DELT);
    }
  }
  if (s.PTWF > 0.0f) t.DRCVHR = R(t.DRCVHR + DELT);

  // No insolation (the night) adds nothing (see book_flows), unless the field's area is
  // infinite: times 0 it is not a number.  The field's insolation is not counted on an
  // outage day: it went to EOUTAGE.
  if (DNI != 0.0f || !std::isfinite(S.inp.FS)) {
    if (S.drv.IFORC + S.drv.ISCHED == 0) {
      t.DDNI = finite(R(t.DDNI + D(S.inp.FS) * DNI * DELT * 0.001_r));
    }
    t.DIRR = finite(R(t.DIRR + DELT * DNI * 0.001_r));
  }
  if (S.day.PTR[K] != 0.0f) t.DPTR = finite(R(t.DPTR + DELT * S.day.PTR[K]));

  // PTT, GPFT and TRBNST all zero add nothing to DRANKLOS either
  if (book_flows<STEP_FLOWS>(S, FLOWS, DELT, finite)) {
    t.DRANKLOS = finite(R(t.DRANKLOS + (D(s.PTT) - s.GPFT - s.TRBNST) * DELT));
  }

  if (s.STIME != 0.0f) t.DSTIME = R(D(t.DSTIME) + s.STIME);
  if (s.WTIME != 0.0f) t.DWTIME = R(D(t.DWTIME) + s.WTIME);

  if (S.drv.IFORC == 1) t.DFORC = R(t.DFORC + DELT);
  if (S.drv.ISCHED == 1) t.DSCHED = R(t.DSCHED + DELT);

  t.DTNKLOS = finite(R(t.DTNKLOS + (D(s.TNKLS1) + s.TNKLS2) * DELT));

  book_parasitics(S, DELT, finite);
  s.PAR = R(D(s.TPPAR) + s.BOPPAR + s.SPPAR + s.SDPAR + s.PMPAR);
  t.DPAR = finite(R(D(t.DPAR) + s.PAR));
  t.DPARN = finite(R(t.DPARN + D(s.PAR) * 0.001_r));

  book_flows<LOAD_FLOWS>(S, LOADS, DELT, finite);

  t.DPFT = finite(R(t.DPFT + (DELT * s.GPFT - D(s.PAR) * 0.001_r)));
  return finite.ok();
}

void count_day(SimState& S) {
  if (S.rcv.NRSTRT == 0) S.tot.INOP += 1;
  if (S.rcv.NRSTRT > 1) S.tot.IMULTI += 1;
}

void add_day_to_year(SimState& S) {
  Totals& t = S.tot;
  auto add = [](float& y, float d) { y = R(D(y) + d); };
  add(t.YDNI, t.DDNI);
  add(t.YIRR, t.DIRR);
  add(t.YPTR, t.DPTR);
  add(t.YPTWF, t.DPTWF);
  add(t.YPWF, t.DPWF);
  add(t.YPTT, t.DPTT);
  add(t.YGPFT, t.DGPFT);
  add(t.YPFT, t.DPFT);
  add(t.YPTS, t.DPTS);
  add(t.YPFS, t.DPFS);
  add(t.YSPTR, t.DSPTR);
  add(t.YSPTS, t.DSPTS);
  add(t.YSUPTR, t.DSUPTR);
  add(t.YPARN, t.DPARN);
  add(t.YPLRMF, t.DPLRMF);
  add(t.YSTIME, t.DSTIME);
  add(t.YWTIME, t.DWTIME);
  add(t.YFORC, t.DFORC);
  add(t.YSCHED, t.DSCHED);
  add(t.YEOUTAGE, t.EOUTAGE);
  add(t.YRTRHR, t.DRTRHR);
  add(t.YDTRHR, t.DDTRHR);
  add(t.YRCVHR, t.DRCVHR);
  add(t.YPWRLS, t.DPWRLS);
  add(t.YTPLDC, t.DTPLDC);
  add(t.YTPLDD, t.DTPLDD);
  add(t.YTNKLOS, t.DTNKLOS);
  add(t.YRANKLOS, t.DRANKLOS);
  add(t.YRSTRT, t.DRSTRT);
  add(t.YCSTRT, t.DCSTRT);
  add(t.YESTRT, t.DESTRT);
  add(t.YTSTRT, t.DTSTRT);
  // the parasitic run totals are kept in MWh
  t.YBOPPAR = R(t.YBOPPAR + D(t.DBOPPAR) * 0.001_r);
  t.YTPPAR = R(t.YTPPAR + D(t.DTPPAR) * 0.001_r);
  t.YSPPAR = R(t.YSPPAR + D(t.DSPPAR) * 0.001_r);
  t.YPMPAR = R(t.YPMPAR + D(t.DPMPAR) * 0.001_r);
  t.YSDPAR = R(t.YSDPAR + D(t.DSDPAR) * 0.001_r);
}

DesignParasitics design_parasitics(const SimState& S) {
  const auto& PA = S.inp.PA;
  DesignParasitics p;
  p.solar = R(D(S.inp.FS) * PA[1] + PA[3] + PA[4] + PA[5] + PA[6]);
  p.turbine = R(D(PA[8]) + PA[7]);
  p.bop = PA[13];
  p.TNETP = R(D(S.run.GPDES) - p.bop - p.turbine - p.solar);
  return p;
}

void hold_correction(SimState& S) {
  if (S.inp.IFILL != 1) return;
  // the hold losses are energy returned from storage to the receiver
  Totals& t = S.tot;
  t.YPTWF = R(D(t.YPTWF) - t.THLDH);
  t.YPWF = R(D(t.YPWF) - t.THLDH);
  t.YPTS = R(D(t.YPTS) - t.THLDH);
}

Efficiencies efficiencies(SimState& S, Io& io) {
  const Totals& t = S.tot;
  Efficiencies e;
  e.sent = R(D(t.YSPTR) + t.YPTR + t.YSUPTR + t.YPLRMF);
  e.field = R(ratio(D(t.YSPTR) + t.YPTR + t.YSUPTR + t.YPLRMF, t.YDNI));
  e.receiver = R(ratio(t.YPTWF, D(t.YPLRMF) + t.YPTR + t.YSPTR));
  e.piping = R(ratio(t.YPWF, t.YPTWF));
  e.storage = R(ratio(t.YPTT, t.YPTS));
  e.epgs = R(ratio(t.YGPFT, t.YPTT));
  e.overall = R(ratio(D(t.YGPFT) - t.YPARN, D(t.YEOUTAGE) + t.YDNI));
  e.d_field = S.fld.EFMAX;
  e.d_receiver = S.run.EFRDP;
  e.d_piping = R(1.0_r - XLP(S, io, 82.6f, -99, -99));
  e.d_epgs = EPSS(S, io, 74.0f, 1.0f);
  return e;
}

}  // namespace albedra
