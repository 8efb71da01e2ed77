// Parasitic power by category, pumps, stow and dry cooling.
#pragma once

#include <cstdint>

#include "driver/state.h"
#include "io/units.h"

namespace albedra {

void PARASI(SimState& S, Io& io, int32_t K, int32_t NDA);

}  // namespace albedra
