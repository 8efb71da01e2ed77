#include "dispatch/gonogo.h"

namespace albedra {

void GONOGO(SimState&, Io&, int32_t, int32_t, int32_t) {}

}  // namespace albedra
