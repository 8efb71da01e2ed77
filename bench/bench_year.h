// The synthetic weather year every benchmark runs on: 34.897 N, 117.022 W, zone 8, 1977, in
// quarter-hour steps, made once per process.
#pragma once

#include <string>

#include "albedra/albedra.h"
#include "weather/weather_tool.h"

// The year's text, as a weather file ALBWEA77.dat would hold it.
inline const std::string& bench_year_text() {
  static const std::string text = [] {
    namespace w = albedra::weather;
    return w::legacy_text(w::synth_series(34.897, 117.022, 8, 1977), 1977, "BENCHMARK YEAR", 0.25);
  }();
  return text;
}

// The year read, shared by the benchmarks that run on it.
inline const albedra::Weather& bench_year() {
  static const albedra::Weather w = albedra::Weather::from_text(bench_year_text(), "ALBWEA77.dat");
  return w;
}
