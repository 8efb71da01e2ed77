// EPGS performance: gross efficiency over wet bulb and load.
#pragma once

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

float EPSS(SimState& S, Io& io, float WBT, float FMF);

// EPSS(74.0, 1.0), the design-point efficiency, computed once and kept.
float compute_epss_at_design(SimState& S, Io& io);
inline float epss_at_design(SimState& S, Io& io) {
  return S.crv.epsdes_set ? S.crv.EPSDES : compute_epss_at_design(S, io);
}

}  // namespace albedra
