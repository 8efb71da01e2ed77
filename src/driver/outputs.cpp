#include "driver/outputs.h"

namespace albedra {

void EGENREC(SimState&, Io&) {}

void TRCADJ(SimState&, Io&, int32_t) {}

void TRCPRED(SimState&, Io&, int32_t) {}

void TRCMAX(SimState&, Io&, int32_t) {}

void TRCACT(SimState&, Io&) {}

bool trace_day(const SimState& S) { return S.inp.IDISP == 1 && S.inp.IDF1 <= S.drv.NDA && S.drv.NDA <= S.inp.IDF2; }

}  // namespace albedra
