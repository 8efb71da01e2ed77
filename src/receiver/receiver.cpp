// Receiver: turns the incident power of the step into power to the working fluid and
// keeps the receiver's operating state (off, start-up, hold, running) from step to step.
#include "receiver/receiver.h"

#include <cmath>

#include "io/format.h"
#include "power/epgs.h"
#include "receiver/loss_curves.h"

namespace albedra {

float clear_sky(float dni, float el) {
  if (D(dni) <= 0.0) return -1.0f;
  const float E = el;
  const float Z = R(90.0_r - D(E));
  const float X1 = R(0.000849854_r * D(E) * D(E) - 0.0411734_r * std::fabs(D(E)) - 2.093638_r);
  const double cz = std::cos(D(Z) / 57.296_r);
  float AM;
  if (D(Z) < 60.0_r) {
    AM = R(1.0 / cz);
  } else if (cz < 0.001_r) {
    AM = 10.0f;
  } else {
    AM = R(1.0 / std::fabs(cz) - 41.97221_r * std::pow(std::fabs(D(E)), D(X1)));
  }
  float cs = R(1.35_r * (1.0 - 0.239_r * std::pow(std::fabs(1.0_r * D(AM)), 0.415_r)));
  if (cs < 0.0f) cs = 0.0f;
  return cs;
}

namespace {

// Rule S: shut the receiver down; the incident power of the step is lost.
void shut_down(SimState& S, int32_t K, double T) {
  ReceiverState& r = S.rcv;
  set_receiver_mode(r, ReceiverMode::OFF);
  r.NHOLD = 0;
  r.NCOLD = 0;
  r.TCOOL = S.inp.DELT;
  if (T < D(S.day.SUNSET)) S.stp.WTIME = S.inp.DELT;
  S.stp.PLRMF = S.day.PTR[K];
  S.day.PTR[K] = 0.0f;
  S.stp.PTWF = 0.0f;
}

// Rule D: one step of hold, kept hot from storage; the hold ends after its step limit.
void hold_step(SimState& S, int32_t K, double T) {
  ReceiverState& r = S.rcv;
  S.stp.WTIME = S.inp.DELT;
  r.NHOLD += 1;
  S.stp.HLDH = S.inp.PA[26];
  S.stg.ES = R(D(S.stg.ES) - D(S.inp.DELT) * D(S.stp.HLDH));
  S.stp.HLDT = S.inp.DELT;
  // ">=" so that a limit of 0, or a hold entered with NHOLD already at the limit, still ends
  if (r.NHOLD >= NINT(D(S.inp.PA[27]))) {
    shut_down(S, K, T);
    return;
  }
  S.stp.PLRMF = S.day.PTR[K];
  S.day.PTR[K] = 0.0f;
  S.stp.PTWF = 0.0f;
}

// Rule H: enter hold, or shut down when holding is not allowed or the day is ending.
void hold_entry(SimState& S, int32_t K, double T) {
  if (S.inp.IFILL == 2 || T >= D(S.day.SUNSET) - 1.5_r) {
    shut_down(S, K, T);
    return;
  }
  ReceiverState& r = S.rcv;
  set_receiver_mode(r, ReceiverMode::HOLD);
  r.NHOLD = 0;
  r.NCOLD = 0;
  hold_step(S, K, T);
}

// Rule P: the receiver delivers PTWF; it must exceed the thermal equivalent of its own
// pumping parasitic, else after four such steps it goes to hold.
void parasitic_check(SimState& S, Io& io, int32_t K, double T, double NET) {
  ReceiverState& r = S.rcv;
  if (S.stp.PTWF > receiver_pump_heat(S, io, S.stp.PTWF)) {
    r.IRON = 1;
    return;
  }
  LIST(io.PRT, "cold pump par. exceeds ptwf");
  r.IRON = 0;
  r.NCOLD += 1;
  if (r.NCOLD >= 4) {
    hold_entry(S, K, T);
    return;
  }
  S.stp.PTWF = R(NET);
}

// Rule W: off during daylight because the start conditions fail.
void waiting_step(SimState& S, int32_t K) {
  ReceiverState& r = S.rcv;
  r.TCOOL = R(D(r.TCOOL) + D(S.inp.DELT));
  S.stp.PLRMF = S.day.PTR[K];
  S.day.PTR[K] = 0.0f;
  S.stp.PTWF = 0.0f;
  set_receiver_mode(r, ReceiverMode::OFF);
  S.stp.WTIME = (S.drv.IFORC == 1 || S.drv.ISCHED == 1) ? 0.0f : S.inp.DELT;
}

// Rule N: off at night or too close to sunset to start.
void night_step(SimState& S, int32_t K) {
  ReceiverState& r = S.rcv;
  r.TCOOL = R(D(r.TCOOL) + D(S.inp.DELT));
  S.stp.PLRMF = S.day.PTR[K];
  S.day.PTR[K] = 0.0f;
  S.stp.PTWF = 0.0f;
}

}  // namespace

void RCVR(SimState& S, Io& io, int32_t K) {
  const Inputs& in = S.inp;
  ReceiverState& r = S.rcv;
  StepValues& st = S.stp;
  const double T = D(S.run.TIM[K]);
  const double DELT = D(in.DELT);
  const double RMFRS = D(in.RMF) * D(in.RS);

  // without sun clear_sky's -1 (not asked of it: half the steps are at night); else made
  // ahead at the day's sun, the EL of the step (the same value)
  float ahead = NAN;
  if (D(S.day.DNI[K]) <= 0.0) {
    ahead = -1.0f;
  } else if (S.day.CSAHEAD != nullptr && D(S.day.DNI[K]) > 0.0) {
    ahead = S.day.CSAHEAD[K - 2];
  }
  st.DNICS = !std::isnan(ahead) ? ahead : clear_sky(S.day.DNI[K], S.day.EL[K]);
  const bool sky = D(S.day.DNI[K]) >= D(in.EXFAC) * D(st.DNICS);

  if (K <= 2) {
    set_receiver_mode(r, ReceiverMode::OFF);
    r.NRSTRT = 0;
    r.NHOLD = 0;
    r.NCOLD = 0;
    S.trb.ITSTUP = 0;
  }

  st.PLRMF = 0.0f;
  st.STIME = 0.0f;
  st.WTIME = 0.0f;
  st.HLDH = 0.0f;
  st.HLDT = 0.0f;
  st.RSTTH = 0.0f;
  st.RSTEL = 0.0f;

  // Loss and capacity: incident power above what the receiver can use is defocused.
  const Curve1& xlr = S.crv.xlr;  // a flat loss curve, once fitted, is its end value
  r.XLOSS = xlr.set && xlr.flat ? xlr.Y[0] : XLR(S, io, S.day.WS[K]);
  const float PMAX = R((D(r.XLOSS) + D(in.RS)) / D(in.EPS));
  if (D(S.day.PTR[K]) > D(PMAX)) {
    st.SPTR = R(D(S.day.PTR[K]) - D(PMAX));
    S.day.PTR[K] = PMAX;
  }
  r.PABS = R(D(in.EPS) * D(S.day.PTR[K]));
  const double NET = D(r.PABS) - D(r.XLOSS);

  // Start decision of a receiver that is off.
  if (receiver_mode(r) == ReceiverMode::OFF) {
    if (T < D(S.day.SUNRISE) || T > D(S.day.SUNSET) - 1.5_r) {
      night_step(S, K);
      return;
    }
    if (!(NET > RMFRS) || !sky) {
      waiting_step(S, K);
      return;
    }
    r.NRSTRT += 1;
    set_receiver_mode(r, ReceiverMode::STARTUP);
    const double SR = D(S.day.SUNRISE);
    if (T <= SR + 0.75_r) r.IBEGIN1 += 1;
    if (T <= SR + 2.0_r) r.IBEGIN2 += 1;
    if (T <= SR + 3.0_r) r.IBEGIN3 += 1;
    r.IBEGIN4 += 1;

    // The start-up requirement grows with the time the receiver has been cold.
    const double AT = D(in.ALPHAR) * D(r.TCOOL);
    const float F = AT > 15.0_r ? 1.0f : R(1.0 - std::exp(-AT));
    r.ERSTRT = R(D(F) * D(in.EREQD));
    r.TRSTRT = R(D(F) * D(in.TREQD));

    // Start-up energy drawn from storage and electric start-up parasitic, by cold time.
    int32_t J = 16;
    for (int32_t I = 1; I <= 15; ++I) {
      if (D(r.TCOOL) <= D(in.PAHR[I])) {
        J = I;
        break;
      }
    }
    st.RSTTH = in.RCVPAT[J];
    st.RSTEL = in.RCVPAE[J];
    S.stg.ES = R(D(S.stg.ES) - D(st.RSTTH));

    r.TCOOL = 0.0f;
    st.PLRMF = 0.0f;
    // the start step is already a start-up step
  }

  const int32_t mode = receiver_mode(r);
  if (mode == ReceiverMode::RUNNING) {
    st.PTWF = R(NET);
    if (D(st.PTWF) >= RMFRS && sky) {
      parasitic_check(S, io, K, T, NET);
    } else if (T >= D(S.day.SUNSET) - 0.5_r) {
      shut_down(S, K, T);
    } else {
      hold_entry(S, K, T);
    }
    return;
  }

  // Start-up or hold.
  if (T > D(S.day.SUNSET) - 0.5_r) {
    shut_down(S, K, T);
    return;
  }

  if (mode == ReceiverMode::HOLD) {
    if (NET > RMFRS && D(S.day.DNI[K]) > D(in.EXFAC) * D(st.DNICS)) {
      // A good step ends the hold; the requirement counts as met, so the next good step
      // completes the start-up.
      st.RCVRST = R(NET);
      st.PTWF = 0.0f;
      st.STIME = in.DELT;
      set_receiver_mode(r, ReceiverMode::STARTUP);
      r.ERSTRT = -1.0f;
      r.TRSTRT = -1.0f;
    } else {
      hold_step(S, K, T);
    }
    return;
  }

  // Start-up: the loss is scaled by the incident power relative to the rating.
  float PSU = R(D(r.PABS) - D(r.XLOSS) * D(S.day.PTR[K]) / D(in.RS));
  if (PSU < 0.0f) PSU = 0.0f;
  const bool met = D(r.ERSTRT) <= 0.0 && D(r.TRSTRT) <= 0.0;
  if (NET >= RMFRS && sky) {
    if (met) {
      r.NHOLD = 0;
      r.NCOLD = 0;
      set_receiver_mode(r, ReceiverMode::RUNNING);
      st.PTWF = R(NET);
      parasitic_check(S, io, K, T, NET);
    } else {
      r.ERSTRT = R(D(r.ERSTRT) - DELT * D(PSU));
      r.TRSTRT = R(D(r.TRSTRT) - DELT);
      st.RCVRST = PSU;
      st.PTWF = 0.0f;
      st.STIME = in.DELT;
    }
  } else if (met) {
    hold_entry(S, K, T);
  } else {
    shut_down(S, K, T);
  }
}

float receiver_pump_heat(SimState& S, Io& io, float PTWF) {
  const Inputs& in = S.inp;
  const float X = R(D(PTWF) / D(in.RS));
  const float PPAR = R(D(in.FS) * D(in.PA[1]) + D(in.PA[3]) + D(in.PA[4]) * D(X) +
                       D(in.PA[5]) * D(X) * D(X) + D(in.PA[6]) * D(X) * D(X) * D(X));
  return R(D(PPAR) / D(epss_at_design(S, io)));
}

void receiver_after_discard(SimState& S) {
  ReceiverState& r = S.rcv;
  if (S.inp.IFILL == 2) {
    set_receiver_mode(r, ReceiverMode::OFF);
    r.NHOLD = 0;
    r.TCOOL = S.inp.DELT;
  } else {
    set_receiver_mode(r, ReceiverMode::HOLD);
    r.NHOLD = 1;
  }
  r.NCOLD = 0;
  S.stp.WTIME = S.inp.DELT;
}

void receiver_after_cut(SimState& S, float PTHR) { S.rcv.IRON = S.stp.PTWF <= PTHR ? 0 : 1; }

}  // namespace albedra
