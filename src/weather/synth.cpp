// A deterministic synthetic weather year for a site.
//
// The model, hour by hour of a 365-day year (local standard time), sampled every 15
// minutes and written like an imported year:
// - Sun: the simulator's own sun position for the site and year.
// - Clear-sky DNI (Meinel): I0 * 0.7^(AM^0.678) W/m2, I0 = 1367 * (1 + 0.033 cos(2 pi d/365)),
//   air mass AM = 1 / (sin e + 0.50572 (e + 6.07995)^-1.6364) (Kasten and Young) at solar
//   elevation e degrees; 0 with the sun down.
// - Cloudy days: each day draws a number u in [0, 1) from a fixed hash of (year, day).  The
//   day is overcast (DNI times 0.08) when u < p_o, with p_o = 0.08 + 0.06 cos(2 pi (d - 15)/365)
//   (more winter clouds; the seasons are turned round south of the equator), partly cloudy
//   when u < p_o + 0.15 (DNI times 0.3 for three hours starting at 10 + 4 u' h, u' a second
//   draw), else clear.
// - Dry bulb: a seasonal mean of 66 - 20 cos(2 pi (d - 20)/365) F with a daily swing of
//   +-12 F peaking at 15:00 (+-6 F and 5 F cooler on an overcast day).
// - Dew point: the seasonal mean less 30 F, never above the dry bulb less 2 F.
// - Wind: 3 + 2 cos(2 pi (h - 16)/24) m/s from 225 + 45 cos(2 pi (h - 16)/24) degrees; 1 m/s
//   more on a partly cloudy day.
// - Station pressure: 28.0 inHg.
// The same arguments always give the same file.
#include <cmath>
#include <cstdint>

#include "solar/sunpos.h"
#include "weather/weather_tool.h"

namespace albedra::weather {

namespace {

constexpr double PI = 3.14159265358979323846;

// splitmix64: a fixed, portable hash giving the day's draws.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

double draw(uint64_t seed) { return static_cast<double>(mix(seed) >> 11) * (1.0 / 9007199254740992.0); }

double clear_sky_dni(double elevation_deg, int day) {
  if (elevation_deg <= 0.0) return 0.0;
  const double e = elevation_deg;
  const double am = 1.0 / (std::sin(e * PI / 180.0) + 0.50572 * std::pow(e + 6.07995, -1.6364));
  const double i0 = 1367.0 * (1.0 + 0.033 * std::cos(2.0 * PI * day / 365.0));
  return i0 * std::pow(0.7, std::pow(am, 0.678));
}

}  // namespace

Series synth_series(double alat, double along, double zone, int32_t year) {
  const double season_shift = alat < 0 ? 182.5 : 0.0;
  Series s;
  const double step = 0.25;
  for (int d = 1; d <= 365; ++d) {
    const uint64_t seed = (static_cast<uint64_t>(year) << 20) ^ static_cast<uint64_t>(d);
    const double u = draw(seed * 2 + 1);
    const double u2 = draw(seed * 2 + 2);
    const double ds = d - season_shift;
    const double p_overcast = 0.08 + 0.06 * std::cos(2.0 * PI * (ds - 15.0) / 365.0);
    const bool overcast = u < p_overcast;
    const bool partly = !overcast && u < p_overcast + 0.15;
    const double cloud_start = 10.0 + 4.0 * u2;
    const double tmean = 66.0 - 20.0 * std::cos(2.0 * PI * (ds - 20.0) / 365.0) - (overcast ? 5.0 : 0.0);
    const double swing = overcast ? 6.0 : 12.0;
    for (int r = 0; r < 96; ++r) {
      const double h = r * step;  // samples at 00:00 ... 23:45; the writer interpolates
      const float H = static_cast<float>(std::floor(h));
      const float M = static_cast<float>(std::floor((h - H) * 60.0));
      const float SEC = static_cast<float>(((h - H) * 60.0 - M) * 60.0);
      const float el = sun_angles(SunInputs{static_cast<float>(alat), static_cast<float>(along),
                                            static_cast<float>(zone), year, static_cast<float>(d), H, M, SEC})
                           .EL;
      double dni = clear_sky_dni(el, d);
      if (overcast) dni *= 0.08;
      if (partly && h >= cloud_start && h < cloud_start + 3.0) dni *= 0.3;
      const double t = (d - 1) * 24.0 + h;
      const double cyc = std::cos(2.0 * PI * (h - 16.0) / 24.0);
      const double dbt = tmean + swing * std::cos(2.0 * PI * (h - 15.0) / 24.0);
      const double dpt = std::min(tmean - 30.0, dbt - 2.0);
      s.dni.push_back({t, dni});
      s.wd.push_back({t, 225.0 + 45.0 * cyc});
      s.ws.push_back({t, 3.0 + 2.0 * cyc + (partly ? 1.0 : 0.0)});
      s.dpt.push_back({t, dpt});
      s.sp.push_back({t, 28.0});
      s.dbt.push_back({t, dbt});
    }
  }
  return s;
}

}  // namespace albedra::weather
