// Energy accounting: the step's flows booked into the daily and run totals, the day
// closed into the run totals, and the values the annual report derives at the end.
#include "driver/accounting.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>

#if ALBEDRA_HAVE_AVX2_BOOKING
#include <immintrin.h>
#endif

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

// Four flows booked side by side: total = R(total + DELT * value) per lane, and a load
// turned into kWh, R(load * 1000 * DELT).  The conversions, products, sums and roundings are
// each the IEEE operation per lane, so the lanes give the bits one at a time would.  The
// baseline's registers hold two doubles, AVX2's four; AVX2 brings no fused multiply-add
// (another instruction set, not asked for, and contraction is off).
#if ALBEDRA_HAVE_AVX2_BOOKING
struct BaselineLanes {
  using Floats = __m128;
  [[gnu::always_inline]] static Floats load(const float* x) { return _mm_loadu_ps(x); }
  [[gnu::always_inline]] static void store(float* x, Floats v) { _mm_storeu_ps(x, v); }
  [[gnu::always_inline]] static Floats add_times(Floats total, Floats value, double DELT) {
    const __m128d d = _mm_set1_pd(DELT);
    const __m128d lo = _mm_add_pd(_mm_cvtps_pd(total), _mm_mul_pd(d, _mm_cvtps_pd(value)));
    const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(total, total)),
                                  _mm_mul_pd(d, _mm_cvtps_pd(_mm_movehl_ps(value, value))));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  }
  [[gnu::always_inline]] static Floats kwh(Floats load, double DELT) {
    const __m128d k = _mm_set1_pd(1000.0_r), d = _mm_set1_pd(DELT);
    const __m128d lo = _mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(load), k), d);
    const __m128d hi = _mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(load, load)), k), d);
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  }
  [[gnu::always_inline]] static Floats add(Floats total, Floats x) {
    const __m128d lo = _mm_add_pd(_mm_cvtps_pd(total), _mm_cvtps_pd(x));
    const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(total, total)),
                                  _mm_cvtps_pd(_mm_movehl_ps(x, x)));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  }
  // x - x: +0 (no bit set) for a finite x, NaN (bits set) otherwise
  [[gnu::always_inline]] static Floats not_finite(Floats x) { return _mm_sub_ps(x, x); }
  [[gnu::always_inline]] static Floats either(Floats a, Floats b) { return _mm_or_ps(a, b); }
  [[gnu::always_inline]] static bool none(Floats x) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(x), _mm_setzero_si128())) == 0xffff;
  }
  [[gnu::always_inline]] static Floats of(float a, float b, float c, float d) {
    return _mm_setr_ps(a, b, c, d);
  }
};

#define ALBEDRA_AVX2 __attribute__((target("avx2")))
struct Avx2Lanes : BaselineLanes {
  ALBEDRA_AVX2 static Floats add_times(Floats total, Floats value, double DELT) {
    return _mm256_cvtpd_ps(_mm256_add_pd(
        _mm256_cvtps_pd(total), _mm256_mul_pd(_mm256_set1_pd(DELT), _mm256_cvtps_pd(value))));
  }
  ALBEDRA_AVX2 static Floats kwh(Floats load, double DELT) {
    return _mm256_cvtpd_ps(_mm256_mul_pd(
        _mm256_mul_pd(_mm256_cvtps_pd(load), _mm256_set1_pd(1000.0_r)), _mm256_set1_pd(DELT)));
  }
  ALBEDRA_AVX2 static Floats add(Floats total, Floats x) {
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(total), _mm256_cvtps_pd(x)));
  }
  ALBEDRA_AVX2 static bool none(Floats x) {
    const __m128i bits = _mm_castps_si128(x);
    return _mm_testz_si128(bits, bits) != 0;
  }
};
#else
// One lane at a time where the vector instructions are not known.
struct BaselineLanes {
  struct Floats {
    float v[4];
  };
  static Floats load(const float* x) { return {{x[0], x[1], x[2], x[3]}}; }
  static void store(float* x, Floats f) { std::memcpy(x, f.v, sizeof f.v); }
  static Floats add_times(Floats total, Floats value, double DELT) {
    for (int i = 0; i < 4; ++i) total.v[i] = R(D(total.v[i]) + DELT * D(value.v[i]));
    return total;
  }
  static Floats kwh(Floats load, double DELT) {
    for (int i = 0; i < 4; ++i) load.v[i] = R(D(load.v[i]) * 1000.0_r * DELT);
    return load;
  }
  static Floats add(Floats total, Floats x) {
    for (int i = 0; i < 4; ++i) total.v[i] = R(D(total.v[i]) + D(x.v[i]));
    return total;
  }
  static Floats not_finite(Floats x) {
    for (float& f : x.v) f = f - f;
    return x;
  }
  static Floats either(Floats a, Floats b) {
    for (int i = 0; i < 4; ++i) {
      a.v[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(a.v[i]) | std::bit_cast<uint32_t>(b.v[i]));
    }
    return a;
  }
  static bool none(Floats x) {
    uint32_t bits = 0;
    for (float f : x.v) bits |= std::bit_cast<uint32_t>(f);
    return bits == 0;
  }
  static Floats of(float a, float b, float c, float d) { return {{a, b, c, d}}; }
};
#endif

// The run of N floats at a byte offset of a record (N a multiple of 4, within the record:
// the offsets are checked above).
inline float* floats_at(void* record, std::size_t at) {
  return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(record) + at);
}

// Whether the booked totals written (those of the finiteness check) are all finite: the
// x - x of every total or-ed together has no bit set.
template <class Lanes>
struct AllFinite {
  typename Lanes::Floats bad = Lanes::of(0.0f, 0.0f, 0.0f, 0.0f);
  [[gnu::always_inline]] void add(typename Lanes::Floats x) {
    bad = Lanes::either(bad, Lanes::not_finite(x));
  }
  [[gnu::always_inline]] bool ok() const { return Lanes::none(bad); }
};

// total = R(total + DELT * value) for each of the N flows of a run, four at a time.  A flow
// of zero (of either sign) leaves its total as it was: x + 0 is x for every x but -0, and no
// total is ever -0 (each starts at +0 and only has values added, and a sum is -0 only when
// both terms are).
template <class Lanes, std::size_t N>
[[gnu::always_inline]] inline void book_flows(SimState& S, FlowRun run, double DELT,
                                              AllFinite<Lanes>& finite) {
  static_assert(N % 4 == 0);
  const float* value = floats_at(&S.stp, run.value_at);
  float* total = floats_at(&S.tot, run.total_at);
  for (std::size_t i = 0; i < N; i += 4) {
    const auto sum = Lanes::add_times(Lanes::load(total + i), Lanes::load(value + i), DELT);
    Lanes::store(total + i, sum);
    finite.add(sum);
  }
}

// The booking itself, in state order; built for each instruction set below.
template <class Lanes>
[[gnu::always_inline]] inline bool book_step_lanes(SimState& S) {
  Totals& t = S.tot;
  StepValues& s = S.stp;
  const double DELT = S.inp.DELT;
  const int32_t K = S.drv.K;
  const float DNI = S.day.DNI[K];
  AllFinite<Lanes> finite;

  // no hold (both zero, of either sign): nothing to add (see book_flows)
  if (((std::bit_cast<uint32_t>(s.HLDH) | std::bit_cast<uint32_t>(s.HLDT)) << 1) != 0) {
    t.THLDH = R(t.THLDH + DELT * s.HLDH);
    t.DHLDH = R(t.DHLDH + DELT * s.HLDH);
    t.THLDT = R(D(t.THLDT) + s.HLDT);
    finite.add(Lanes::of(t.THLDH, t.DHLDH, 0.0f, 0.0f));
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
      t.DDNI = R(t.DDNI + D(S.inp.FS) * DNI * DELT * 0.001_r);
    }
    t.DIRR = R(t.DIRR + DELT * DNI * 0.001_r);
    finite.add(Lanes::of(t.DDNI, t.DIRR, 0.0f, 0.0f));
  }
  t.DPTR = R(t.DPTR + DELT * S.day.PTR[K]);

  book_flows<Lanes, STEP_FLOWS>(S, FLOWS, DELT, finite);
  t.DRANKLOS = R(t.DRANKLOS + (D(s.PTT) - s.GPFT - s.TRBNST) * DELT);

  if (s.STIME != 0.0f) t.DSTIME = R(D(t.DSTIME) + s.STIME);
  if (s.WTIME != 0.0f) t.DWTIME = R(D(t.DWTIME) + s.WTIME);

  if (S.drv.IFORC == 1) t.DFORC = R(t.DFORC + DELT);
  if (S.drv.ISCHED == 1) t.DSCHED = R(t.DSCHED + DELT);

  t.DTNKLOS = R(t.DTNKLOS + (D(s.TNKLS1) + s.TNKLS2) * DELT);

  // The parasitic loads: MW of the step turned in place into kWh of the step, each added to
  // its daily total (the first four side by side, the fifth alone).
  static_assert(PARASITIC_LOADS == 5);
  float* load = floats_at(&S.stp, PARASITICS.value_at);
  float* load_total = floats_at(&S.tot, PARASITICS.total_at);
  const auto kwh = Lanes::kwh(Lanes::load(load), DELT);
  Lanes::store(load, kwh);
  const auto kwh_total = Lanes::add(Lanes::load(load_total), kwh);
  Lanes::store(load_total, kwh_total);
  finite.add(kwh_total);
  s.SDPAR = R(D(s.SDPAR) * 1000.0_r * DELT);
  t.DSDPAR = R(D(t.DSDPAR) + s.SDPAR);

  s.PAR = R(D(s.TPPAR) + s.BOPPAR + s.SPPAR + s.SDPAR + s.PMPAR);
  t.DPAR = R(D(t.DPAR) + s.PAR);
  t.DPARN = R(t.DPARN + D(s.PAR) * 0.001_r);

  book_flows<Lanes, LOAD_FLOWS>(S, LOADS, DELT, finite);

  t.DPFT = R(t.DPFT + (DELT * s.GPFT - D(s.PAR) * 0.001_r));
  finite.add(Lanes::of(t.DPTR, t.DRANKLOS, t.DTNKLOS, t.DSDPAR));
  finite.add(Lanes::of(t.DPAR, t.DPARN, t.DPFT, 0.0f));
  return finite.ok();
}

}  // namespace

[[gnu::flatten]] bool book_step_baseline(SimState& S) { return book_step_lanes<BaselineLanes>(S); }
#if ALBEDRA_HAVE_AVX2_BOOKING
[[gnu::flatten]] ALBEDRA_AVX2 bool book_step_avx2(SimState& S) { return book_step_lanes<Avx2Lanes>(S); }
#endif

#if ALBEDRA_HAVE_AVX2_BOOKING
namespace {
// Whether this machine has AVX2: asked once, when the program starts.
const bool HAS_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
}  // namespace
#endif

bool book_step(SimState& S) {
#if ALBEDRA_HAVE_AVX2_BOOKING
  if (HAS_AVX2) return book_step_avx2(S);
#endif
  return book_step_baseline(S);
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
