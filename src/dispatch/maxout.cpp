#include "dispatch/maxout.h"

namespace albedra {

void MAXOUT(SimState&, Io&, int32_t, int32_t, int32_t) {}

}  // namespace albedra
