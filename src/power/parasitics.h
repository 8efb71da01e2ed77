// Parasitic power by category, pumps, stow and dry cooling.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void PARASI(SimState& S, Io& io, int32_t K, int32_t NDA);

}  // namespace albedra
