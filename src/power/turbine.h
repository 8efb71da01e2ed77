// Turbine operation: thermal input, gross electricity and start-up heat by turbine state.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void TRBN(SimState& S, Io& io, int32_t K, int32_t NDA);

}  // namespace albedra
