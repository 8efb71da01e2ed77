// What the public objects hold.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "albedra/albedra.h"
#include "input/plant_vars.h"
#include "input/weather_file.h"
#include "solar/sun_table.h"

namespace albedra {

struct PlantData {
  PlantValues v;
  std::vector<std::string> text_warnings;  // what the reading of the file skipped (see read_plant_values)
  std::string title = "ALBEDRA DEFAULT PLANT";
  std::string source = "default plant";
};

// The sun tables of the sites and grids run on a weather year, made on first demand and
// shared by every run on it (the values are those each run would compute).  The tables that
// cost a run more than its own lookups (a curve at every record, the clear sky at every sun-up
// point) are made on their second demand: the first run to ask leaves a mark and takes its own
// path; a later one makes the table outside the lock, and runs asking meanwhile take their own.
struct SunCache {
  std::mutex m;
  std::vector<std::shared_ptr<const SunTable>> tables;
  // Where a table made on its second demand is (under the lock).
  enum class Made : uint8_t { ASKED, MAKING, MADE };
  // The records by column (null until asked for).
  struct Columns {
    WeatherColumns values;
    Made state = Made::ASKED;
  };
  std::shared_ptr<Columns> columns;
  // A plant's curve at one column of every record: the curve's points (its key, compared
  // bit for bit) and the values (empty where the curve cannot be shared).
  struct Curve {
    std::vector<float> key;
    std::vector<float> values;
    Made state = Made::ASKED;
  };
  std::vector<std::shared_ptr<Curve>> curves;
  // The clear sky of every sun-up point of a sun table (indexed as its EL; NaN with the sun
  // down), for every table of the same sun and no more days.
  struct ClearSky {
    const SunTable* sun = nullptr;
    std::vector<float> values;
    Made state = Made::ASKED;
  };
  std::vector<std::shared_ptr<ClearSky>> skies;
  // COLF's days by field and weather (the sun and key set when asked; EF empty where the
  // days cannot be shared).
  struct Field {
    FieldYear year;
    Made state = Made::ASKED;
  };
  std::vector<std::shared_ptr<Field>> fields;
};

struct WeatherData {
  std::shared_ptr<const WeatherYear> year;
  std::string text;    // the simulator's own weather text
  std::string name;    // display name
  std::string format;  // "ALBEDRA", "TMY3", "PSM", "EPW"
  double step = 0;     // [h], 0 when the file does not say
  std::optional<Site> site;
  std::string title;   // header title without trailing blanks
  std::shared_ptr<SunCache> suns = std::make_shared<SunCache>();
  // Weather::fingerprint(), made on its first demand
  mutable std::once_flag fingerprint_once;
  mutable std::string fingerprint;
};

// The number that the shortest text of x's 32-bit value reads back as: what the analysis
// outputs write for a sum or a ratio kept in double ("34.897" for the float nearest 34.897;
// NaN and infinities unchanged).
double shortest_value(double x);

// " (the nearest: EMAX, EMIN)" for a name no variable has, "" when none is near.
std::string nearest_hint(std::string_view name);

// s with every ASCII letter in lower case.
std::string ascii_lower(std::string_view s);

// s without its leading blanks and tabs and without the trailing characters in `tail`.
std::string trim_blanks(std::string_view s, std::string_view tail = " \t\r");

// The file's bytes; throws InputError naming what could not be read.
std::string read_text_file(const std::filesystem::path& path, std::string_view what);

}  // namespace albedra
