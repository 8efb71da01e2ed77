#include "dispatch/periods.h"

namespace albedra {

void PERIODS(SimState&, Io&) {}

}  // namespace albedra
