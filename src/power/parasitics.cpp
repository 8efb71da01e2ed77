#include "power/parasitics.h"

namespace albedra {

void PARASI(SimState&, Io&, int32_t, int32_t) {}

}  // namespace albedra
