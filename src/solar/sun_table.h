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
  // True when EL and AZ hold every position.  Else only those with the sun up (EL above 0)
  // are exact, and where the sun is down AZ is NaN and EL at most 0 (a bound of it where the
  // sun is far enough below the horizon not to be computed): for a run that shows no
  // position of the night, which tells only that the sun is down there.
  bool night = true;
  std::vector<float> SUNRISE, SUNSET;  // by day - 1

  // What EFFIC gives at each grid point with the sun above the horizon, for the field of
  // the plant the table was made with (indexed as EL; NaN where EFFIC would write a message
  // or stop the run, and where the sun is down); empty when not made.
  std::vector<float> EF;
  int32_t NX = 0, NY = 0;  // the field: ELR, AZR, FR and RFLCTY of that plant
  A1<float, 7> ELR{}, AZR{};
  A2<float, 7, 7> FR{};
  float RFLCTY = 0;
  // True when EF is made and the run's field is the one it was made for.
  bool field_fits(const Inputs& in) const {
    if (EF.empty() || in.NX != NX || in.NY != NY || in.RFLCTY != RFLCTY) return false;
    for (int32_t i = 1; i <= 7; ++i) {
      if (in.ELR[i] != ELR[i] || in.AZR[i] != AZR[i]) return false;
      for (int32_t j = 1; j <= 7; ++j) {
        if (in.FR(i, j) != FR(i, j)) return false;
      }
    }
    return true;
  }

  // True when the other table holds the same sun (site, year, grid) for no more days.
  bool holds_sun_of(const SunTable& o) const {
    return ALAT == o.ALAT && ALONG == o.ALONG && ZONE == o.ZONE && IYEAR == o.IYEAR && NSTEP == o.NSTEP &&
           TIM == o.TIM && days >= o.days;
  }

  // True when the run's site, year and grid are those of the table.
  bool fits(const SimState& S) const {
    if (S.inp.ALAT != ALAT || S.inp.ALONG != ALONG || S.inp.ZONE != ZONE || S.run.IYEAR != IYEAR ||
        S.run.NSTEP != NSTEP) {
      return false;
    }
    for (int32_t J = 2; J <= NSTEP; ++J) {
      if (S.run.TIM[J] != TIM[static_cast<std::size_t>(J - 2)]) return false;
    }
    return true;
  }
};

// The sun of days 1..days at the site, year and grid of S (S.inp's ALAT, ALONG, ZONE and
// S.run's IYEAR, NSTEP, TIM), as INPUT2 computes it day by day; the positions with the sun
// down only with night.
SunTable make_sun_table(const SimState& S, int32_t days, bool night = true);
// The positions with the sun down into a table made without them: then it is the table
// made with them.
void add_night(SunTable& t);

// What COLF and field_limits make of every day of a year for one field, FS, wind curve and
// set of field limits, with a table of the sun (its EL and EF) and the weather's records.
struct FieldYear {
  const SunTable* sun = nullptr;  // the sun and field it was made with
  std::vector<float> key;         // FS, the wind curve and the limits, bit for bit
  std::vector<float> EF, PTR;     // indexed as the sun's EL
  std::vector<float> EFDAY;       // by day - 1: the largest EF with the sun up (-inf: none)
  std::vector<uint8_t> made;      // by day - 1: 1 where the day is made (no message, no stop)
  std::vector<uint8_t> clear;     // by day - 1: 1 where the limits cut no step
};

struct WeatherYear;
struct WeatherColumns;

// Where a run finds what the runs on its weather year share (made on first demand), or
// null: then the run computes it itself.
struct SunSource {
  virtual ~SunSource() = default;
  // The sun of the run's site, year and grid.
  virtual const SunTable* table(const SimState& S) = 0;
  // The records of the weather year by column.
  virtual const WeatherColumns* columns(const WeatherYear&) { return nullptr; }
  // XLP of the run's piping loss curve at the dry bulb of every record of the year (NaN
  // where it would write a message or stop the run).
  virtual const float* piping_losses(const SimState&) { return nullptr; }
  // XLR of the run's receiver loss curve at the wind speed of every record of the year (NaN
  // where it would write a message or stop the run); null for a constant loss.
  virtual const float* receiver_losses(const SimState&) { return nullptr; }
  // EPSS of the run's EPGS table at full load at the wet bulb of every record of the year
  // (NaN where it would write a message or stop the run).
  virtual const float* epgs_full_load(const SimState&) { return nullptr; }
  // The clear-sky insolation [kW/m2] of a step with DNI above 0 at each grid point of the
  // sun table with the sun up (indexed as its EL; NaN elsewhere).
  virtual const float* clear_sky_table(const SunTable&) { return nullptr; }
  // COLF and field_limits of every day for the run's field, FS, wind curve and limits.
  virtual const FieldYear* field_year(const SimState&) { return nullptr; }
};

}  // namespace albedra
