#include "dispatch/setup.h"

namespace albedra {

void DISP(SimState&, Io&, int32_t, int32_t, int32_t) {}

}  // namespace albedra
