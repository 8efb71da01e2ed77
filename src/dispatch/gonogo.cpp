#include "dispatch/gonogo.h"

#include "dispatch/turbine_control.h"

namespace albedra {

namespace {

// Start decision of an off turbine.
void gonogo_off(SimState& S, float T, int32_t NDA) {
  const Inputs& in = S.inp;
  const float ES = S.stg.ES;
  bool start;
  if (S.rcv.IRON == 1) {
    // Energy between ESMIN1 and ESMAX1 is held back until the clock threshold.
    const double TCLOCK = (120 <= NDA && NDA <= 280) ? 12.0_r : 17.0_r;
    if (ES <= in.ESMIN1) {
      start = false;
    } else if (ES <= in.ESMAX1 && D(T) < TCLOCK) {
      start = false;
    } else if (D(T) >= D(S.day.SUNSET) - 1.0_r) {
      start = false;
    } else {
      start = true;
    }
  } else {
    if (ES <= in.ESMIN2) {
      start = false;
    } else if (ES <= in.ESMAX2 && D(T) < 12.0_r) {
      start = false;
    } else {
      start = true;
    }
  }
  if (start) {
    turbine_begin_start(S);
  } else {
    turbine_stay_off(S);
  }
}

// Start-up sequence: minimum flow until the steam generator is ready, then the timing,
// the ramp and the completion.  (Out of line: the steps of an off or running turbine, most
// of them, then need no registers saved for it.)
[[gnu::noinline]] void gonogo_starting(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT, float T) {
  switch (turbine_start_step(S, io, IPRNT, T)) {
    case StartStep::READY:
    case StartStep::RAMP:
      turbine_ramp_request(S, io, K, NDA, IPRNT, turbine_ramp_power(S, T));
      break;
    case StartStep::COMPLETE:
      turbine_complete_start(S);
      break;
    case StartStep::WAIT:
    case StartStep::ABANDON:
      break;
  }
}

// A running turbine: full rating on the step's own call; after the handler has cut
// PFS, derated at the reduced flow or shut down below minimum flow.
void gonogo_running(SimState& S) {
  const Inputs& in = S.inp;
  StepValues& s = S.stp;
  if (s.ISURP == 0 || s.PFS >= in.TPFSL) {
    turbine_run_rated(S);
  } else if (D(s.PFS) >= D(in.TMFS) * in.TPFSL && D(s.PFS) / in.TPFSL >= D(in.TMFS)) {
    turbine_run_derated(S);
  } else {
    turbine_shutdown(S);
  }
}

}  // namespace

void GONOGO(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT) {
  const float T = S.run.TIM[K];
  switch (dispatch_branch(S.trb)) {
    case TurbineMode::OFF:
      gonogo_off(S, T, NDA);
      break;
    case TurbineMode::RATED:
    case TurbineMode::DERATED:
      gonogo_running(S);
      break;
    default:
      gonogo_starting(S, io, K, NDA, IPRNT, T);
      break;
  }
}

}  // namespace albedra
