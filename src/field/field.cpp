#include "field/field.h"

namespace albedra {

void COLF(SimState&, Io&, int32_t) {}

float EFFIC(SimState&, Io&, float, float, float) { return 0; }

float EFWS(SimState&, Io&, float) { return 1; }

void FLDLIM(SimState&, Io&, int32_t) {}

}  // namespace albedra
