// Sun position: an ephemeris in days since the 1980 epoch (mean anomaly, ecliptic
// longitude, obliquity, right ascension and declination, sidereal time, hour angle), then
// elevation and azimuth at the site; once a day, sunrise and sunset from the sunset hour
// angle and a four-term equation of time.  No refraction: the sun's centre as a point.
#include "solar/sunpos.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "io/format.h"
#include "solar/sun_angles.h"

namespace albedra {

namespace {

using sun_math::RAD;
using sun_math::unit;

}  // namespace

SunAngles sun_angles(const SunInputs& in, SunMemo& memo) {
  return sun_math::sun_angles_at(in, sun_math::sun_clock(in), memo);
}

SunAngles sun_angles(const SunInputs& in) {
  SunMemo memo;
  return sun_angles(in, memo);
}

SunDay sun_day(const SunInputs& in, const SunAngles& a) {
  // Polar night or day: the argument is kept in [-1, 1], so H0 = 0 (no sunrise: sunrise and
  // sunset at solar noon) or H0 = 180 degrees (sun up all day: sunrise 12 h before solar
  // noon, sunset 12 h after).
  // At ALAT = +-90 the 32-bit latitude lies just beyond +-pi/2, where its tangent changes
  // sign: the tangent is taken of the latitude held within +-pi/2 (tan = +-1.6E16).
  const double PHIT = std::clamp(D(a.PHI), -std::numbers::pi / 2.0, std::numbers::pi / 2.0);
  const float H0 = R(std::acos(unit(-std::tan(PHIT) * std::tan(D(a.DECL)))));
  const float H0D = R(D(H0) / RAD);
  const float B = R(RAD * 360.0_r * (D(in.DAY) - 1.0_r) / 365.242_r);
  const float EQT = R(0.1236_r * std::sin(D(B)) - 0.0043_r * std::cos(D(B)) +
                      0.1538_r * std::sin(2.0_r * B) + 0.0608_r * std::cos(2.0_r * B));
  const float LC = R((D(in.ALONG) - 15.0_r * in.ZONE) / 15.0_r);
  SunDay d{};
  d.SUNRISE = R(12.0_r - D(H0D) / 15.0_r + EQT + LC);
  d.SUNSET = R(D(d.SUNRISE) + 2.0_r * H0D / 15.0_r);
  d.H0 = H0;
  return d;
}

void clock_parts(float TIM, float& HOUR, float& AMINUT, float& SECOND) {
  HOUR = static_cast<float>(INT(TIM));
  const double minutes = (D(TIM) - HOUR) * 60.0_r;
  AMINUT = static_cast<float>(INT(minutes));
  SECOND = R((minutes - AMINUT) * 60.0_r);
}

void sun_diagnostics(Io& io, const SunAngles& a, float HSHOWN) {
  LIST(io.CON, "A= ", a.AZ, "   E= ", a.EL);
  LIST(io.CON, "LEAP= ", a.LEAP, "   T= ", a.TIME);
  LIST(io.CON, "TIME= ", a.T, "   DELYR= ", a.DELYR);
  LIST(io.CON, "THETA= ", a.THETA, "   G= ", a.G);
  LIST(io.CON, "EL= ", a.ELON, "   EPS= ", a.EPS);
  LIST(io.CON, "SEL= ", a.SEL, "   RA= ", a.RA);
  LIST(io.CON, "DECL= ", a.DECL, "   SOLTIME= ", a.SOLTIM);
  LIST(io.CON, "ST= ", a.ST, "   S= ", a.SLOC);
  LIST(io.CON, "H= ", HSHOWN, "   ER= ", a.E);
  LIST(io.CON, "EC= ", 0.0f, "   R= ", 0.0f);
  LIST(io.CON, "RC= ", 0.0f, "   RFAC= ", 0.0f);
}

void SUNPOS(SimState& S, Io& io, float DAY, float HOUR, float AMINUT, float SECOND, float& EL,
            float& AZ) {
  const Inputs& in = S.inp;
  DayArrays& d = S.day;
  const SunInputs at{in.ALAT, in.ALONG, in.ZONE, S.run.IYEAR, DAY, HOUR, AMINUT, SECOND};
  const SunAngles a = sun_angles(at);
  EL = a.EL;
  AZ = a.AZ;
  // Sunrise and sunset, once a day, with the declination of the day's first call.
  float HSHOWN = a.H;
  if (DAY != d.DAYLST) {
    d.DAYLST = DAY;
    const SunDay day = sun_day(at, a);
    d.SUNRISE = day.SUNRISE;
    d.SUNSET = day.SUNSET;
    HSHOWN = day.H0;
  }
  if (in.IFLAGP == 1) sun_diagnostics(io, a, HSHOWN);
}

}  // namespace albedra
