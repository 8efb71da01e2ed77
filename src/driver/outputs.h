// Energy file records and the driver's dispatch-trace lines.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void EGENREC(SimState& S, Io& io);            // one energy-file record of the step
void TRCADJ(SimState& S, Io& io, int32_t K);   // "Before Call ADJPRE"
void TRCPRED(SimState& S, Io& io, int32_t K);  // "After Call PREDICT"
void TRCMAX(SimState& S, Io& io, int32_t K);   // "Before Call MAXOUT"
void TRCACT(SimState& S, Io& io);              // "Actual Dispatch"
// A trace day: IDF1 <= NDA <= IDF2 with the value-maximizing dispatch.
bool trace_day(const SimState& S);

}  // namespace albedra
