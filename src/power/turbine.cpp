#include "power/turbine.h"

#include <algorithm>

#include "io/format.h"
#include "power/epgs.h"

namespace albedra {

namespace {

// A turbine starting up: the heat goes to the start until synchronization, then the ramp
// limits the power used.  (Out of line: the steps of an off or running turbine, most of
// them, then need no registers saved for it.)
[[gnu::noinline]] void turbine_starting(SimState& S, Io& io, int32_t K, int32_t NDA) {
  const Inputs& in = S.inp;
  StepValues& s = S.stp;
  TurbineState& t = S.trb;
  if (s.ITURNON == 1) {
    // The steam generator is starting or has just started: all heat goes to the start.
    LIST(io.CON, "IN TRBN - ITURNON = ", s.ITURNON);
    LIST(io.CON, "DAY = ", NDA);
    s.ISURP = 0;
    s.ITURNON = 0;
    s.PTT = s.PFS;
    s.TRBNST = s.PTT;
    s.GPFT = 0.0f;
    return;
  }

  s.PTT = s.PFS;
  const float T = S.run.TIM[K];
  if (t.ITRDY == 0 || T <= t.TSYNC) {
    // Not yet synchronized (or the steam generator not yet ready): no electricity.
    s.GPFT = 0.0f;
    s.TRBNST = s.PTT;
    return;
  }
  if (!(t.TRAMP > t.TSYNC)) {
    // A ramp of no length is complete at synchronization: all of PTT is usable.
    const float L = R(D(s.PTT) / in.TPFSL);
    s.GPFT = R(D(EPSS(S, io, S.day.WBT[K], L)) * s.PTT);
    return;
  }
  const float RF = R((D(T) - t.TSYNC) / (D(t.TRAMP) - t.TSYNC));
  const float LIMIT = R(D(in.TPFSL) * RF);
  const float PUSE = std::min(LIMIT, s.PTT);
  const float L = std::min(R(D(s.PTT) / in.TPFSL), RF);
  s.GPFT = R(D(EPSS(S, io, S.day.WBT[K], L)) * PUSE);
  // The heat beyond the ramp limit goes to the start.
  if (D(in.TPFSL) * RF < D(s.PTT)) s.TRBNST = R(D(s.PTT) - D(in.TPFSL) * RF);
}

}  // namespace

void TRBN(SimState& S, Io& io, int32_t K, int32_t NDA) {
  const Inputs& in = S.inp;
  StepValues& s = S.stp;
  TurbineState& t = S.trb;

  // The last flag found set decides; none set keeps the mode of the previous call.
  int32_t mode = turbine_mode(t);
  if (mode == TurbineMode::NONE) mode = t.LAST;
  if (mode == TurbineMode::NONE) mode = TurbineMode::OFF;  // no state yet counts as off
  t.LAST = mode;

  switch (mode) {
    case TurbineMode::RATED:
      s.PTT = s.PFS;
      s.GPFT = R(D(EPSS(S, io, S.day.WBT[K], 1.0f)) * in.TPFSL);
      return;
    case TurbineMode::DERATED:
      s.PTT = s.PFS;
      s.GPFT = R(D(EPSS(S, io, S.day.WBT[K], R(D(s.PFS) / in.TPFSL))) * s.PTT);
      return;
    case TurbineMode::STARTING:
      turbine_starting(S, io, K, NDA);
      return;
    default:  // off
      s.PFS = 0.0f;
      s.PTT = 0.0f;
      s.GPFT = 0.0f;
      return;
  }
}

}  // namespace albedra
