// Tariff periods of the year, and the seed of the insolation history.
#pragma once

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void PERIODS(SimState& S, Io& io);

}  // namespace albedra
