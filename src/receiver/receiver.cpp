#include "receiver/receiver.h"

namespace albedra {

void RCVR(SimState&, Io&, int32_t) {}

}  // namespace albedra
