#include "driver/accounting.h"

namespace albedra {

void DAYZERO(SimState&) {}

void BOOKSTEP(SimState&) {}

void DAYCOUNT(SimState&) {}

void DAYADD(SimState&) {}

DesignParasitics design_parasitics(const SimState&) { return {}; }

void hold_correction(SimState&) {}

Efficiencies efficiencies(SimState&, Io&) { return {}; }

}  // namespace albedra
