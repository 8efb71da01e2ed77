#include "dispatch/handler.h"

#include "dispatch/gonogo.h"
#include "dispatch/maxout.h"
#include "dispatch/storage.h"
#include "receiver/loss_curves.h"
#include "receiver/receiver.h"

namespace albedra {

namespace {

// Let the dispatch strategy decide again after PFS has been cut or the steam generator
// has become ready.
void redispatch(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT) {
  if (S.inp.IDISP == 0) {
    GONOGO(S, io, K, NDA, IPRNT);
  } else if (S.inp.IDISP == 1) {
    MAXOUT(S, io, K, NDA, IPRNT);
  }
}

// Storage takes none of PTS: defocus the whole field and stop or hold the receiver.
void full_discard(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT) {
  StepValues& s = S.stp;
  s.SUPTS = s.PTS;
  s.SPTS = R(D(s.SPTS) + s.SUPTS);
  s.SUPTR = R(D(s.SUPTR) + S.day.PTR[K]);
  S.day.PTR[K] = 0.0f;
  s.PTS = 0.0f;
  s.PTWF = 0.0f;
  s.PWF = 0.0f;
  receiver_after_discard(S);
  s.ISURP = 0;
  STRG(S, io, K, NDA, IPRNT);
}

// Storage takes only part of PTS: defocus the excess, back through piping and receiver.
void partial_discard(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT) {
  const Inputs& in = S.inp;
  StepValues& s = S.stp;
  if (s.ITURNON == 1) s.PFS = R(D(in.TPFSL) * in.TMFS);
  s.SPTS = R(D(s.SPTS) + s.SUPTS);
  s.PTS = R(D(s.PTS) - s.SUPTS);
  s.PWF = s.PTS;
  s.PTWF = R(D(s.PWF) + D(XLP(S, io, S.day.DBT[K], K, NDA)) * in.RS);
  const float PTRNEW = R((D(s.PTWF) + XLR(S, io, S.day.WS[K])) / in.EPS);
  s.SUPTR = R(D(s.SUPTR) + S.day.PTR[K] - PTRNEW);
  S.day.PTR[K] = PTRNEW;
  // The receiver's own pumping parasitic, as a thermal equivalent.
  const float PTHR = receiver_pump_heat(S, io, s.PTWF);
  if (D(s.PTWF) <= D(in.RMF) * in.RS) {
    // Below minimum flow the receiver cannot run: discard the rest as well.
    full_discard(S, io, K, NDA, IPRNT);
    return;
  }
  receiver_after_cut(S, PTHR);
  s.ISURP = 0;
  STRG(S, io, K, NDA, IPRNT);
}

}  // namespace

void HANDLER(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT) {
  StepValues& s = S.stp;
  switch (s.ISURP) {
    case IsurpCode::PTS_BELOW_MIN:
      full_discard(S, io, K, NDA, IPRNT);
      return;
    case IsurpCode::PTS_EXCESS:
      partial_discard(S, io, K, NDA, IPRNT);
      return;
    case IsurpCode::PFS_EXCESS:
      s.PFS = R(D(s.PFS) - s.UPFS);
      redispatch(S, io, K, NDA, IPRNT);
      s.ISURP = 0;
      STRG(S, io, K, NDA, IPRNT);
      return;
    case IsurpCode::PFS_BELOW_MIN:
      s.PFS = 0.0f;
      redispatch(S, io, K, NDA, IPRNT);
      s.ISURP = 0;
      STRG(S, io, K, NDA, IPRNT);
      return;
    case IsurpCode::NONE:
      if (s.ITURNON != 1) return;
      s.PFS = 0.0f;
      // Still warming up: nothing to decide until the steam generator is ready.
      if (S.stg.IESTUP == 1) return;
      S.trb.ITRDY = 1;
      redispatch(S, io, K, NDA, IPRNT);
      s.ISURP = 0;
      s.ITURNON = 0;
      // Storage runs once more unless a call of the step stands balanced (the one that
      // reported the train, or the re-dispatch's own run).
      if (!S.stg.advanced) STRG(S, io, K, NDA, IPRNT);
      return;
    default:
      return;
  }
}

}  // namespace albedra
