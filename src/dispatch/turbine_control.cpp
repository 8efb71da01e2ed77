/*
 * Moves the turbine between off, starting, rated and derated, setting the mode together with the
 * PFS that storage is asked for. A start under way is judged from what storage left in ISURP and
 * ITURNON, with ITRDY telling the wait for steam from the ramp. The synchronization and ramp times
 * are fixed once from TOFF, and the ramp functions then read them.
 */
#include "dispatch/turbine_control.h"

#include <algorithm>

#include "dispatch/handler.h"
#include "dispatch/storage.h"
#include "io/format.h"

namespace albedra {

void turbine_begin_start(SimState& S) {
  TurbineState& t = S.trb;
  t.NTSTRT = t.NTSTRT + 1;
  set_turbine_mode(t, TurbineMode::STARTING);
  S.stp.PFS = R(D(S.inp.TPFSL) * S.inp.TMFS);
}

void turbine_stay_off(SimState& S) {
  S.trb.TOFF = R(D(S.trb.TOFF) + S.inp.DELT);
  S.stp.PFS = 0.0f;
}

void turbine_wait_ready(SimState& S) {
  set_turbine_mode(S.trb, TurbineMode::STARTING);
  S.stp.PFS = R(D(S.inp.TPFSL) * S.inp.TMFS);
}

void turbine_fix_timing(SimState& S, float T) {
  const Inputs& in = S.inp;
  TurbineState& t = S.trb;
  float SD, RD;
  // Both tests are strict, so an off time equal to TBHWS counts as warm and one equal to TBWCS as
  // cold.
  if (t.TOFF < in.TBHWS) {  // hot start
    SD = in.SDH;
    RD = in.RDH;
  } else if (t.TOFF < in.TBWCS) {  // warm start
    SD = in.SDW;
    RD = in.RDW;
  } else {  // cold start
    SD = in.SDC;
    RD = in.RDC;
  }
  t.TSYNC = R(D(T) + SD);
  t.TRAMP = R(D(t.TSYNC) + RD);
}

float turbine_ramp_power(const SimState& S, float T) {
  const TurbineState& t = S.trb;
  if (!(T > t.TSYNC)) return 0.0f;
  // A ramp of no length is over as soon as the turbine has synchronized.
  if (!(t.TRAMP > t.TSYNC)) return S.inp.TPFSL;
  // With TSYNC = 8, TRAMP = 10 and T = 9 this gives half of TPFSL.
  return R(D(S.inp.TPFSL) * (D(T) - t.TSYNC) / (D(t.TRAMP) - t.TSYNC));
}

float turbine_ramp_floor(const SimState& S) {
  return R(std::max(D(S.inp.TPFSL) * S.inp.TMFS, D(S.inp.PFSMIN)));
}

void turbine_ramp_request(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT, float PRAMP) {
  StepValues& s = S.stp;
  const float PNEW = std::max(PRAMP, turbine_ramp_floor(S));
  if (!S.stg.advanced) {
    s.PFS = PNEW;
    return;
  }
  // Storage has already advanced this step with another request: run it again with
  // the new one from the energy at the start of the step.
  if (s.PFS == PNEW) return;
  s.PFS = PNEW;
  // STRG sets these two but does not clear them when a step balances, so an old ISURP would send a
  // balanced rerun to the handler.
  s.ISURP = 0;
  s.ITURNON = 0;
  storage_rerun(S, io, K, NDA, IPRNT);
  if (s.ISURP != 0) HANDLER(S, io, K, NDA, IPRNT);
}

void turbine_complete_start(SimState& S) {
  TurbineState& t = S.trb;
  t.TOFF = 0.0f;
  t.ITRDY = 0;
  t.NTSTCM = t.NTSTCM + 1;
  set_turbine_mode(t, TurbineMode::RATED);
  S.stp.PFS = S.inp.TPFSL;
}

void turbine_abandon_start(SimState& S, Io& io, int32_t IPRNT) {
  StepValues& s = S.stp;
  TurbineState& t = S.trb;
  s.ITURNON = 0;
  t.ITRDY = 0;
  s.ISURP = 0;
  set_turbine_mode(t, TurbineMode::OFF);
  // This step is already the first one off, and the off time from before the failed start is
  // dropped.
  t.TOFF = S.inp.DELT;
  s.PFS = 0.0f;
  if (IPRNT >= 2) {
    WRITE(io.PRT, "10X, 'At completion of startup, there was not enough'");
    WRITE(io.PRT, "10X, 'storage energy left to run the turbine ! '");
  }
}

void turbine_run_rated(SimState& S) {
  set_turbine_mode(S.trb, TurbineMode::RATED);
  S.stp.PFS = S.inp.TPFSL;
}

void turbine_run_derated(SimState& S) { set_turbine_mode(S.trb, TurbineMode::DERATED); }

void turbine_shutdown(SimState& S) {
  TurbineState& t = S.trb;
  set_turbine_mode(t, TurbineMode::OFF);
  t.ITRDY = 0;
  // Zeroed first because turbine_stay_off adds DELT.
  t.TOFF = 0.0f;
  turbine_stay_off(S);
}

StartStep turbine_start_step(SimState& S, Io& io, int32_t IPRNT, float T) {
  StepValues& s = S.stp;
  TurbineState& t = S.trb;
  if (t.ITRDY == 0) {
    // Before ITRDY is set, a storage mismatch alone does not end the start; ITURNON must be 1 as
    // well.
    if (s.ISURP != 0 && s.ITURNON == 1) {
      turbine_abandon_start(S, io, IPRNT);
      return StartStep::ABANDON;
    }
    turbine_wait_ready(S);
    return StartStep::WAIT;
  }
  if (s.ISURP != 0) {
    turbine_abandon_start(S, io, IPRNT);
    return StartStep::ABANDON;
  }
  // Tested before TRAMP is read, since TRAMP is only fixed here.
  if (s.ITURNON == 1) {
    set_turbine_mode(t, TurbineMode::STARTING);
    turbine_fix_timing(S, T);
    return StartStep::READY;
  }
  return T >= t.TRAMP ? StartStep::COMPLETE : StartStep::RAMP;
}

void turbine_new_day(SimState& S) {
  TurbineState& t = S.trb;
  if (t.ITRDY != 1) return;
  // A ramp fixed for 23.5 to 25 becomes -0.5 to 1, so its length is kept.
  t.TSYNC = R(t.TSYNC - 24.0_r);
  t.TRAMP = R(t.TRAMP - 24.0_r);
}

}  // namespace albedra
