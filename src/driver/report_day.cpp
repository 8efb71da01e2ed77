#include "driver/report.h"

namespace albedra {

void DAYHEAD(SimState&, Io&) {}

void EFTABLE(SimState&, Io&) {}

void STEPHEAD(SimState&, Io&) {}

void STEPLINE(SimState&, Io&) {}

void DAYTAB(SimState&, Io&) {}

}  // namespace albedra
