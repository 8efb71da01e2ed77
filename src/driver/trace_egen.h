// Energy file records and the driver's dispatch-trace lines.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void energy_record(SimState& S, Io& io);            // one energy-file record of the step
void trace_adjust(SimState& S, Io& io, int32_t K);   // "Before Call ADJPRE"
void trace_predict(SimState& S, Io& io, int32_t K);  // "After Call PREDICT"
void trace_maxout(SimState& S, Io& io, int32_t K);   // "Before Call MAXOUT"
void trace_actual(SimState& S, Io& io);              // "Actual Dispatch"
// A trace day: IDF1 <= NDA <= IDF2 with the value-maximizing dispatch.
bool trace_day(const SimState& S);

}  // namespace albedra
