// Mismatch handler between dispatch and storage.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void HANDLER(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT);

}  // namespace albedra
