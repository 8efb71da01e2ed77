// Value-maximizing dispatch: when to start the turbine and how hard to run it, from the
// day's tariff periods, the stored energy and the forecast receiver energy.
#include "dispatch/maxout.h"

#include <algorithm>

#include "dispatch/turbine_control.h"
#include "io/format.h"

namespace albedra {

namespace {

// The values of one call: clock time, the day's period bounds and the two reserves.
struct Step {
  float T;      // clock time of the step [h]
  float P1;     // on-peak start [h]
  float P4;     // on-peak end [h]
  float P5;     // mid-peak end [h]
  bool offpeak; // a day without an on-peak period
  float SRES;   // energy reserved for a turbine start [MWh]
  float M;      // SCO1, at least 0 [MWh]
  bool trace;   // write the decision lines
};

// Load fraction before the peak: FR1 (set by the caller) limited by FR2, what leaves
// enough for the peak when RATE [MW] is drawn until its end; when storage would overflow
// otherwise, full load (or FR1 during a ramp).
void fraction_before_peak(SimState& S, const Step& st, double RATE, bool ramp) {
  const Inputs& in = S.inp;
  DispatchState& p = S.dsp;
  const float ES = S.stg.ES;
  const float PTS = S.stp.PTS;
  p.FR2 = R(std::min((D(ES) + p.PHBT - st.M - (D(st.P4) - st.T) * RATE) / (D(in.TPFSL) * in.DELT),
                     1.0));
  p.FR = std::max(std::min(p.FR1, p.FR2), in.TMFS);
  if ((D(in.DELT) * PTS + ES) - D(p.FR) * in.TPFSL * in.DELT > in.EMAX) {
    p.FR = ramp ? p.FR1 : 1.0f;
  }
}

// Run at PFS, derated below full load.
void run_at(SimState& S, float PFS, float FR) {
  S.stp.PFS = PFS;
  if (FR < 1.0f) {
    turbine_run_derated(S);
  } else {
    turbine_run_rated(S);
    S.stp.PFS = PFS;
  }
}

// Start decision of an off turbine, by the time of day relative to the peak.
void maxout_off(SimState& S, Io& io, const Step& st) {
  const Inputs& in = S.inp;
  DispatchState& p = S.dsp;
  const double ES = S.stg.ES;
  const double T = st.T;
  const double TP = in.TPFSL;
  const double SUNRISE = S.day.SUNRISE;
  // Storage left after drawing the start-up power from now until shortly after sunrise.
  const double MORNING = ES - (3.0_r * in.DELT + SUNRISE - T) * in.PSTFR * TP;
  p.ISTART = 0;
  if (T <= D(st.P1) - in.TSTUR) {
    p.COND1 = R(ES - p.SCO1);
    p.COND2 = R((ES + p.PHBT - p.SCO1) -
                (D(st.SRES) + (D(st.P4) - (T - in.DELT) - in.TSTUR) * TP));
    p.COND3 = R((D(p.PHBTS) + ES - p.SCO1) - st.SRES);
    p.COND4 = R((ES - p.SCO1) - ((SUNRISE + 1.5_r - T - in.TSTUR) * TP + st.SRES));
    p.COND5 = R(MORNING);
    if (p.COND1 >= 0.0f && p.COND2 >= 0.0f && p.COND3 >= 0.0f && p.COND4 >= 0.0f &&
        p.COND5 >= 0.0f) {
      p.ISTART = 1;
    }
    if (st.trace) {
      WRITE(io.TRC, "'          START? BEFORE PEAK:  COND1,2,3,4,5=', 5F9.3", D(p.COND1) / TP,
            D(p.COND2) / TP, D(p.COND3) / TP, D(p.COND4) / TP, D(p.COND5) / TP);
    }
  } else if (!st.offpeak && D(st.P1) - in.TSTUR < T && T <= st.P1) {
    p.COND1 = R((ES + p.PHBT) - (D(st.SRES) + (D(st.P4) - (T - in.DELT) - in.TSTUR) * TP));
    p.COND2 = R((D(p.PHBTS) + ES) - st.SRES);
    p.COND3 = R(MORNING);
    if (p.COND1 > 0.0f && p.COND2 > 0.0f && p.COND3 > 0.0f) p.ISTART = 1;
    if (st.trace) {
      WRITE(io.TRC, "'          START? JUST BEFORE PEAK: COND1,2,3=', 3F9.3", D(p.COND1) / TP,
            D(p.COND2) / TP, D(p.COND3) / TP);
    }
  } else if (!st.offpeak && st.P1 < T && T <= D(st.P4) - in.TSTUR) {
    p.COND1 = R((ES + p.PHBTS) - st.SRES);
    p.COND2 = R(MORNING);
    if (p.COND1 > 0.0f && p.COND2 > 0.0f) p.ISTART = 1;
    if (st.trace) {
      WRITE(io.TRC, "'          START? DURING PEAK: COND1,2=', 2F9.3", D(p.COND1) / TP,
            D(p.COND2) / TP);
    }
  }
  if (ES + p.PHBT <= D(p.SCO3) + st.SRES && st.offpeak) {
    p.ISTART = 0;
    if (st.trace) WRITE(io.TRC, "'          OFF PEAK DAY AND PHBT+ES<=SCO3', '-DONOTSTART'");
  }
  if (D(p.PHBTS) + ES - in.EMAX >= st.SRES) {
    p.ISTART = 1;
    if (st.trace) WRITE(io.TRC, "'          START TO AVOID DISCARD'");
  }
  if (p.ISTART == 1) {
    turbine_begin_start(S);
  } else {
    turbine_stay_off(S);
  }
}

// Load of a running turbine by tariff period.
void maxout_periods(SimState& S, Io& io, const Step& st) {
  const Inputs& in = S.inp;
  DispatchState& p = S.dsp;
  StepValues& s = S.stp;
  const double ES = S.stg.ES;
  const double T = st.T;
  const double TP = in.TPFSL;
  const double AVAIL = D(in.DELT) * s.PTS + ES;  // storage and this step's input [MWh]
  const double FULL = D(in.DELT) * TP;           // one step at full load [MWh]
  // (ITSTUP is clear: a dispatch call with ITSTUP set takes the starting branch.)

  if (ES + p.PHBT <= p.SCO3 && st.offpeak) {
    if (st.trace) {
      WRITE(io.TRC, "'          RUNNING,OFF PEAK DAY, AND PHBT+ES<=SCO3', ' SHUT OFF TURBINE'");
    }
    turbine_shutdown(S);
  } else if (T <= st.P1) {
    p.FR1 = R(std::min((AVAIL - st.M) / (TP * in.DELT), 1.0));
    fraction_before_peak(S, st, D(s.TPLDD) + in.TPFSL + s.TNKLS2, false);
    if (st.trace) {
      WRITE(io.TRC, "'          RUNNING BEFORE PEAK: FR1,FR2 FR=', 3F9.3", p.FR1, p.FR2, p.FR);
    }
    if (AVAIL < TP * p.FR * in.DELT) {
      turbine_shutdown(S);
    } else {
      run_at(S, R(D(p.FR) * TP), p.FR);
    }
  } else if (st.P1 < T && T <= st.P4) {
    const float PFS = R(std::min(AVAIL, FULL) / in.DELT);
    p.FR = R(D(PFS) / TP);
    if (st.trace) WRITE(io.TRC, "'          RUNNING DURING PEAK: FR=', F9.3", p.FR);
    if (p.FR < in.TMFS) {
      turbine_shutdown(S);
    } else {
      run_at(S, PFS, p.FR);
    }
  } else if ((T - in.DELT >= st.P4 && T <= st.P5) || T - in.DELT >= st.P5) {
    // Mid-peak after the peak keeps SCO2 in storage, after the mid-peak SCO3.
    const bool mid = T - in.DELT >= st.P4 && T <= st.P5;
    const double KEEP = mid ? p.SCO2 : p.SCO3;
    if (ES + p.PHBT <= KEEP) {
      turbine_shutdown(S);
      return;
    }
    const float PFS = R(std::min({AVAIL, ES + p.PHBT - KEEP, FULL}) / in.DELT);
    p.FR = R(D(PFS) / TP);
    if (st.trace) {
      if (mid) {
        WRITE(io.TRC, "'          RUNNING MID PEAK AFTER PEAK: FR=', F9.3", p.FR);
      } else {
        WRITE(io.TRC, "'          RUNNING AFTER MID PEAK: FR=', F9.3, /, /", p.FR);
      }
    }
    if (p.FR < in.TMFS) {
      turbine_shutdown(S);
    } else {
      run_at(S, PFS, p.FR);
    }
  }
  // Otherwise the step lies between a period end off the step grid and the next grid
  // point: the turbine keeps its load of the previous step.
}

// A running turbine: the period rules on the step's own call; after the handler has cut
// PFS, derated at the reduced flow or shut down below minimum flow.
void maxout_running(SimState& S, Io& io, const Step& st) {
  const Inputs& in = S.inp;
  StepValues& s = S.stp;
  if (s.ISURP == 0 || s.PFS >= in.TPFSL) {
    maxout_periods(S, io, st);
  } else if (D(s.PFS) >= D(in.TMFS) * in.TPFSL && D(s.PFS) / in.TPFSL >= D(in.TMFS)) {
    turbine_run_derated(S);
  } else {
    turbine_shutdown(S);
  }
}

// Ramp request of a start; before the peak the ramp is capped so that enough is left
// for the peak.
void maxout_ramp(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT, const Step& st) {
  const Inputs& in = S.inp;
  DispatchState& p = S.dsp;
  float PRAMP = turbine_ramp_power(S, st.T);
  if (S.trb.TSYNC < st.T && st.T <= st.P1) {
    p.FR1 = R(D(PRAMP) / in.TPFSL);
    fraction_before_peak(S, st, in.TPFSL, true);
    if (st.trace) {
      WRITE(io.TRC, "'         STARTING BEFORE PEAK: FR1,FR2 FR=', 3F9.3", p.FR1, p.FR2, p.FR);
    }
    PRAMP = R(D(p.FR) * in.TPFSL);
  }
  turbine_ramp_request(S, io, K, NDA, IPRNT, PRAMP);
}

// Start complete: full load from the peak on, before it the fraction that saves enough
// for the peak.
void maxout_complete(SimState& S, Io& io, const Step& st) {
  const Inputs& in = S.inp;
  DispatchState& p = S.dsp;
  turbine_complete_start(S);
  if (st.T > st.P1) return;
  const double AVAIL = D(in.DELT) * S.stp.PTS + S.stg.ES;
  p.FR1 = R(std::min((AVAIL - st.M) / (D(in.TPFSL) * in.DELT), 1.0));
  fraction_before_peak(S, st, in.TPFSL, false);
  if (st.trace) {
    WRITE(io.TRC, "' GO TO FULL POWER BEFORE PEAK: FR1,FR2,FR=', 3F9.3", p.FR1, p.FR2, p.FR);
  }
  S.stp.PFS = R(D(p.FR) * in.TPFSL);
  if (p.FR < 1.0f) turbine_run_derated(S);
}

// Start-up sequence: minimum flow until the steam generator is ready, then the timing,
// the ramp and the completion.
void maxout_starting(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT,
                     const Step& st) {
  switch (turbine_start_step(S, io, IPRNT, st.T)) {
    case StartStep::READY:
    case StartStep::RAMP:
      maxout_ramp(S, io, K, NDA, IPRNT, st);
      break;
    case StartStep::COMPLETE:
      maxout_complete(S, io, st);
      break;
    case StartStep::WAIT:
    case StartStep::ABANDON:
      break;
  }
}

}  // namespace

void MAXOUT(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT) {
  const Inputs& in = S.inp;
  Step st;
  st.T = S.run.TIM[K];
  st.P1 = S.dsp.TPER(NDA, 1);
  st.P4 = S.dsp.TPER(NDA, 4);
  st.P5 = S.dsp.TPER(NDA, 5);
  st.offpeak = st.P4 == st.P1;
  st.SRES = R(D(in.TSTUR) * in.TPFSL * in.PSTFR);
  st.M = std::max(S.dsp.SCO1, 0.0f);
  st.trace = in.IDISP == 1 && in.IDF1 <= NDA && NDA <= in.IDF2;
  switch (dispatch_branch(S.trb)) {
    case TurbineMode::OFF:
      maxout_off(S, io, st);
      break;
    case TurbineMode::RATED:
    case TurbineMode::DERATED:
      maxout_running(S, io, st);
      break;
    default:
      maxout_starting(S, io, K, NDA, IPRNT, st);
      break;
  }
}

}  // namespace albedra
