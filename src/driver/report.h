// The printed report: day pages, per-step table, daily tabulation, annual part.
#pragma once

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

void DAYHEAD(SimState& S, Io& io);    // day header (print level >= 1)
void EFTABLE(SimState& S, Io& io);    // field efficiency table (print level >= 3)
void STEPHEAD(SimState& S, Io& io);   // heading of the per-step table (print level >= 2)
void STEPLINE(SimState& S, Io& io);   // step line and its event lines (print level >= 2)
void DAYTAB(SimState& S, Io& io);     // daily tabulation, or the line of a day without detail
void ANNUAL(SimState& S, Io& io);     // yearly tabulation, characteristics, efficiencies, summary

}  // namespace albedra
