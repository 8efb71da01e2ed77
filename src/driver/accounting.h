// Energy accounting: step booking, day closing and the end-of-run values.
#pragma once

#include <cmath>
#include <span>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Zero the daily totals (and SPTR, SPTS, PLRMF) at the start of a day.
void zero_day_totals(SimState& S);
// An outage day: book the energy the field would have received over the day (EOUTAGE).
void book_outage_day(SimState& S);
// Book the step's flows into the daily and run totals (parasitics converted to kWh); true
// when every total of booked_quantities() it wrote is finite.
bool book_step(SimState& S);
// book_step for the x86-64 baseline and, where the compiler can build it, for AVX2 (run
// only on a machine that has it): book_step takes the second where it can.  The same bits.
bool book_step_baseline(SimState& S);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ALBEDRA_HAVE_AVX2_BOOKING 1
bool book_step_avx2(SimState& S);
#else
#define ALBEDRA_HAVE_AVX2_BOOKING 0
#endif

// A quantity the booking covers: a step value (step) or a total (total), and its name.
struct Booked {
  const char* name;
  float StepValues::*step;
  float Totals::*total;
};
// The step's flows and loads and the totals they are booked to, in the order the
// finiteness check looks for a culprit.
std::span<const Booked> booked_quantities();
// The search for a culprit of check_finite_step: stops the run when it finds one.
void stop_at_non_finite(SimState& S, Io& io, int32_t K);

// After book_step (totals_finite: what it returned): a booked quantity, the step's PTR or
// ES that is no longer a number (an overflow to infinity, or a NaN from infinities that
// meet) stops the run with one record naming it, the day and the hour.
inline void check_finite_step(SimState& S, Io& io, int32_t K, bool totals_finite) {
  // Every step value of booked_quantities() is booked into a total the same step (a positive
  // DELT times it, added to a total that was finite: the last step checked it), so that a
  // value that is not finite leaves a total that is not finite.  When the totals book_step
  // wrote, PTR and ES are all finite, so is everything the search looks at.
  if (totals_finite && std::isfinite(S.day.PTR[K]) && std::isfinite(S.stg.ES)) return;
  stop_at_non_finite(S, io, K);
}

// Count the receiver day (INOP, IMULTI).
void count_day(SimState& S);
// Add the day's totals to the run totals.
void add_day_to_year(SimState& S);

// End-of-run values of the annual report.
struct DesignParasitics {
  float solar = 0, turbine = 0, bop = 0;  // design parasitics [MW(e)]
  float TNETP = 0;                        // turbine net power at design [MW(e)]
};
DesignParasitics design_parasitics(const SimState& S);

// IFILL = 1: take the hold losses out of YPTWF, YPWF and YPTS.
void hold_correction(SimState& S);

struct Efficiencies {
  float sent = 0;  // energy sent to the receiver, all causes [MWh(t)]
  float field = 0, receiver = 0, piping = 0, storage = 0, epgs = 0, overall = 0;  // annual
  float d_field = 0, d_receiver = 0, d_piping = 0, d_epgs = 0;                    // design
};
Efficiencies efficiencies(SimState& S, Io& io);

}  // namespace albedra
