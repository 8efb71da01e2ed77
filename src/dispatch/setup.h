// Daily set-up of the value-maximizing dispatch.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void DISP(SimState& S, Io& io, int32_t NDA, int32_t KSR, int32_t KSS);

}  // namespace albedra
