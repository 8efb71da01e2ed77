#include "power/turbine.h"

namespace albedra {

void TRBN(SimState&, Io&, int32_t, int32_t) {}

}  // namespace albedra
