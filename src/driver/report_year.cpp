#include "driver/report.h"

namespace albedra {

void ANNUAL(SimState&, Io&) {}

}  // namespace albedra
