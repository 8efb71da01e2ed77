// Piping: the receiver output less the piping heat loss gives the power in the working
// fluid that reaches storage.
#include "receiver/piping.h"

#include "receiver/loss_curves.h"

namespace albedra {

void PIPE(SimState& S, Io& io, int32_t K, int32_t NDA) {
  StepValues& st = S.stp;
  if (D(st.PTWF) <= 0.0) {
    // nothing flows: the loss curve is not evaluated
    st.PTWF = 0.0f;
    st.PWF = 0.0f;
    return;
  }
  // The loss is the curve's factor at the step's dry bulb times the rating, whatever the flow.
  st.PWF = R(D(st.PTWF) - D(S.inp.RS) * D(XLP(S, io, S.day.DBT[K], K, NDA)));
  if (st.PWF < 0.0f) st.PWF = 0.0f;
}

}  // namespace albedra
