// Piping: receiver output less the piping loss.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void PIPE(SimState& S, Io& io, int32_t K, int32_t NDA);

}  // namespace albedra
