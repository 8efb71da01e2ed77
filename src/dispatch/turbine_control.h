// The turbine state machine shared by both dispatch strategies: start, start-up
// sequence (steam generator ready, synchronization and ramp), ramp request, abandoned
// start, rated and derated running, shutdown.  Each function changes the turbine flags
// and PFS as one transition of that machine.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// The branch a dispatch call takes (a TurbineMode): STARTING when ITSTUP is set, else OFF
// when ITOFF is, else RATED or DERATED (running) when ITRATE or ITDRAT is; with none set
// (a start cut at midnight) the start goes on: STARTING.
inline int32_t dispatch_branch(const TurbineState& t) {
  if (t.ITSTUP == 1) return TurbineMode::STARTING;
  if (t.ITOFF == 1) return TurbineMode::OFF;
  if (t.ITRATE == 1) return TurbineMode::RATED;
  if (t.ITDRAT == 1) return TurbineMode::DERATED;
  // All four flags clear: a start cut at midnight goes on with its start-up.
  return TurbineMode::STARTING;
}

// What a start under way does this step, the same for both strategies.
enum class StartStep {
  WAIT,      // the steam generator is not ready: keep asking for minimum flow (done)
  ABANDON,   // storage cannot deliver what the start asks: abandoned (done)
  READY,     // the steam generator has just become ready: timing fixed, now the ramp request
  COMPLETE,  // the ramp is over: the strategy completes the start
  RAMP,      // the ramp goes on: the strategy makes the ramp request
};
// Takes the steps that both strategies share (waiting, abandoning, fixing the timing at
// clock time T) and says what is left for the strategy to do.
StartStep turbine_start_step(SimState& S, Io& io, int32_t IPRNT, float T);

// At the start of a day: a start under way keeps its synchronization and ramp times as
// clock times of the new day (24 h earlier), so that a start begun before midnight ends.
void turbine_new_day(SimState& S);

// Begin a start: NTSTRT + 1, starting flags, ask for minimum flow (PFS = TPFSL*TMFS).
void turbine_begin_start(SimState& S);
// Stay off this step: TOFF + DELT, PFS = 0.
void turbine_stay_off(SimState& S);
// Keep asking for minimum flow while the steam generator is not ready.
void turbine_wait_ready(SimState& S);
// Fix TSYNC and TRAMP for a start at clock time T from the off time TOFF (hot/warm/cold).
void turbine_fix_timing(SimState& S, float T);
// Ramp power at clock time T: TPFSL*(T - TSYNC)/(TRAMP - TSYNC) after synchronization, else 0.
float turbine_ramp_power(const SimState& S, float T);
// Floor of a start-up request: max(TPFSL*TMFS, PFSMIN).
float turbine_ramp_floor(const SimState& S);
// Ask max(PRAMP, floor); when storage has already advanced this step and the request
// changes, run storage again from the start of the step (storage_rerun) and, on a
// mismatch, the handler.
void turbine_ramp_request(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT, float PRAMP);
// Start complete: TOFF = 0, ITRDY = 0, NTSTCM + 1, rated at PFS = TPFSL.
void turbine_complete_start(SimState& S);
// Abandon a start (storage cannot deliver what it asks), with the two report records at
// print level 2 and above.
void turbine_abandon_start(SimState& S, Io& io, int32_t IPRNT);
// Run at full rating (PFS = TPFSL) or derated (PFS kept).
void turbine_run_rated(SimState& S);
void turbine_run_derated(SimState& S);
// Shut down: off, TOFF = DELT, PFS = 0, and the steam-generator hand-shake is undone (ITRDY = 0).
void turbine_shutdown(SimState& S);

}  // namespace albedra
