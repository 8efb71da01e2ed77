#include "solar/sun_table.h"

#include <cmath>

#include "solar/sun_angles.h"
#include "solar/sunpos.h"

namespace albedra {

namespace {

// The clock times of a table's grid, split once, and what a position takes from them alone.
struct GridClock {
  std::vector<float> H, M, SEC;
  std::vector<sun_math::SunClock> clock;
  explicit GridClock(const SunTable& t) {
    const std::size_t n = t.TIM.size();
    H.resize(n);
    M.resize(n);
    SEC.resize(n);
    clock.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      clock_parts(t.TIM[j], H[j], M[j], SEC[j]);
      clock[j] = sun_math::sun_clock(SunInputs{t.ALAT, t.ALONG, t.ZONE, t.IYEAR, 1.0f, H[j], M[j], SEC[j]});
    }
  }
  SunInputs at(const SunTable& t, int32_t NDA, std::size_t j) const {
    return SunInputs{t.ALAT, t.ALONG, t.ZONE, t.IYEAR, static_cast<float>(NDA), H[j], M[j], SEC[j]};
  }
};

// Over a time step the elevation moves by at most cos phi times the hour angle's move plus
// the declination's: at a site of latitude phi, sin EL = sin phi sin DECL + cos phi cos DECL
// cos H, and cos EL bounds both cos DECL |sin H| and |sin phi cos DECL - cos phi sin DECL
// cos H| (their squares add up to cos**2 EL), so the partial derivatives of EL are at most
// |cos phi| in H and 1 in DECL.  The hour angle moves by 15.04 degrees an hour and the right
// ascension's 0.05 at most, the declination by 0.02.  A position's time is the day count T,
// a 32-bit real: its rounding moves the time the position is computed for by half a unit in
// its last place, which the margin adds at either end, with half a degree for the other
// roundings (some hundred-thousandths of a degree).
double elevation_rate(const SunTable& t) {  // [deg/h]
  return 15.1 * std::fabs(std::cos(static_cast<double>(t.ALAT) * 0.017453292519943295)) + 0.05;
}

double elevation_margin(const SunTable& t) {  // [deg]
  const double days = 365.25 * std::fabs(static_cast<double>(t.IYEAR) - 1980.0) + 400.0;  // above |T|
  return 0.5 + 15.2 * 24.0 * 2.0 * std::ldexp(days, -23);
}

// NIGHT: every position.  Without it a position is not computed where the last one
// computed that day is so far below the horizon that the elevation cannot reach 0 by then
// (its EL is that bound, below 0), and the azimuth only with the sun up.
template <bool NIGHT>
void fill_sun(SunTable& t) {
  const GridClock g(t);
  const std::size_t n = t.TIM.size();
  const double rate = elevation_rate(t), margin = elevation_margin(t);
  SunMemo memo;
  for (int32_t NDA = 1; n > 0 && NDA <= t.days; ++NDA) {
    const std::size_t day = static_cast<std::size_t>(NDA - 1);
    double last_EL = 0.0, last_TIM = 0.0;  // the last position computed
    {  // the day's first position gives its sunrise and sunset
      const SunInputs in = g.at(t, NDA, 0);
      const SunAngles a = sun_math::sun_angles_at<NIGHT>(in, g.clock[0], memo);
      t.EL[day * n] = a.EL;
      t.AZ[day * n] = a.AZ;
      const SunDay d = sun_day(in, a);
      t.SUNRISE[day] = d.SUNRISE;
      t.SUNSET[day] = d.SUNSET;
      last_EL = a.EL;
      last_TIM = t.TIM[0];
    }
    // The others give their elevation and azimuth alone: what nothing reads is not computed.
    for (std::size_t j = 1; j < n; ++j) {
      if constexpr (!NIGHT) {
        const double highest = last_EL + rate * std::fabs(t.TIM[j] - last_TIM) + margin;
        if (highest < 0.0) {
          t.EL[day * n + j] = static_cast<float>(highest);
          t.AZ[day * n + j] = NAN;
          continue;
        }
      }
      const SunAngles a = sun_math::sun_angles_at<NIGHT>(g.at(t, NDA, j), g.clock[j], memo);
      t.EL[day * n + j] = a.EL;
      t.AZ[day * n + j] = a.AZ;
      last_EL = a.EL;
      last_TIM = t.TIM[j];
    }
  }
}

}  // namespace

SunTable make_sun_table(const SimState& S, int32_t days, bool night) {
  SunTable t;
  t.ALAT = S.inp.ALAT;
  t.ALONG = S.inp.ALONG;
  t.ZONE = S.inp.ZONE;
  t.IYEAR = S.run.IYEAR;
  t.NSTEP = S.run.NSTEP;
  t.days = days;
  for (int32_t J = 2; J <= t.NSTEP; ++J) t.TIM.push_back(S.run.TIM[J]);
  const std::size_t n = t.TIM.size();
  t.EL.resize(n * static_cast<std::size_t>(days));
  t.AZ.resize(t.EL.size());
  t.SUNRISE.resize(static_cast<std::size_t>(days));
  t.SUNSET.resize(static_cast<std::size_t>(days));
  t.night = night;
  if (night) {
    fill_sun<true>(t);
  } else {
    fill_sun<false>(t);
  }
  return t;
}

void add_night(SunTable& t) {
  if (t.night) return;
  const GridClock g(t);
  const std::size_t n = t.TIM.size();
  SunMemo memo;
  for (int32_t NDA = 1; n > 0 && NDA <= t.days; ++NDA) {
    const std::size_t day = static_cast<std::size_t>(NDA - 1);
    for (std::size_t j = 0; j < n; ++j) {
      if (t.EL[day * n + j] > 0.0f) continue;
      const SunAngles a = sun_math::sun_angles_at<true>(g.at(t, NDA, j), g.clock[j], memo);
      t.EL[day * n + j] = a.EL;
      t.AZ[day * n + j] = a.AZ;
    }
  }
  t.night = true;
}

}  // namespace albedra
