// One day of weather: the day's records into the day arrays, with the sun position at every
// grid point.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Wet-bulb temperature [F] from dry bulb [F], dew point [F] and station pressure [inHg].
float wet_bulb(float DBT, float DPT, float SP);

// One day of weather into the day arrays, with the sun position at every grid point;
// the weather table at print level 4 and above.
void INPUT2(SimState& S, Io& io, int32_t NDA, int32_t IPRNT);

struct WeatherYear;
struct WeatherColumns;
// The records of a year by column, with each record's DNI in kW/m2 and wet bulb as INPUT2
// derives them, and the first record INPUT2 refuses.
WeatherColumns weather_columns(const WeatherYear& y);

}  // namespace albedra
