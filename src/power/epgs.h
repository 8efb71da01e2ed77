// EPGS performance: gross efficiency over wet bulb and load.
#pragma once

#include "driver/state.h"
#include "io/units.h"

namespace albedra {

float EPSS(SimState& S, Io& io, float WBT, float FMF);

}  // namespace albedra
