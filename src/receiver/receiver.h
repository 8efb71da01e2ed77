// Receiver: off, start-up, hold and running states; incident power to working fluid.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void RCVR(SimState& S, Io& io, int32_t K);

// Clear-sky insolation estimate [kW/m2] from the sun elevation el [deg]; -1 when there is no
// sun (dni [kW/m2] not above 0).
float clear_sky(float dni, float el);

// Thermal equivalent [MW(t)] of the receiver's pumping parasitic at output PTWF:
// FS*PA(1) + PA(3) + PA(4)*x + PA(5)*x**2 + PA(6)*x**3 with x = PTWF/RS, over the EPGS
// efficiency at the design point.
float receiver_pump_heat(SimState& S, Io& io, float PTWF);

// Storage can take none of the receiver's output this step and the handler has defocused
// the field: the receiver shuts down (IFILL = 2) or goes into hold, and the step counts as
// weather down time.
void receiver_after_discard(SimState& S);

// Storage takes only part of the receiver's output and the handler has cut PTWF to it:
// the receiver runs on, delivering above its pumping parasitic PTHR [MW(t)] or not (IRON).
void receiver_after_cut(SimState& S, float PTHR);

}  // namespace albedra
