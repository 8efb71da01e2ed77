// Field efficiency: per-step efficiency and power on the receiver, wind factor, limits.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Field efficiency EF and power on the receiver PTR for every step of the day.
void COLF(SimState& S, Io& io, int32_t NDA);
// The power on the receiver [MW(t)] of a step: field efficiency EFF, DNI [kW/m2], mirror
// area FS [m2] and wind factor FWS.
inline float field_power(float EFF, float DNI, float FS, float FWS) {
  return R(D(EFF) * DNI * FS * 0.001_r * FWS);
}
// Optical efficiency times reflectivity for one sun position.
float EFFIC(SimState& S, Io& io, float AZ, float EL, float RFLCTY);
// Wind-speed derate factor.
float EFWS(SimState& S, Io& io, float WS);
// The field's operational limits: steps outside them lose their PTR into DPWRLS.
void field_limits(SimState& S, Io& io, int32_t NDA);

}  // namespace albedra
