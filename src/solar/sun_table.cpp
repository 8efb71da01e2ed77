#include "solar/sun_table.h"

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

template <bool NIGHT_AZ>
void fill_sun(SunTable& t) {
  const GridClock g(t);
  const std::size_t n = t.TIM.size();
  SunMemo memo;
  for (int32_t NDA = 1; n > 0 && NDA <= t.days; ++NDA) {
    const std::size_t day = static_cast<std::size_t>(NDA - 1);
    {  // the day's first position gives its sunrise and sunset
      const SunInputs in = g.at(t, NDA, 0);
      const SunAngles a = sun_math::sun_angles_at<NIGHT_AZ>(in, g.clock[0], memo);
      t.EL[day * n] = a.EL;
      t.AZ[day * n] = a.AZ;
      const SunDay d = sun_day(in, a);
      t.SUNRISE[day] = d.SUNRISE;
      t.SUNSET[day] = d.SUNSET;
    }
    // The others give their elevation and azimuth alone: what nothing reads is not computed.
    for (std::size_t j = 1; j < n; ++j) {
      const SunAngles a = sun_math::sun_angles_at<NIGHT_AZ>(g.at(t, NDA, j), g.clock[j], memo);
      t.EL[day * n + j] = a.EL;
      t.AZ[day * n + j] = a.AZ;
    }
  }
}

}  // namespace

SunTable make_sun_table(const SimState& S, int32_t days, bool night_az) {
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
  t.night_AZ = night_az;
  if (night_az) {
    fill_sun<true>(t);
  } else {
    fill_sun<false>(t);
  }
  return t;
}

void add_night_azimuths(SunTable& t) {
  if (t.night_AZ) return;
  const GridClock g(t);
  const std::size_t n = t.TIM.size();
  SunMemo memo;
  for (int32_t NDA = 1; n > 0 && NDA <= t.days; ++NDA) {
    const std::size_t day = static_cast<std::size_t>(NDA - 1);
    for (std::size_t j = 0; j < n; ++j) {
      if (t.EL[day * n + j] > 0.0f) continue;
      t.AZ[day * n + j] = sun_math::sun_angles_at<true>(g.at(t, NDA, j), g.clock[j], memo).AZ;
    }
  }
  t.night_AZ = true;
}

}  // namespace albedra
