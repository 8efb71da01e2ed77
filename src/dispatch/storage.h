// Two-tank thermal storage with charging and extraction trains.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void STRG(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT);

}  // namespace albedra
