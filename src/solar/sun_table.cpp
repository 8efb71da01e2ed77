#include "solar/sun_table.h"

#include "solar/sun_angles.h"
#include "solar/sunpos.h"

namespace albedra {

SunTable make_sun_table(const SimState& S, int32_t days) {
  SunTable t;
  t.ALAT = S.inp.ALAT;
  t.ALONG = S.inp.ALONG;
  t.ZONE = S.inp.ZONE;
  t.IYEAR = S.run.IYEAR;
  t.NSTEP = S.run.NSTEP;
  t.days = days;
  for (int32_t J = 2; J <= t.NSTEP; ++J) t.TIM.push_back(S.run.TIM[J]);
  const std::size_t n = static_cast<std::size_t>(t.NSTEP - 1);
  t.EL.resize(n * static_cast<std::size_t>(days));
  t.AZ.resize(t.EL.size());
  t.SUNRISE.resize(static_cast<std::size_t>(days));
  t.SUNSET.resize(static_cast<std::size_t>(days));
  // The clock times of the grid, split once, and what a position takes from them alone.
  std::vector<float> H(n), M(n), SEC(n);
  std::vector<sun_math::SunClock> clock(n);
  for (std::size_t j = 0; j < n; ++j) {
    clock_parts(t.TIM[j], H[j], M[j], SEC[j]);
    clock[j] = sun_math::sun_clock(SunInputs{t.ALAT, t.ALONG, t.ZONE, t.IYEAR, 1.0f, H[j], M[j], SEC[j]});
  }
  SunMemo memo;
  for (int32_t NDA = 1; n > 0 && NDA <= days; ++NDA) {
    const std::size_t day = static_cast<std::size_t>(NDA - 1);
    {  // the day's first position gives its sunrise and sunset
      const SunInputs in{t.ALAT, t.ALONG, t.ZONE, t.IYEAR, static_cast<float>(NDA), H[0], M[0], SEC[0]};
      const SunAngles a = sun_math::sun_angles_at(in, clock[0], memo);
      t.EL[day * n] = a.EL;
      t.AZ[day * n] = a.AZ;
      const SunDay d = sun_day(in, a);
      t.SUNRISE[day] = d.SUNRISE;
      t.SUNSET[day] = d.SUNSET;
    }
    // The others give their elevation and azimuth alone: what nothing reads is not computed.
    for (std::size_t j = 1; j < n; ++j) {
      const SunInputs in{t.ALAT, t.ALONG, t.ZONE, t.IYEAR, static_cast<float>(NDA), H[j], M[j], SEC[j]};
      const SunAngles a = sun_math::sun_angles_at(in, clock[j], memo);
      t.EL[day * n + j] = a.EL;
      t.AZ[day * n + j] = a.AZ;
    }
  }
  return t;
}

}  // namespace albedra
