// The sun table of a year: every grid point of every day as the per-call sun position gives
// it, bit for bit, at sites where the shared sines and cosines are reused differently, with
// or without the positions of the night.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "solar/sun_table.h"
#include "solar/sunpos.h"
#include "support/test_support.h"

namespace albedra {
namespace {

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

TEST(SunTable, EveryPointAsTheReferenceSunPosition) {
  struct Case {
    const char* name;
    float lat, along, zone;
    int32_t year;
    float delt;
  };
  const Case cases[] = {
      {.name = "default site, quarter hours", .lat = 34.897f, .along = 117.022f, .zone = 8, .year = 1977, .delt = 0.25f},
      {.name = "leap year, hours", .lat = 34.897f, .along = 117.022f, .zone = 8, .year = 1984, .delt = 1.0f},
      {.name = "equator, half hours", .lat = 0.0f, .along = 78.5f, .zone = 5, .year = 1990, .delt = 0.5f},
      {.name = "southern, east of Greenwich", .lat = -33.9f, .along = -18.4f, .zone = -2, .year = 2001, .delt = 1.0f},
      {.name = "arctic, before the epoch", .lat = 78.2f, .along = -15.6f, .zone = -1, .year = 1975, .delt = 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Fixture f;
    SimState& S = f.S;
    S.inp.ALAT = c.lat;
    S.inp.ALONG = c.along;
    S.inp.ZONE = c.zone;
    S.inp.DELT = c.delt;
    S.run.IYEAR = c.year;
    S.run.NSTEP = NINT(24.0_r / c.delt) + 1;
    S.run.TIM[1] = 0.0f;
    for (int32_t K = 2; K <= S.run.NSTEP; ++K) S.run.TIM[K] = R((K - 1) * D(c.delt));
    const SunTable t = make_sun_table(S, 366);
    // Without the night: the same with the sun up; with it down an azimuth of NaN and an
    // elevation between the true one and 0; the same everywhere once the night is added.
    const SunTable day_only = make_sun_table(S, 366, false);
    SunTable added = day_only;
    add_night(added);
    EXPECT_TRUE(t.night && !day_only.night && added.night);
    const int32_t n = S.run.NSTEP - 1;
    int32_t differ = 0, skipped = 0;
    for (int32_t day = 1; day <= 366; ++day) {
      for (int32_t J = 2; J <= S.run.NSTEP; ++J) {
        float H, M, SEC;
        clock_parts(S.run.TIM[J], H, M, SEC);
        const SunInputs in{c.lat, c.along, c.zone, c.year, static_cast<float>(day), H, M, SEC};
        const SunAngles a = sun_angles(in);
        const std::size_t k = static_cast<std::size_t>((day - 1) * n + J - 2);
        differ += bits(t.EL[k]) != bits(a.EL) || bits(t.AZ[k]) != bits(a.AZ);
        differ += bits(added.EL[k]) != bits(a.EL) || bits(added.AZ[k]) != bits(a.AZ);
        if (a.EL > 0.0f) {
          differ += bits(day_only.EL[k]) != bits(a.EL) || bits(day_only.AZ[k]) != bits(a.AZ);
        } else {
          differ += !(day_only.EL[k] <= 0.0f && day_only.EL[k] >= a.EL) || !std::isnan(day_only.AZ[k]);
          skipped += bits(day_only.EL[k]) != bits(a.EL);
        }
        if (J == 2) {
          const SunDay d = sun_day(in, a);
          const std::size_t i = static_cast<std::size_t>(day - 1);
          differ += bits(t.SUNRISE[i]) != bits(d.SUNRISE) || bits(t.SUNSET[i]) != bits(d.SUNSET);
        }
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(skipped, 0);  // some of the night is not computed
  }
}

}  // namespace
}  // namespace albedra
