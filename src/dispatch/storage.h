// Two-tank thermal storage with charging and extraction trains.
#pragma once

#include <cstdint>

#include "driver/state.h"
#include "io/units.h"

namespace albedra {

void STRG(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT);

}  // namespace albedra
