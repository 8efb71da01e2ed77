// Sun position: an ephemeris in days since the 1980 epoch (mean anomaly, ecliptic
// longitude, obliquity, right ascension and declination, sidereal time, hour angle), then
// elevation and azimuth at the site; once a day, sunrise and sunset from the sunset hour
// angle and a four-term equation of time.  No refraction: the sun's centre as a point.
#include "solar/sunpos.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "io/format.h"

namespace albedra {

namespace {

constexpr double RAD = 0.017453292_r;   // degrees to radians, as a 32-bit real
constexpr double TWOPI = 6.2831855_r;   // 2 pi, as a 32-bit real

// Keeps the argument of an arc sine or arc cosine in its domain.
double unit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

}  // namespace

SunAngles sun_angles(const SunInputs& in, SunMemo& memo) {
  SunAngles a{};

  // Year terms.
  const float DELYR = static_cast<float>(in.IYEAR - 1980);
  const int32_t LEAP = INT(D(DELYR) / 4.0_r);

  // The leap day is accounted for once, in the day count below: the day used is the day
  // of the file as it is passed in.
  const float DD = in.DAY;

  // Universal time [h]; it may exceed 24.
  const float TIME = R(D(in.HOUR) + (D(in.AMINUT) + D(in.SECOND) / 60.0_r) / 60.0_r + in.ZONE);

  // Days since the epoch.
  float T = R(365.0_r * DELYR + LEAP + DD - 1.0_r + D(TIME) / 24.0_r);
  if (D(4 * LEAP) == D(DELYR)) T = R(D(T) - 1.0_r);
  if (DELYR < 0.0f && D(4 * LEAP) != D(DELYR)) T = R(D(T) - 1.0_r);

  const float THETA = R(D(T) * 360.0_r / 365.25_r * RAD);
  // Mean anomaly, ecliptic longitude, obliquity [rad].
  const float G = R(-0.031271_r - 4.53963E-7_r * T + THETA);
  const float ELON = R(4.900968_r + 3.67474E-7_r * T +
                       (0.033434_r - 2.3E-9_r * T) * std::sin(D(G)) +
                       0.000349_r * std::sin(2.0_r * G) + THETA);
  const float EPS = R(0.40914_r - 6.2146E-9_r * T);
  if (!memo.has_eps || std::bit_cast<uint32_t>(EPS) != std::bit_cast<uint32_t>(memo.EPS)) {
    memo.has_eps = true;
    memo.EPS = EPS;
    memo.SINEPS = std::sin(D(EPS));
    memo.COSEPS = std::cos(D(EPS));
  }

  // Right ascension and declination [rad].
  const float SEL = R(std::sin(D(ELON)));
  const float RAY = R(D(SEL) * memo.COSEPS);
  const float RAX = R(std::cos(D(ELON)));
  float RA = R(std::atan2(D(RAY), D(RAX)));
  if (RA < 0.0f) RA = R(D(RA) + TWOPI);
  const float DECL = R(std::asin(unit(D(SEL) * memo.SINEPS)));
  const double SINDECL = std::sin(D(DECL)), COSDECL = std::cos(D(DECL));

  // Sidereal time and the local sidereal angle [rad].
  float ST = R(1.759335_r + TWOPI * (D(T) / 365.25_r - DELYR) + 3.694E-7_r * T);
  if (D(ST) >= TWOPI) ST = R(D(ST) - TWOPI);
  float SLOC = R(D(ST) + (15.0_r * TIME - in.ALONG) * RAD);
  if (D(SLOC) >= TWOPI) SLOC = R(D(SLOC) - TWOPI);

  // Hour angle [rad], positive before solar noon, and solar time [h].
  const float H = R(D(RA) - SLOC);
  const float HD = R(std::fabs(D(H)) / RAD);
  float SOLTIM;
  if (H < 0.0f) {
    SOLTIM = (HD <= 180.0f) ? R(12.0_r + D(HD) / 15.0_r) : R(12.0_r - (360.0_r - HD) / 15.0_r);
  } else {
    SOLTIM = (HD <= 180.0f) ? R(12.0_r - D(HD) / 15.0_r) : R(12.0_r + (360.0_r - HD) / 15.0_r);
  }

  // Elevation and azimuth at the site.
  const float PHI = R(RAD * in.ALAT);  // latitude [rad]
  if (!memo.has_phi || std::bit_cast<uint32_t>(PHI) != std::bit_cast<uint32_t>(memo.PHI)) {
    memo.has_phi = true;
    memo.PHI = PHI;
    memo.SINPHI = std::sin(D(PHI));
    memo.COSPHI = std::cos(D(PHI));
  }
  const double SINPHI = memo.SINPHI;
  const float E = R(std::asin(unit(SINPHI * SINDECL + memo.COSPHI * COSDECL * std::cos(D(H)))));
  // The sine of the azimuth from south, positive toward east; E is a float, never exactly
  // +-pi/2, so cos E is never 0.
  const float A = R(COSDECL * std::sin(D(H)) / std::cos(D(E)));
  float AZE = R(std::asin(unit(D(A))) / RAD);  // from south, positive toward east [deg]
  // The sun stands north of the east-west line when the cosine of its azimuth from south,
  // (sin E sin phi - sin DECL) / (cos E cos phi), is negative.  This form needs no
  // division by sin phi: it holds on the equator and in both hemispheres.
  if (SINDECL > std::sin(D(E)) * SINPHI) {
    if (AZE < 0.0f) AZE = R(D(AZE) + 360.0_r);
    AZE = R(180.0_r - AZE);
  }
  a.EL = R(D(E) / RAD);
  a.AZ = -AZE;
  a.LEAP = LEAP;
  a.DELYR = DELYR;
  a.TIME = TIME;
  a.T = T;
  a.THETA = THETA;
  a.G = G;
  a.ELON = ELON;
  a.EPS = EPS;
  a.SEL = SEL;
  a.RA = RA;
  a.DECL = DECL;
  a.SOLTIM = SOLTIM;
  a.ST = ST;
  a.SLOC = SLOC;
  a.H = H;
  a.E = E;
  a.PHI = PHI;
  return a;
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
