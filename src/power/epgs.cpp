#include "power/epgs.h"

namespace albedra {

float EPSS(SimState& S, Io&, float, float) { return S.inp.FEPSS[24]; }

}  // namespace albedra
