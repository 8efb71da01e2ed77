// Two-tank thermal storage: checks the power offered (PTS) and asked (PFS) against the
// train and tank limits, runs the start-up of the charging and extraction trains, takes
// the losses and advances the stored energy by one step.  A request that cannot be met is
// never corrected here: ES is left as it stands and ISURP tells the caller what to cut.
//
// The calls of one step all balance from the energy at the start of the step: a call that
// does not balance leaves ES there, a call that balances writes ES once and marks the step
// advanced, and a changed request after that runs again through storage_rerun, which puts
// ES back first.  The trains' start-ups are not put back: as the rules have it, every call
// in which a start-up is in progress advances it, a repeated call of the same step too.
#include "dispatch/storage.h"

#include <cmath>

namespace albedra {

namespace {

// Tolerance of the limit tests, in MW and in MWh alike.
constexpr double TOL = 0.001_r;
// Exponent of the size scaling of the train losses.
constexpr double SIZEXP = 0.3333_r;

// One more step of a train's start-up at power P: its hours and energy accumulate, from
// nothing when no start-up was in progress.
void advance_startup(int32_t& IN_PROGRESS, float& HOURS, float& ENERGY, double DELT, float P) {
  if (IN_PROGRESS == 1) {
    HOURS = R(D(HOURS) + DELT);
    ENERGY = R(D(ENERGY) + DELT * D(P));
  } else {
    IN_PROGRESS = 1;
    HOURS = R(DELT);
    ENERGY = R(DELT * D(P));
  }
}

// Which trains run (ITRAIN, see Trains), and the train set with one train started or
// stopped.
bool charging_runs(int32_t ITRAIN) { return ITRAIN == Trains::CHARGING || ITRAIN == Trains::BOTH; }
bool extraction_runs(int32_t ITRAIN) {
  return ITRAIN == Trains::EXTRACTION || ITRAIN == Trains::BOTH;
}
int32_t start_charging(int32_t ITRAIN) {
  return ITRAIN == Trains::NONE ? Trains::CHARGING : Trains::BOTH;
}
int32_t start_extraction(int32_t ITRAIN) {
  return ITRAIN == Trains::NONE ? Trains::EXTRACTION : Trains::BOTH;
}
int32_t stop_charging(int32_t ITRAIN) {
  if (ITRAIN == Trains::BOTH) return Trains::EXTRACTION;
  if (ITRAIN == Trains::CHARGING) return Trains::NONE;
  return ITRAIN;
}
int32_t stop_extraction(int32_t ITRAIN) {
  if (ITRAIN == Trains::BOTH) return Trains::CHARGING;
  if (ITRAIN == Trains::EXTRACTION) return Trains::NONE;
  return ITRAIN;
}

// The tanks' heat losses of a step at the stored energy ES, by the loss model LS: a fixed
// loss (1 and 3), or one that grows with ES (2); none for another model.
void tank_losses(const Inputs& in, float ES, StepValues& st) {
  switch (in.LS) {
    case 1:
    case 3:
      st.TNKLS2 = in.TNKLF;
      st.TNKLS1 = 0.0f;
      break;
    case 2:
      st.TNKLS2 = R(D(ES) / D(in.TNKLF));
      st.TNKLS1 = R(D(in.A[1]) + D(in.A[2]) * D(ES) + D(in.A[3]) * D(ES) * D(ES));
      break;
    default:
      st.TNKLS1 = 0.0f;
      st.TNKLS2 = 0.0f;
      break;
  }
}

// A call with nothing offered (PTS) or asked (PFS), no train running and no start-up under
// way: the trains stay stopped, their losses are not taken, no limit is tested and only
// the tanks lose heat.  This is what storage_balance does for such a call, without the
// tests a running train needs.
bool storage_idle(SimState& S) {
  const Inputs& in = S.inp;
  StepValues& st = S.stp;
  StorageState& g = S.stg;
  if (!(st.PTS <= 0.0f && st.PFS <= 0.0f) || g.ITRAIN != Trains::NONE || g.ICSTUP != 0 ||
      g.IESTUP != 0) {
    return false;
  }
  st.SUPTS = 0.0f;
  st.UPFS = 0.0f;
  st.TPLDC = 0.0f;
  st.TPLDD = 0.0f;
  st.CSTRT = 0.0f;
  st.ESTRT = 0.0f;
  tank_losses(in, g.ES, st);
  g.ES = R(D(g.ES) - D(in.DELT) * (D(st.TNKLS1) + D(st.TNKLS2)));
  g.advanced = true;
  return true;
}

}  // namespace

void STRG(SimState& S, Io&, int32_t, int32_t, int32_t) {
  if (!storage_idle(S)) storage_balance(S);
}

void storage_balance(SimState& S) {
  const Inputs& in = S.inp;
  StepValues& st = S.stp;
  StorageState& g = S.stg;
  const double DELT = D(in.DELT);

  // 1. Per-call results.  The start-up powers are cleared too: a start-up of an earlier
  // call of this step that was undone (ES put back) must not be booked again.
  st.SUPTS = 0.0f;
  st.UPFS = 0.0f;
  st.TPLDC = 0.0f;
  st.TPLDD = 0.0f;
  st.TNKLS1 = 0.0f;
  st.TNKLS2 = 0.0f;
  st.CSTRT = 0.0f;
  st.ESTRT = 0.0f;
  float PNETIN = 0.0f;
  float PDRAW = 0.0f;
  float PCWARM = 0.0f;
  float PDWARM = 0.0f;

  // 2. Nothing offered: the charging train stops.
  if (D(st.PTS) <= 0.0) g.ITRAIN = stop_charging(g.ITRAIN);

  // 3. Charging limits.
  if (D(st.PTS) > 0.0) {
    if (D(st.PTS) - (TOL + D(in.PTSMAX)) > 0.0) {
      st.SUPTS = R(D(st.PTS) - D(in.PTSMAX));
      st.ISURP = IsurpCode::PTS_EXCESS;
      return;
    }
    if (TOL + D(st.PTS) - D(in.PTSMIN) < 0.0) {
      st.SUPTS = st.PTS;
      st.ISURP = IsurpCode::PTS_BELOW_MIN;
      return;
    }
  }

  // 4. Nothing asked: the extraction train stops.
  if (D(st.PFS) <= 0.0) g.ITRAIN = stop_extraction(g.ITRAIN);

  // 5. Extraction limits.
  if (D(st.PFS) > 0.0) {
    if (TOL + D(in.PFSMAX) < D(st.PFS)) {
      st.UPFS = R(D(st.PFS) - D(in.PFSMAX));
      st.ISURP = IsurpCode::PFS_EXCESS;
      return;
    }
    if (TOL + D(st.PFS) < D(in.PFSMIN)) {
      st.UPFS = st.PFS;
      st.ISURP = IsurpCode::PFS_BELOW_MIN;
      return;
    }
  }

  // 6. Losses by model.
  if (g.CSIZE < 0.0 || g.size_for[0] != in.PTSMAX || g.size_for[1] != in.PFSMAX ||
      g.size_for[2] != in.REFPC) {
    g.CSIZE = std::pow(D(in.PTSMAX) / D(in.REFPC), SIZEXP);
    g.DSIZE = std::pow(D(in.PFSMAX) / D(in.REFPC), SIZEXP);
    g.size_for[0] = in.PTSMAX;
    g.size_for[1] = in.PFSMAX;
    g.size_for[2] = in.REFPC;
  }
  const double csize = g.CSIZE;
  const double dsize = g.DSIZE;
  tank_losses(in, g.ES, st);
  if (in.LS == 1) st.TPLDC = in.CLF;
  if (in.LS == 2 || in.LS == 3) st.TPLDC = R(D(in.CLF) * csize);
  st.TPLDD = R(D(in.DLF) * dsize);

  // 7. Charging-train start-up.
  if (st.PTS == 0.0f && g.ICSTUP == 1) {
    // nothing offered: the start-up is abandoned
    g.TCSTUP = 0.0f;
    g.ECSTUP = 0.0f;
    g.ICSTUP = 0;
  }
  if (D(st.PTS) > 0.0 && !charging_runs(g.ITRAIN)) {
    if (D(g.TCSTUP) < D(in.TSTCR) || D(g.ECSTUP) < D(in.ESTCR)) {
      if (D(st.TPLDC) + D(in.PWARMC) + TOL < D(st.PTS)) {
        // more than the starting train can absorb
        st.SUPTS = R(D(st.PTS) - D(in.PWARMC) - D(st.TPLDC));
        st.ISURP = IsurpCode::PTS_EXCESS;
        return;
      }
      PCWARM = R(D(st.PTS) - D(st.TPLDC));
      if (PCWARM < 0.0f) PCWARM = 0.0f;
      // Every call that gets here advances the start-up, a repeated call of the step again.
      advance_startup(g.ICSTUP, g.TCSTUP, g.ECSTUP, DELT, PCWARM);
    } else {
      // start-up complete: the train runs in this same call
      g.ICSTUP = 0;
      g.TCSTUP = 0.0f;
      g.ECSTUP = 0.0f;
      g.ITRAIN = start_charging(g.ITRAIN);
    }
  }

  // 8. Extraction-train (steam generator) start-up; a pending one is never abandoned.
  if (D(st.PFS) > 0.0 && !extraction_runs(g.ITRAIN)) {
    if (D(g.TESTUP) < D(in.TSTDR) || D(g.EESTUP) < D(in.ESTDR)) {
      st.PFS = 0.0f;
      st.ITURNON = 1;
      PDWARM = in.PWARMD;
      // Every call that gets here advances the warm-up, a repeated call of the step again.
      advance_startup(g.IESTUP, g.TESTUP, g.EESTUP, DELT, PDWARM);
    } else {
      st.ITURNON = 1;
      g.IESTUP = 0;
      g.TESTUP = 0.0f;
      g.EESTUP = 0.0f;
      g.ITRAIN = start_extraction(g.ITRAIN);
    }
  }

  // 9. Flows into and out of the tanks.
  PNETIN = st.PTS;
  if (charging_runs(g.ITRAIN)) PNETIN = R(D(st.PTS) - D(st.TPLDC));
  if (g.ICSTUP == 1) {
    PNETIN = R(D(st.PTS) - D(st.TPLDC) - D(PCWARM));
    st.CSTRT = PCWARM;
  }
  PDRAW = st.PFS;
  if (extraction_runs(g.ITRAIN)) PDRAW = R(D(st.TPLDD) + D(st.PFS));
  if (g.IESTUP == 1) {
    PDRAW = R(D(st.TPLDD) + D(PDWARM));
    st.ESTRT = PDWARM;
  }

  // 10. Balance by the running trains: the new stored energy, and whether it stays within
  // the limits tested for these trains.
  const double EMAXT = D(in.EMAX) + TOL;
  const double EMINT = D(in.EMIN) - TOL;
  bool overflow = false;
  bool underflow = false;
  float ESNEW = 0.0f;
  switch (g.ITRAIN) {
    case Trains::NONE:
      // no limit is tested: the losses and a pending warm-up are taken as they come
      if (g.ICSTUP == 0) st.TPLDC = 0.0f;
      if (g.IESTUP == 0) st.TPLDD = 0.0f;
      ESNEW = R(D(g.ES) - DELT * (D(st.TNKLS1) + D(st.TNKLS2)));
      if (g.IESTUP == 1) ESNEW = R(D(ESNEW) - DELT * D(PDRAW));
      break;
    case Trains::CHARGING:
      ESNEW = R(D(g.ES) + DELT * (D(PNETIN) - D(PDRAW) - D(st.TNKLS2) - D(st.TNKLS1)));
      if (g.IESTUP == 0) st.TPLDD = 0.0f;
      overflow = !(D(ESNEW) <= EMAXT);
      break;
    case Trains::EXTRACTION:
      ESNEW = R(D(g.ES) - DELT * (D(st.TNKLS2) + D(PDRAW) + D(st.TNKLS1)));
      if (g.ICSTUP == 0) st.TPLDC = 0.0f;
      underflow = !(D(ESNEW) >= EMINT);
      break;
    case Trains::BOTH:
      ESNEW = R(D(g.ES) + DELT * (D(PNETIN) - D(st.TNKLS2) - D(PDRAW) - D(st.TNKLS1)));
      if (!(EMINT <= D(ESNEW) && D(ESNEW) <= EMAXT)) {
        if (D(ESNEW) >= D(in.EMIN) + TOL) overflow = true;
        else underflow = true;
      }
      break;
    default:
      return;
  }

  // The balance holds: the step's stored energy, written here only.
  if (!overflow && !underflow) {
    g.ES = ESNEW;
    g.advanced = true;
    return;
  }

  // It does not: ES stays at the start of the step, and the excess is told.
  if (overflow) {
    // the PTS that brings the balance exactly to EMAX
    const float PTSOK = R((D(in.EMAX) - D(g.ES)) / DELT + D(PDRAW) + D(st.TNKLS2) +
                          D(st.TNKLS1) + D(st.TPLDC) + D(PCWARM));
    st.SUPTS = R(D(st.PTS) - D(PTSOK));
    st.ISURP = IsurpCode::PTS_EXCESS;
  } else {
    // the PFS that brings the balance exactly to EMIN
    double ok = (D(g.ES) - D(in.EMIN)) / DELT - D(st.TNKLS2) - D(st.TNKLS1) - D(st.TPLDD) -
                D(PDWARM);
    if (g.ITRAIN == Trains::BOTH) {
      ok = (D(g.ES) - D(in.EMIN)) / DELT + D(PNETIN) - D(st.TNKLS2) - D(st.TNKLS1) -
           D(st.TPLDD) - D(PDWARM);
    }
    float PFSOK = R(ok);
    if (PFSOK < 0.0f) PFSOK = 0.0f;
    st.UPFS = R(D(st.PFS) - D(PFSOK));
    st.ISURP = IsurpCode::PFS_EXCESS;
  }
}

void storage_rerun(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT) {
  S.stg.ES = S.drv.ESBEG;
  S.stg.advanced = false;
  STRG(S, io, K, NDA, IPRNT);
}

}  // namespace albedra
