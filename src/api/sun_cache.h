// The sun tables of a weather year: made on first demand for the site, year and grid of a
// run, with the field efficiencies of its field, and shared read-only by every run on that
// year; a run of another field on the same sun shares the sun and adds its field's table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "albedra/albedra.h"
#include "api/internal.h"
#include "solar/sun_table.h"

namespace albedra {

// The weather year's shared sun table for this run's site and grid.  A run that keeps or
// writes its steps (shows_steps) or prints them with the weather of every step is given a
// table with the positions of the night; the others may get one without.
class SharedSun : public SunSource {
 public:
  SharedSun(SunCache& cache, const WeatherYear& year, bool shows_steps = true)
      : cache_(cache), year_(year), shows_steps_(shows_steps) {}
  const SunTable* table(const SimState& S) override { return once(found_, [&] { return ask_table(S); }); }
  const WeatherColumns* columns(const WeatherYear& year) override {
    return &year == &year_ ? once(columns_, [&] { return ask_columns(); }) : nullptr;
  }
  const float* piping_losses(const SimState& S) override { return once(xlp_, [&] { return ask_piping_losses(S); }); }
  const float* receiver_losses(const SimState& S) override {
    return once(xlr_, [&] { return ask_receiver_losses(S); });
  }
  const float* epgs_full_load(const SimState& S) override {
    return once(epss_, [&] { return ask_epgs_full_load(S); });
  }
  const float* clear_sky_table(const SunTable& sun) override {
    return once(cs_, [&] { return ask_clear_sky_table(sun); });
  }
  const FieldYear* field_year(const SimState& S) override { return once(field_, [&] { return ask_field_year(S); }); }

 private:
  // The cache is asked once a run; its answer (null: nothing to share) holds for the run.
  template <class T, class Ask>
  static const T* once(std::optional<const T*>& answer, Ask ask) {
    if (!answer) answer = ask();
    return *answer;
  }
  const SunTable* ask_table(const SimState& S);
  const WeatherColumns* ask_columns();
  const float* ask_piping_losses(const SimState& S);
  const float* ask_receiver_losses(const SimState& S);
  const float* ask_epgs_full_load(const SimState& S);
  const float* ask_clear_sky_table(const SunTable& sun);
  const FieldYear* ask_field_year(const SimState& S);

  SunCache& cache_;
  const WeatherYear& year_;
  bool shows_steps_;
  std::optional<const SunTable*> found_;
  std::optional<const WeatherColumns*> columns_;
  std::optional<const float*> xlp_, xlr_, epss_, cs_;
  std::optional<const FieldYear*> field_;
};

// The clear-sky insolation of every sun-up grid point of a table of the sun (NaN elsewhere).
std::vector<float> clear_sky_of(const SunTable& t);
// The field efficiencies of the field of `in` into a table of the sun (replacing any).
void add_field_efficiencies(SunTable& t, const Inputs& in);
// The sun table of a run's site, year and grid for days 1..days (S holds the site, year,
// grid and the plant's inputs), with the field efficiencies of the plant's field; the
// positions of the night only with night.
std::shared_ptr<const SunTable> sun_table_of(const SimState& S, int32_t days, bool night = true);
// The same table for a run of the plant (its values as given, not adapted to the weather) on
// a weather text in the simulator's own format, from the text's header alone.  Null when the
// header holds no year or the step no grid.
std::shared_ptr<const SunTable> sun_table_for(const Plant& plant, std::string_view weather_text);
// Hands a table made ahead to the runs on the weather (a run uses it only when it fits).
void offer_sun_table(const Weather& weather, std::shared_ptr<const SunTable> table);

}  // namespace albedra
