// EPGS performance: gross efficiency over wet bulb and load.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// The lookup of EPSS in the EPGS table: its preparation on first use, the lookup and its
// error.
float epss_table(SimState& S, Io& io, float WBT, float FMF);

// EPGS gross efficiency [fraction] at wet bulb WBT [F] and load fraction FMF.
inline float EPSS(SimState& S, Io& io, float WBT, float FMF) {
  // At full load made ahead for the year at the step's wet bulb with this table: the value
  // the lookup gives (in line, as a turbine at its rating asks it every step).
  const int32_t K = S.drv.K;
  if (FMF == 1.0f && S.day.EPSSAHEAD != nullptr && K >= 2 && K <= S.run.NSTEP &&
      std::bit_cast<uint32_t>(WBT) == std::bit_cast<uint32_t>(S.day.WBT[K])) {
    const float ahead = S.day.EPSSAHEAD[K - 2];
    if (!std::isnan(ahead)) return ahead;
  }
  return epss_table(S, io, WBT, FMF);
}

// EPSS(74.0, 1.0), the design-point efficiency, computed once and kept.
float compute_epss_at_design(SimState& S, Io& io);
inline float epss_at_design(SimState& S, Io& io) {
  return S.crv.epsdes_set ? S.crv.EPSDES : compute_epss_at_design(S, io);
}

}  // namespace albedra
