#include "receiver/piping.h"

namespace albedra {

void PIPE(SimState&, Io&, int32_t, int32_t) {}

}  // namespace albedra
