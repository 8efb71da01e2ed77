// Insolation forecast: clear sky, forecast adjustment, receiver energy, storage accumulation.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void CLRSKY(SimState& S, int32_t d, int32_t K1, int32_t K2);
void ADJPRE(SimState& S, int32_t K, int32_t K2);
void PREDICT(SimState& S, int32_t K1, int32_t K2);
void SCOVER(SimState& S, int32_t K1, int32_t K2, int32_t d, float& SMAX);

}  // namespace albedra
