#include "api/sun_cache.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <sstream>

#include "driver/driver.h"
#include "field/field.h"
#include "input/weather_file.h"

namespace albedra {

const SunTable* SharedSun::table(const SimState& S) {
  if (looked_) return found_;
  looked_ = true;
  const int32_t per_day = S.run.NSTEP - 1;
  if (per_day <= 0) return nullptr;
  const int32_t days =
      static_cast<int32_t>(std::min<std::size_t>(year_.records() / static_cast<std::size_t>(per_day), 366));
  // A table of fewer days serves a run of fewer days (beyond its days a run computes the
  // sun itself).
  const int32_t needed = S.inp.NDAL >= 1 ? std::min(days, S.inp.NDAL) : days;
  std::lock_guard<std::mutex> lock(cache_.m);
  for (const auto& t : cache_.tables) {
    if (t->days >= needed && t->fits(S)) return found_ = t.get();
  }
  if (days < 1 || cache_.tables.size() >= 16) return nullptr;
  cache_.tables.push_back(sun_table_of(S, days));
  return found_ = cache_.tables.back().get();
}

namespace {
// The scratch state with the site, year and grid of the plant on the weather text's header,
// and the days of the table; null when the header holds no year or the step no grid.
std::unique_ptr<SimState> sun_state(const Plant& plant, std::string_view weather_text, int32_t& days) {
  const Inputs& in = plant.data().v.inp;
  if (in.IFLAGP == 1) return nullptr;
  auto S = std::make_unique<SimState>();
  S->inp = in;
  if (!header_year(weather_text, S->run.IYEAR) || !time_grid(S->run, in.DELT)) return nullptr;
  days = in.NDAL >= 1 ? std::min(in.NDAL, 366) : 366;
  return S;
}
}  // namespace

std::shared_ptr<const SunTable> sun_table_of(const SimState& S, int32_t days) {
  auto t = std::make_shared<SunTable>(make_sun_table(S, days));
  // With the sun, the field efficiency of every grid point for this plant's field, where
  // EFFIC neither warns nor stops (elsewhere the run asks EFFIC itself).
  const Inputs& in = S.inp;
  t->EF.assign(t->EL.size(), NAN);  // NaN: not made
  t->NX = in.NX;
  t->NY = in.NY;
  t->ELR = in.ELR;
  t->AZR = in.AZR;
  t->FR = in.FR;
  t->RFLCTY = in.RFLCTY;
  auto T = std::make_unique<SimState>();
  T->inp = in;
  std::ostringstream quiet;
  Io io{quiet, quiet, quiet, quiet, nullptr};
  for (std::size_t k = 0; k < t->EL.size(); ++k) {
    const float EL = t->EL[k], AZ = t->AZ[k];
    if (!(EL > 0.0f && EL <= 89.5f && std::fabs(AZ) <= 130.0f)) continue;
    const auto before = quiet.tellp();
    try {
      const float EF = EFFIC(*T, io, AZ, EL, in.RFLCTY);
      if (quiet.tellp() == before) t->EF[k] = EF;
    } catch (const RunTerminated&) {
      break;  // no fit: the run stops there itself
    }
  }
  return t;
}

std::shared_ptr<const SunTable> sun_table_for(const Plant& plant, std::string_view weather_text) {
  int32_t days = 0;
  const auto S = sun_state(plant, weather_text, days);
  if (!S) return nullptr;
  return sun_table_of(*S, days);
}

void offer_sun_table(const Weather& weather, std::shared_ptr<const SunTable> table) {
  if (!table) return;
  SunCache& c = *weather.data().suns;
  std::lock_guard<std::mutex> lock(c.m);
  c.tables.push_back(std::move(table));
}

}  // namespace albedra
