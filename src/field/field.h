// Field efficiency: per-step efficiency and power on the receiver, wind factor, limits.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Field efficiency EF and power on the receiver PTR for every step of the day.
void COLF(SimState& S, Io& io, int32_t NDA);
// Optical efficiency times reflectivity for one sun position.
float EFFIC(SimState& S, Io& io, float AZ, float EL, float RFLCTY);
// Wind-speed derate factor.
float EFWS(SimState& S, Io& io, float WS);
// The field's operational limits: steps outside them lose their PTR into DPWRLS.
void field_limits(SimState& S, Io& io, int32_t NDA);

}  // namespace albedra
