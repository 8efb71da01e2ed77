#include "solar/sun_table.h"

#include <memory>
#include <sstream>

#include "solar/sunpos.h"

namespace albedra {

SunTable make_sun_table(const SimState& S0, int32_t days) {
  SunTable t;
  t.ALAT = S0.inp.ALAT;
  t.ALONG = S0.inp.ALONG;
  t.ZONE = S0.inp.ZONE;
  t.IYEAR = S0.run.IYEAR;
  t.NSTEP = S0.run.NSTEP;
  t.days = days;
  for (int32_t J = 2; J <= t.NSTEP; ++J) t.TIM.push_back(S0.run.TIM[J]);
  const std::size_t n = static_cast<std::size_t>(t.NSTEP - 1);
  t.EL.resize(n * static_cast<std::size_t>(days));
  t.AZ.resize(t.EL.size());
  t.SUNRISE.resize(static_cast<std::size_t>(days));
  t.SUNSET.resize(static_cast<std::size_t>(days));

  // A scratch state with the site, year and grid (SUNPOS reads nothing else).
  auto S = std::make_unique<SimState>();
  S->inp = S0.inp;
  S->inp.IFLAGP = 0;
  S->run.IYEAR = S0.run.IYEAR;
  S->run.NSTEP = S0.run.NSTEP;
  S->run.TIM = S0.run.TIM;
  std::ostringstream sink;
  Io io{sink, sink, sink, sink, nullptr};
  for (int32_t NDA = 1; NDA <= t.days; ++NDA) {
    const float DAY = static_cast<float>(NDA);
    S->day.DAYLST = 0.0f;
    for (int32_t J = 2; J <= t.NSTEP; ++J) {
      const float H = static_cast<float>(INT(S->run.TIM[J]));
      const double minutes = (D(S->run.TIM[J]) - H) * 60.0_r;
      const float M = static_cast<float>(INT(minutes));
      const float SEC = R((minutes - M) * 60.0_r);
      const std::size_t k = static_cast<std::size_t>(NDA - 1) * n + static_cast<std::size_t>(J - 2);
      SUNPOS(*S, io, DAY, H, M, SEC, t.EL[k], t.AZ[k]);
    }
    t.SUNRISE[static_cast<std::size_t>(NDA - 1)] = S->day.SUNRISE;
    t.SUNSET[static_cast<std::size_t>(NDA - 1)] = S->day.SUNSET;
  }
  return t;
}

}  // namespace albedra
