// albedra-weather: turn standard weather files into the simulator's weather file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "weather/weather_tool.h"

namespace {

const char* const USAGE =
    "usage:\n"
    "  albedra-weather import INPUT [-o ALBWEA77.dat] [--step 0.25] [--year Y]\n"
    "  albedra-weather synth --alat LAT --along LON --zone Z --year Y [-o ALBWEA77.dat] [--step 0.25]\n"
    "\n"
    "import reads a TMY3 CSV, a SAM/NSRDB PSM CSV or an EnergyPlus EPW file (the format is\n"
    "told from its first lines) and writes the simulator's weather file: a header with a\n"
    "year that is not leap (the data's first year, or the next one that is not leap, unless\n"
    "--year gives one) and the site, then 24/step records a day, each the value at the end\n"
    "of its step: DNI [W/m2], wind direction [deg], wind speed [m/s], dew point [F],\n"
    "station pressure [inHg], dry bulb [F].  February 29 is dropped.  A value no weather\n"
    "has (DNI outside 0..1400 W/m2, temperatures outside -90..60 C, wind outside 0..100 m/s\n"
    "or 0..360 deg, pressure outside 500..1100 mbar) stops it.  It prints a summary (with\n"
    "the records whose dew point lies above the dry bulb) and the plant file's site group.\n"
    "\n"
    "synth writes a deterministic synthetic year for a site given in the plant file's\n"
    "conventions: ALAT north positive, ALONG west positive, ZONE hours to add to local\n"
    "standard time to get universal time.\n";

struct Args {
  std::string cmd, input, out = "ALBWEA77.dat";
  double step = 0.25;
  int year = 0;
  bool have_lat = false, have_lon = false, have_zone = false;
  double alat = 0, along = 0, zone = 0;
};

double number_arg(const std::string& opt, const char* v) {
  char* end = nullptr;
  const double x = std::strtod(v, &end);
  if (end == v || *end != 0 || !std::isfinite(x)) {
    throw albedra::weather::ToolError(opt + " needs a number, not '" + v + "'");
  }
  return x;
}

Args parse(int argc, char** argv) {
  using albedra::weather::ToolError;
  Args a;
  if (argc < 2) throw ToolError("no command");
  a.cmd = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string o = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) throw ToolError(o + " needs a value");
      return argv[++i];
    };
    if (o == "-o" || o == "--output") a.out = value();
    else if (o == "--step") a.step = number_arg(o, value());
    else if (o == "--year") {
      const double y = number_arg(o, value());
      if (y != std::floor(y) || y < 1000 || y > 9999) throw ToolError("--year needs a four-digit year");
      a.year = static_cast<int>(y);
    } else if (o == "--alat") { a.alat = number_arg(o, value()); a.have_lat = true; }
    else if (o == "--along") { a.along = number_arg(o, value()); a.have_lon = true; }
    else if (o == "--zone") { a.zone = number_arg(o, value()); a.have_zone = true; }
    else if (!o.empty() && o[0] == '-') throw ToolError("unknown option " + o);
    else if (a.input.empty()) a.input = o;
    else throw ToolError("unexpected argument " + o);
  }
  return a;
}

int run(const Args& a) {
  namespace w = albedra::weather;
  w::check_step(a.step);
  if (a.cmd == "import") {
    if (a.input.empty()) throw w::ToolError("import needs an INPUT file");
    const w::WeatherData data = w::read_weather(a.input);
    const int year = w::header_year(data, a.year);
    const std::string title = w::legacy_title(data.site);
    w::write_atomic(a.out, w::legacy_text(data.series, year, title, a.step));
    std::printf("site:       %s\n", data.site.name.c_str());
    std::printf("source:     %s (%s)\n", data.site.source.c_str(), w::format_name(data.format));
    std::printf("latitude:   %.3f %s\n", std::fabs(data.site.latitude), data.site.latitude >= 0 ? "N" : "S");
    std::printf("longitude:  %.3f %s\n", std::fabs(data.site.longitude), data.site.longitude >= 0 ? "E" : "W");
    std::printf("time zone:  UTC%+g\n", data.site.tz);
    std::printf("annual DNI: %.1f kWh/m2\n", data.annual_dni_kwh);
    std::printf("dry bulb:   %.1f to %.1f C (%.1f to %.1f F)\n", data.tmin_c, data.tmax_c,
                data.tmin_c * 1.8 + 32.0, data.tmax_c * 1.8 + 32.0);
    std::printf("dew point above dry bulb: %d records (kept)\n", data.dew_above_dry);
    std::printf("wrote %s: year %d, 365 days of %ld records (step %g h)\n", a.out.c_str(), year,
                std::lround(24.0 / a.step), a.step);
    std::printf("site group for the plant file:\n%s\n",
                w::nmlloc_line(data.site.latitude, data.site.longitude, data.site.tz).c_str());
    return 0;
  }
  if (a.cmd == "synth") {
    if (!a.have_lat || !a.have_lon || !a.have_zone || a.year == 0) {
      throw w::ToolError("synth needs --alat, --along, --zone and --year");
    }
    if (a.alat < -90 || a.alat > 90) throw w::ToolError("--alat must be -90 to 90");
    if (w::simulator_leap(a.year)) {
      throw w::ToolError("--year " + std::to_string(a.year) +
                         " is a leap year for the simulator; the synthetic year has 365 days");
    }
    const int n = std::snprintf(nullptr, 0, "SYNTHETIC YEAR ALAT=%.3f ALONG=%.3f ZONE=%g (albedra-weather synth)",
                                a.alat, a.along, a.zone);
    std::string title(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(title.data(), title.size(), "SYNTHETIC YEAR ALAT=%.3f ALONG=%.3f ZONE=%g (albedra-weather synth)",
                  a.alat, a.along, a.zone);
    title.resize(static_cast<std::size_t>(std::max(n, 0)));
    const w::Series s = w::synth_series(a.alat, a.along, a.zone, a.year);
    w::write_atomic(a.out, w::legacy_text(s, a.year, title, a.step));
    std::printf("wrote %s: synthetic year %d, 365 days of %ld records (step %g h)\n", a.out.c_str(),
                a.year, std::lround(24.0 / a.step), a.step);
    return 0;
  }
  throw w::ToolError("unknown command '" + a.cmd + "'");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << USAGE;
    return 0;
  }
  try {
    return run(parse(argc, argv));
  } catch (const albedra::weather::ToolError& e) {
    std::cerr << "albedra-weather: " << e.what() << '\n';
    if (argc < 2) std::cerr << USAGE;
    return 2;
  }
}
