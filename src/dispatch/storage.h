// Two-tank thermal storage with charging and extraction trains.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// One storage call of step K: checks PTS and PFS against the trains' and tanks' limits,
// advances the trains' start-ups and, when the step balances, the stored energy ES (and
// marks the step advanced); otherwise it leaves ES and sets ISURP with SUPTS or UPFS.  It
// balances from ES as it stands, which is the energy at the start of the step as long as no
// call of the step has balanced: once one has, run again with storage_rerun.
void STRG(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT);

// STRG by its rules in full, without its shortcut for a call that finds the storage idle
// (nothing offered or asked, no train running, no start-up under way).
void storage_balance(SimState& S);

// A new step, with the receiver's draws taken (ES is now the driver's ESBEG): no storage
// call of it has balanced yet.
inline void storage_step_start(SimState& S) { S.stg.advanced = false; }

// Storage has balanced this step (S.stg.advanced) and the request has changed since: ES goes
// back to the energy at the start of the step (ESBEG) and STRG runs with the new request.
void storage_rerun(SimState& S, Io& io, int32_t K, int32_t NDA, int32_t IPRNT);

}  // namespace albedra
