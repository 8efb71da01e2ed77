// The sun position's arithmetic, inline for the sun table (which keeps only the elevation
// and azimuth of each position, so the rest is not computed there).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "numeric/real.h"
#include "solar/sunpos.h"

namespace albedra {
namespace sun_math {

constexpr double RAD = 0.017453292_r;   // degrees to radians, as a 32-bit real
constexpr double TWOPI = 6.2831855_r;   // 2 pi, as a 32-bit real

// Keeps the argument of an arc sine or arc cosine in its domain.
inline double unit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

// What a position takes from its clock time and site alone (the same on every day): the
// universal time [h], which may exceed 24, its part of a day, and its part of the local
// sidereal angle [rad].
struct SunClock {
  float TIME;
  double TIME24, SLOCOFF;
};

inline SunClock sun_clock(const SunInputs& in) {
  SunClock c;
  c.TIME = R(D(in.HOUR) + (D(in.AMINUT) + D(in.SECOND) / 60.0_r) / 60.0_r + in.ZONE);
  c.TIME24 = D(c.TIME) / 24.0_r;
  c.SLOCOFF = (15.0_r * c.TIME - in.ALONG) * RAD;
  return c;
}

// The position at `in`, whose clock terms are `c` (= sun_clock(in)).  Without NIGHT_AZ the
// azimuth is computed only with the sun above the horizon (EL > 0), and is NaN elsewhere:
// every other quantity is the same.
template <bool NIGHT_AZ = true>
[[gnu::always_inline]] inline SunAngles sun_angles_at(const SunInputs& in, const SunClock& c,
                                                 SunMemo& memo) {
  SunAngles a{};

  // Year terms.
  const float DELYR = static_cast<float>(in.IYEAR - 1980);
  const int32_t LEAP = INT(D(DELYR) / 4.0_r);

  // The leap day is accounted for once, in the day count below: the day used is the day
  // of the file as it is passed in.
  const float DD = in.DAY;

  const float TIME = c.TIME;

  // Days since the epoch.
  float T = R(365.0_r * DELYR + LEAP + DD - 1.0_r + c.TIME24);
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
  float SLOC = R(D(ST) + c.SLOCOFF);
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
  a.EL = R(D(E) / RAD);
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
  if (!NIGHT_AZ && !(a.EL > 0.0f)) {
    a.AZ = NAN;
    return a;
  }
  // The sine of the hour angle only with the sun up: an opaque copy of its argument keeps
  // the compiler from fusing it with the cosine above into one sincos, which the night
  // would pay for (sincos gives the sine and cosine that sin and cos give).
  double h = D(H);
  if constexpr (!NIGHT_AZ) asm("" : "+x"(h));
  // The sine of the azimuth from south, positive toward east; E is a float, never exactly
  // +-pi/2, so cos E is never 0.
  const float A = R(COSDECL * std::sin(h) / std::cos(D(E)));
  float AZE = R(std::asin(unit(D(A))) / RAD);  // from south, positive toward east [deg]
  // The sun stands north of the east-west line when the cosine of its azimuth from south,
  // (sin E sin phi - sin DECL) / (cos E cos phi), is negative.  This form needs no
  // division by sin phi: it holds on the equator and in both hemispheres.
  if (SINDECL > std::sin(D(E)) * SINPHI) {
    if (AZE < 0.0f) AZE = R(D(AZE) + 360.0_r);
    AZE = R(180.0_r - AZE);
  }
  a.AZ = -AZE;
  return a;
}

}  // namespace sun_math
}  // namespace albedra
