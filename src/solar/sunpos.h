// Sun position: elevation and azimuth at a local standard clock time; sunrise and sunset.
#pragma once

#include <cstdint>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Where and when a sun position is asked for: the site (ALAT degrees north positive, ALONG
// degrees west positive, ZONE hours to add to local standard time to get universal time),
// the weather's year, the day (1 = first day of the weather file) and the local standard
// clock time split into HOUR, AMINUT, SECOND.
struct SunInputs {
  float ALAT, ALONG, ZONE;
  int32_t IYEAR;
  float DAY, HOUR, AMINUT, SECOND;
};

// Every quantity of one sun position (angles in radians unless marked), as the diagnostics
// show them.
struct SunAngles {
  float EL, AZ;       // elevation above the horizon, azimuth from south, west positive [deg]
  int32_t LEAP;       // INT(DELYR / 4)
  float DELYR;        // IYEAR - 1980
  float TIME;         // universal time [h]
  float T;            // days since the epoch
  float THETA, G, ELON, EPS, SEL, RA, DECL;  // ephemeris: mean anomaly G, ecliptic longitude
                                             // ELON, obliquity EPS, right ascension, declination
  float SOLTIM;       // solar time [h]
  float ST, SLOC;     // sidereal time and local sidereal angle
  float H, E;         // hour angle (positive before solar noon), elevation
  float PHI;          // latitude
};

// The day's sunrise and sunset [h, local standard clock time], from the declination of a
// position of that day, and the sunset hour angle H0 [rad].
struct SunDay {
  float SUNRISE, SUNSET, H0;
};

// The sines and cosines a series of positions at one site shares: of the latitude, and of
// the obliquity, whose 32-bit value stays the same over several days.  A value is reused
// only for the same bits of its argument, so a position gets the same bits as computed
// alone.
struct SunMemo {
  bool has_phi = false, has_eps = false;
  float PHI = 0, EPS = 0;
  double SINPHI = 0, COSPHI = 0, SINEPS = 0, COSEPS = 0;
};

// The sun at the inputs: a pure function (inputs in, angles out).
SunAngles sun_angles(const SunInputs& in);
// The same, reusing the sines and cosines of `memo` where their arguments are the same.
SunAngles sun_angles(const SunInputs& in, SunMemo& memo);
// Sunrise and sunset of the day of `in` with the declination of `a` (a position of that day).
SunDay sun_day(const SunInputs& in, const SunAngles& a);

// Local standard clock time TIM [h] split into whole hours, whole minutes and seconds, as
// the weather reader passes it to the sun position.
void clock_parts(float TIM, float& HOUR, float& AMINUT, float& SECOND);

// The eleven diagnostic lines of one position (IFLAGP = 1) to the console; HSHOWN is the hour
// angle shown (on the day's first call, the day's H0).
void sun_diagnostics(Io& io, const SunAngles& a, float HSHOWN);

// Sun at day DAY (1 = first day of the weather file) and local standard time
// HOUR:AMINUT:SECOND.  EL degrees above the horizon; AZ degrees from south, west positive.
// On the first call of a new day sets SUNRISE, SUNSET and DAYLST; with IFLAGP = 1 writes the
// diagnostic lines.
void SUNPOS(SimState& S, Io& io, float DAY, float HOUR, float AMINUT, float SECOND, float& EL,
            float& AZ);

}  // namespace albedra
