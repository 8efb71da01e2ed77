#include "dispatch/storage.h"

namespace albedra {

void STRG(SimState&, Io&, int32_t, int32_t, int32_t) {}

}  // namespace albedra
