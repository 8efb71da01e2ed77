// The run driver.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "state/state.h"
#include "io/run_files.h"
#include "driver/report.h"

namespace albedra {

// What a caller sees of a run as it goes: the run's units (start, each day, each step)
// as they begin, each step and day as it ends, and the annual values.
struct RunHooks {
  virtual ~RunHooks() = default;
  // A unit of the run begins: error records written after it belong to it.
  virtual void mark() {}
  // The steps begun: each is such a unit too, counted here rather than marked (a hook
  // that keeps what was written since the last unit looks at the count when it needs it).
  uint64_t steps_begun = 0;
  // Whether the run calls step_end on the day's steps (asked at the start of each day): a
  // run that keeps nothing of its steps pays nothing for them.
  virtual bool wants_step_ends(const SimState&) const { return true; }
  virtual void step_end(const SimState&) {}
  virtual void day_end(const SimState&) {}   // after the day's totals are added to the run's
  virtual void annual(const SimState&, const AnnualValues&) {}
};

// The run on files already open: plant file text and weather file given, outputs to io.
// Throws InputError or RunTerminated.  Used by ALBEDRA, tests and benchmarks.
void run_plant_year(SimState& S, Io& io, std::string_view plant_text, std::string_view plant_name);

// The run on plant values already read into S (S.inp, S.stg.ES, the title in S.run.TITLE),
// the weather at io.WEA.  Throws InputError or RunTerminated.
void run_plant_year(SimState& S, Io& io, RunHooks* hooks);

// The daily time grid of step DELT into run.NSTEP and run.TIM; false (run untouched) when
// the step gives too many or too few grid points.
bool time_grid(RunConstants& run, float DELT);

// The run title from a text: its first line as 20A4 (80 characters, blank padded).
void set_title(SimState& S, std::string_view title);

}  // namespace albedra
