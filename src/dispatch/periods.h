// Tariff periods of the year, and the seed of the insolation history.
#pragma once

#include "driver/state.h"
#include "io/units.h"

namespace albedra {

void PERIODS(SimState& S, Io& io);

}  // namespace albedra
