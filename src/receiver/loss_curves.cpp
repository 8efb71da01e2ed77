#include "receiver/loss_curves.h"

namespace albedra {

float XLR(SimState& S, Io&, float) { return S.inp.PLXLR[1]; }

float XLP(SimState& S, Io&, float, int32_t, int32_t) { return S.inp.YXLP[1]; }

}  // namespace albedra
