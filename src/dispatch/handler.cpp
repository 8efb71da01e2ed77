#include "dispatch/handler.h"

namespace albedra {

void HANDLER(SimState&, Io&, int32_t, int32_t, int32_t) {}

}  // namespace albedra
