// Receiver: off, start-up, hold and running states; incident power to working fluid.
#pragma once

#include <cstdint>

#include "driver/state.h"
#include "io/units.h"

namespace albedra {

void RCVR(SimState& S, Io& io, int32_t K);

}  // namespace albedra
