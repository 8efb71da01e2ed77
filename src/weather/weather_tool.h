// albedra-weather: import standard weather files into the simulator's weather format, and
// write synthetic years.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace albedra::weather {

// A weather input that cannot be used; the message names the file and the line.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Format { TMY3, PSM, EPW };
const char* format_name(Format f);

// A value of one quantity at a time of the year, hours after 1 January 00:00 local
// standard time of a 365-day year.
struct Sample {
  double t;
  double v;
};

// The quantities the simulator reads, in its units, each as a time series.
struct Series {
  std::vector<Sample> dni;  // direct normal insolation [W/m2]
  std::vector<Sample> wd;   // wind direction [deg from north]
  std::vector<Sample> ws;   // wind speed [m/s]
  std::vector<Sample> dpt;  // dew point [F]
  std::vector<Sample> sp;   // station pressure [inHg]
  std::vector<Sample> dbt;  // dry bulb [F]
};

struct Site {
  std::string name;        // site name as the file gives it
  std::string source;      // format and file name, for the title
  double latitude = 0;     // north positive [deg]
  double longitude = 0;    // east positive, as the files give it [deg]
  double tz = 0;           // offset of local standard time from UTC [h], west negative
  int32_t first_year = 0;  // year of the first record
};

struct WeatherData {
  Format format;
  Site site;
  Series series;
  double annual_dni_kwh = 0;  // sum of DNI over the file's intervals [kWh/m2]
  double tmin_c = 0, tmax_c = 0;  // dry-bulb range [C]
  int32_t dew_above_dry = 0;      // records with the dew point above the dry bulb (kept)
};

// Reads a TMY3 CSV, SAM/NSRDB PSM CSV or EnergyPlus EPW file, telling the format from its
// first lines.  February 29 is dropped.  Throws ToolError on a bad, missing or impossible
// value, or a short year.
WeatherData read_weather(const std::string& path);
WeatherData parse_weather(const std::string& text, const std::string& name);
Format detect_format(const std::string& text, const std::string& name);

// A year of values at their time stamps, as an analysis program holds them (a table with a
// time index), in the units of the standard files.
struct Observations {
  std::vector<double> t;  // stamp, hours after 1 January 00:00 local standard time of a 365-day year
  std::vector<double> dni;     // direct normal insolation [W/m2]
  std::vector<double> wd;      // wind direction [deg from north]
  std::vector<double> ws;      // wind speed [m/s]
  std::vector<double> dpt_c;   // dew point [C]
  std::vector<double> p_mbar;  // station pressure [mbar]
  std::vector<double> dbt_c;   // dry bulb [C]
  std::vector<std::string> labels;  // how the messages name each record (its time stamp)
  double dni_offset = 0;  // where a DNI value counts relative to its stamp [h] (-step/2: a mean of the step ending there)
};
// The series of such a year, with the checks of an imported file: a missing (NaN) or
// impossible value, stamps that do not follow at one interval, a short year.  The format
// of the result is the PSM one (values at their stamps).
WeatherData from_observations(const Observations& o, const Site& site, const std::string& name);

// A year is leap for the simulator when it differs from 1980 by a multiple of 4.
bool simulator_leap(int32_t year);
// The header year: Y when given (it must not be leap), else the data's first year moved on
// to the next year that is not leap.
int32_t header_year(const WeatherData& w, int32_t requested);

// The simulator's weather file: a header (year in columns 1-4, column 5 blank, title in
// 5-80), then 24/step records a day of DNI [W/m2], wind direction, wind speed [m/s], dew
// point [F], pressure [inHg], dry bulb [F], each the value at the end of its step (linear
// interpolation between samples; wind direction along the shorter arc).
std::string legacy_text(const Series& s, int32_t year, const std::string& title, double step);

// Title of the header: site and source, at most 75 characters.
std::string legacy_title(const Site& site);

// Site group for the plant file: ALAT north positive, ALONG west positive, ZONE the hours
// to add to local standard time to get universal time.
std::string nmlloc_line(double latitude, double longitude_east, double tz);

// A deterministic synthetic year for a site (the plant file's conventions: longitude west
// positive, ZONE hours to UTC).  See synth.cpp for the model.
Series synth_series(double alat, double along, double zone, int32_t year);

// Write text to path atomically: a temporary file beside it, renamed when complete.
void write_atomic(const std::string& path, const std::string& text);

// Step length check: 0.125 h or more, dividing the day into a whole number of steps.
void check_step(double step);

}  // namespace albedra::weather
