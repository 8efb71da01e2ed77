// Receiver thermal loss over wind speed and piping loss factor over dry bulb.
#pragma once

#include <cmath>
#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// The spline lookups of XLR and XLP: the fit on first use, the lookup and their errors.
float xlr_spline(SimState& S, Io& io, float W);
float xlp_spline(SimState& S, Io& io, float T, int32_t K, int32_t NDA);

// Receiver thermal loss [MW(t)] at wind speed W.
inline float XLR(SimState& S, Io& io, float W) {
  // Made ahead for the year at the step's wind speed with this curve, or a constant loss
  // once set up: the value the lookup gives (in line, as it is asked every step).
  const int32_t K = S.drv.K;
  if (S.day.XLRAHEAD != nullptr && K >= 2 && K <= S.run.NSTEP && W == S.day.WS[K]) {
    const float ahead = S.day.XLRAHEAD[K - 2];
    if (!std::isnan(ahead)) return ahead;
  }
  if (S.crv.xlr.set && S.crv.xlr.flat) return S.crv.xlr.Y[0];
  return xlr_spline(S, io, W);
}

// Piping loss factor [fraction of RS] at dry bulb T; K and NDA appear in its error records.
inline float XLP(SimState& S, Io& io, float T, int32_t K, int32_t NDA) {
  // Made ahead for the year at the step's dry bulb with this curve: the value asked for.
  if (S.day.XLPAHEAD != nullptr && K >= 2 && K <= S.run.NSTEP && T == S.day.DBT[K]) {
    const float ahead = S.day.XLPAHEAD[K - 2];
    if (!std::isnan(ahead)) return ahead;
  }
  return xlp_spline(S, io, T, K, NDA);
}

}  // namespace albedra
