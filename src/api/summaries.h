// What a run leaves in its Result besides its series: the annual values, the loss cascade and
// the losses, the monthly table, the error records.
#pragma once

#include <string>
#include <vector>

#include "albedra/albedra.h"
#include "driver/report.h"
#include "state/state.h"

namespace albedra {

// The annual values, efficiencies, loss cascade and losses of a run that ended its year: y
// the yearly totals as the yearly tabulation prints them, S the state at the end.
void fill_summary(Result& r, const Totals& y, const SimState& S, const AnnualValues& a);
// The design quantities of the plant as run.
void fill_design(Result& r, const SimState& S);
// The monthly table from the daily rows.
void fill_monthly(Result& r);
// The records of a text that carry something (blank and carriage-control-only lines left out).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace albedra
