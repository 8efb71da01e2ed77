#include "solar/sunpos.h"

namespace albedra {

void SUNPOS(SimState&, Io&, float, float, float, float, float& EL, float& AZ) { EL = 0; AZ = 0; }

}  // namespace albedra
