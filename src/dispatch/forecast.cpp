#include "dispatch/forecast.h"

namespace albedra {

void CLRSKY(SimState&, int32_t, int32_t, int32_t) {}

void ADJPRE(SimState&, int32_t, int32_t) {}

void PREDICT(SimState&, int32_t, int32_t) {}

void SCOVER(SimState&, int32_t, int32_t, int32_t, float& SMAX) { SMAX = 0; }

}  // namespace albedra
