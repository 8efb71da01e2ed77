// The sun of every step of a year at one site and time grid, computed once and shared by the
// runs that need it (a sweep's variants on one weather year): what SUNPOS gives, day by day.
#pragma once

#include <cstdint>
#include <vector>

#include "state/state.h"

namespace albedra {

struct SunTable {
  // What the sun depends on.
  float ALAT = 0, ALONG = 0, ZONE = 0;
  int32_t IYEAR = 0, NSTEP = 0;
  std::vector<float> TIM;  // TIM(2..NSTEP)
  int32_t days = 0;        // days 1..days
  // Day DAY, grid point J (2..NSTEP): index (DAY - 1) * (NSTEP - 1) + J - 2.
  std::vector<float> EL, AZ;
  std::vector<float> SUNRISE, SUNSET;  // by day - 1

  // True when the run's site, year and grid are those of the table.
  bool fits(const SimState& S) const {
    if (S.inp.ALAT != ALAT || S.inp.ALONG != ALONG || S.inp.ZONE != ZONE || S.run.IYEAR != IYEAR ||
        S.run.NSTEP != NSTEP || S.inp.IFLAGP == 1) {
      return false;
    }
    for (int32_t J = 2; J <= NSTEP; ++J) {
      if (S.run.TIM[J] != TIM[static_cast<std::size_t>(J - 2)]) return false;
    }
    return true;
  }
};

// Where a run finds a table that fits it (made on first demand), or null: then the run
// computes the sun itself.
struct SunSource {
  virtual ~SunSource() = default;
  virtual const SunTable* table(const SimState& S) = 0;
};

}  // namespace albedra
