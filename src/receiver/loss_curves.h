// Receiver thermal loss over wind speed and piping loss factor over dry bulb.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Receiver thermal loss [MW(t)] at wind speed W.
float XLR(SimState& S, Io& io, float W);
// Piping loss factor [fraction of RS] at dry bulb T; K and NDA appear in its error records.
float XLP(SimState& S, Io& io, float T, int32_t K, int32_t NDA);

}  // namespace albedra
