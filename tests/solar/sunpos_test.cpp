// Sun position: elevation, azimuth, sunrise and sunset.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "solar/sunpos.h"
#include "support/test_support.h"

namespace albedra {
namespace {

struct Sun {
  float EL, AZ;
};

// How a position is got: SUNPOS on the state, or the pure sun_angles and sun_day that the
// sun table and the synthetic weather use (sunrise and sunset from the day's first position,
// as SUNPOS keeps them).
bool g_pure = false;

// One call at day DAY, local standard time h:m:s, after setting the site and the year.
Sun sun_at(test::Fixture& f, int32_t year, float DAY, float h, float m = 0.0f, float s = 0.0f) {
  f.S.run.IYEAR = year;
  Sun r{};
  if (!g_pure) {
    SUNPOS(f.S, f.io, DAY, h, m, s, r.EL, r.AZ);
    return r;
  }
  const SunInputs in{f.S.inp.ALAT, f.S.inp.ALONG, f.S.inp.ZONE, year, DAY, h, m, s};
  const SunAngles a = sun_angles(in);
  if (DAY != f.S.day.DAYLST) {
    const SunDay d = sun_day(in, a);
    f.S.day.DAYLST = DAY;
    f.S.day.SUNRISE = d.SUNRISE;
    f.S.day.SUNSET = d.SUNSET;
  }
  return Sun{a.EL, a.AZ};
}

// The tests of the angles, sunrise and sunset run on both.
class SunPosition : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { g_pure = GetParam(); }
  void TearDown() override { g_pure = false; }
};

INSTANTIATE_TEST_SUITE_P(Paths, SunPosition, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "pure" : "sunpos"; });

// Azimuth difference folded into -180..180.
double az_diff(double a, double b) {
  double x = std::fmod(a - b + 540.0, 360.0) - 180.0;
  return std::fabs(x);
}

// The worked examples at the default site (34.897 N, 117.022 W, zone 8), year 1977.
TEST_P(SunPosition, WorkedExamplesAtTheDefaultSite) {
  struct Case {
    float day, hour;
    double el, el_tol, az, az_tol, rise, set;
  };
  const Case cases[] = {
      {172, 12, 78.3, 0.06, 11.6, 0.06, 4.65, 19.0},
      {355, 12, 31.6, 0.06, 3.67, 0.006, 6.95, 16.6},
  };
  for (const Case& c : cases) {
    test::Fixture f;
    Sun s = sun_at(f, 1977, c.day, c.hour);
    EXPECT_NEAR(s.EL, c.el, c.el_tol) << "day " << c.day;
    EXPECT_NEAR(s.AZ, c.az, c.az_tol) << "day " << c.day;
    EXPECT_NEAR(f.S.day.SUNRISE, c.rise, 0.006) << "day " << c.day;
    EXPECT_NEAR(f.S.day.SUNSET, c.set, 0.06) << "day " << c.day;
    EXPECT_EQ(f.S.day.DAYLST, c.day);
  }
  // Summer morning: the sun stands north of east.
  test::Fixture f;
  EXPECT_NEAR(sun_at(f, 1977, 172, 6).AZ, -108.0, 0.6);
}

// Reference positions from PyEphem 4.1.4 (Debian python3-ephem): Observer at the site with
// elevation 0 and pressure 0 (no refraction), date = 1 January of the year + (day - 1) days
// + (hour + ZONE) hours UT; EL = alt, AZ = az - 180 folded into -180..180 (from south,
// west positive).
TEST_P(SunPosition, AgreesWithAnIndependentEphemeris) {
  struct Case {
    float lat, along, zone;
    int32_t year;
    float day, hour;
    double el, az;
  };
  const Case cases[] = {
      // default site
      {34.897f, 117.022f, 8, 1977, 172, 12.0f, 78.330, 11.597},
      {34.897f, 117.022f, 8, 1977, 172, 6.0f, 15.133, -108.285},
      {34.897f, 117.022f, 8, 1977, 172, 18.0f, 11.207, 110.865},
      {34.897f, 117.022f, 8, 1977, 355, 12.0f, 31.572, 3.668},
      {34.897f, 117.022f, 8, 1977, 355, 9.0f, 19.591, -40.264},
      {34.897f, 117.022f, 8, 1977, 80, 15.5f, 29.360, 67.638},
      {34.897f, 117.022f, 8, 1983, 1, 12.0f, 32.068, 2.270},
      {34.897f, 117.022f, 8, 1983, 365, 12.0f, 31.966, 2.425},
      {34.897f, 117.022f, 8, 1984, 1, 12.0f, 32.047, 2.298},
      {34.897f, 117.022f, 8, 1984, 59, 12.0f, 47.064, -0.273},
      {34.897f, 117.022f, 8, 1984, 60, 12.0f, 47.443, -0.207},
      {34.897f, 117.022f, 8, 1984, 61, 12.0f, 47.823, -0.136},
      {34.897f, 117.022f, 8, 1984, 200, 8.0f, 37.138, -91.015},
      // southern site, 33.87 S 151.21 E, UT = local - 10 h
      {-33.87f, -151.21f, -10, 1977, 355, 12.0f, 79.457, 171.289},
      {-33.87f, -151.21f, -10, 1977, 355, 7.0f, 26.183, -78.247},
      {-33.87f, -151.21f, -10, 1977, 172, 12.0f, 32.684, 179.114},
      {-33.87f, -151.21f, -10, 1977, 172, 15.0f, 18.018, 136.231},
      // on the equator, 78.5 W, zone 5
      {0.0f, 78.5f, 5, 1977, 172, 12.0f, 66.251, -171.014},
      {0.0f, 78.5f, 5, 1977, 355, 12.0f, 66.372, -7.012},
      {0.0f, 78.5f, 5, 1977, 80, 9.0f, 39.700, -90.434},
      {0.0f, 78.5f, 5, 1977, 172, 7.0f, 10.153, -113.835},
  };
  for (const Case& c : cases) {
    test::Fixture f;
    f.S.inp.ALAT = c.lat;
    f.S.inp.ALONG = c.along;
    f.S.inp.ZONE = c.zone;
    const float h = std::floor(c.hour);
    Sun s = sun_at(f, c.year, c.day, h, (c.hour - h) * 60.0f);
    const std::string where = "lat " + std::to_string(c.lat) + " year " +
                              std::to_string(c.year) + " day " + std::to_string(c.day) +
                              " hour " + std::to_string(c.hour);
    EXPECT_NEAR(s.EL, c.el, 0.05) << where;
    // Near the zenith an azimuth error is an angle on the sky shrunk by cos(EL).
    EXPECT_LT(az_diff(s.AZ, c.az) * std::cos(c.el * M_PI / 180.0), 0.05) << where;
    EXPECT_FALSE(std::isnan(f.S.day.SUNRISE) || std::isnan(f.S.day.SUNSET)) << where;
  }
}

// The leap day is counted once: 1 January 1984 is the day after 31 December 1983.
TEST_P(SunPosition, LeapYearDayCountIsContinuous) {
  test::Fixture a, b, c;
  const Sun jan1_84 = sun_at(a, 1984, 1, 12);
  const Sun day366_83 = sun_at(b, 1983, 366, 12);  // one day past the end of 1983
  const Sun jan1_83 = sun_at(c, 1983, 1, 12);
  EXPECT_NEAR(jan1_84.EL, day366_83.EL, 0.001);
  EXPECT_NEAR(jan1_84.AZ, day366_83.AZ, 0.001);
  // A year apart the noon sun is nearly the same; the sun of 31 December would be 0.1 lower.
  EXPECT_NEAR(jan1_84.EL, jan1_83.EL, 0.04);

  // Days 59, 60, 61 of 1984 at noon: equal steps of the rising sun, no doubled day.
  test::Fixture d59, d60, d61;
  const double e59 = sun_at(d59, 1984, 59, 12).EL;
  const double e60 = sun_at(d60, 1984, 60, 12).EL;
  const double e61 = sun_at(d61, 1984, 61, 12).EL;
  EXPECT_NEAR(e60 - e59, 0.38, 0.03);
  EXPECT_NEAR(e61 - e60, 0.38, 0.03);
}

// Polar day and night and the poles: the sunrise hour angle is clamped, nothing is NaN.
// Sunrise = 12 - H0/15 + EQT + LC with EQT(172) = 0.02490, EQT(355) = -0.02968 h and
// LC = (117.022 - 120)/15 = -0.19853 h.
TEST_P(SunPosition, PolarDayAndNightGiveNoNaN) {
  struct Case {
    float lat, day;
    double rise, set;
  };
  const Case cases[] = {
      {80, 172, -0.17364, 23.82636},  // sun up all day: H0 = 180
      {80, 355, 11.77178, 11.77178},  // no sunrise: H0 = 0
      {-80, 172, 11.82636, 11.82636},
      {-80, 355, -0.22822, 23.77178},
      {90, 172, -0.17364, 23.82636},
      {-90, 172, 11.82636, 11.82636},
  };
  for (const Case& c : cases) {
    test::Fixture f;
    f.S.inp.ALAT = c.lat;
    for (float h = 0; h <= 24; h += 3) {
      Sun s = sun_at(f, 1977, c.day, h);
      EXPECT_FALSE(std::isnan(s.EL) || std::isnan(s.AZ)) << c.lat << " " << c.day << " " << h;
      EXPECT_GE(s.AZ, -180.0f);
      EXPECT_LE(s.AZ, 180.0f);
    }
    EXPECT_NEAR(f.S.day.SUNRISE, c.rise, 0.002) << c.lat << " " << c.day;
    EXPECT_NEAR(f.S.day.SUNSET, c.set, 0.002) << c.lat << " " << c.day;
  }
  // Latitude 80 in June: the sun stays above the horizon at midnight, and in December
  // below it at noon.
  test::Fixture june, dec;
  june.S.inp.ALAT = 80;
  dec.S.inp.ALAT = 80;
  EXPECT_GT(sun_at(june, 1977, 172, 0).EL, 0.0f);
  EXPECT_LT(sun_at(dec, 1977, 355, 12).EL, 0.0f);
}

// On the equator sunrise is 6 h before solar noon; the sun crosses the meridian north in
// June and south in December.
TEST_P(SunPosition, EquatorNeedsNoDivisionByTheLatitude) {
  test::Fixture f;
  f.S.inp.ALAT = 0;
  const Sun jun = sun_at(f, 1977, 172, 11, 48);
  EXPECT_NEAR(f.S.day.SUNRISE, 6.0 + 0.02490 - 0.19853, 0.002);
  EXPECT_NEAR(f.S.day.SUNSET, 18.0 + 0.02490 - 0.19853, 0.002);
  EXPECT_GT(std::fabs(jun.AZ), 90.0f);
  const Sun dec = sun_at(f, 1977, 355, 11, 48);
  EXPECT_LT(std::fabs(dec.AZ), 90.0f);
}

// Every named quantity stored as a 32-bit real, the latitude phi and the sine of the
// azimuth A among them: values evaluated by hand from the rules with a rounding to float
// at each stored quantity (year 1977).  Near due east or west (|A| close to 1) the
// rounding of A moves the azimuth by 1E-3 to 5E-3 degree; at the poles the 32-bit phi lies
// just beyond +-pi/2, and sunrise and sunset still give polar day and night.
TEST_P(SunPosition, StoredQuantitiesRoundedAsTheRulesSay) {
  struct Case {
    const char* name;
    float lat, along, zone, day, hour, minute;
    float el, az, rise, set;
  };
  const Case cases[] = {
      {.name = "near due east, A = 0.99999940", .lat = 34.897f, .along = 117.022f, .zone = 8,
       .day = 172, .hour = 8, .minute = 24, .el = 0x1.612a9cp+5f /* 44.145805 */,
       .az = -0x1.67bff2p+6f /* -89.937447; -89.936501 with A kept in double */,
       .rise = 0x1.29c55cp+2f, .set = 0x1.30003ap+4f},
      {.name = "near due west, A = -0.99999994", .lat = 34.897f, .along = 117.022f, .zone = 8,
       .day = 80, .hour = 17, .minute = 52, .el = 0x1.e74106p-1f /* 0.95166796 */,
       .az = 0x1.67ebbep+6f /* 89.980217; 89.985451 with A kept in double */,
       .rise = 0x1.79e20cp+2f, .set = 0x1.1f4360p+4f},
      {.name = "equator, noon sun north of the line", .lat = 0, .along = 78.5f, .zone = 5,
       .day = 172, .hour = 12, .minute = 0, .el = 0x1.08fe3ap+6f /* 66.248268 */,
       .az = -0x1.5603aep+7f /* -171.00719 */, .rise = 0x1.9086d4p+2f, .set = 0x1.2421b4p+4f},
      {.name = "equator, near due east", .lat = 0, .along = 78.5f, .zone = 5, .day = 80,
       .hour = 9, .minute = 0, .el = 0x1.3d901ap+5f /* 39.695362 */,
       .az = -0x1.69c0dep+6f /* -90.438347 */, .rise = 0x1.971b7cp+2f, .set = 0x1.25c6e0p+4f},
      {.name = "north pole, June: sun up all day", .lat = 90, .along = 117.022f, .zone = 8,
       .day = 172, .hour = 12, .minute = 0, .el = 0x1.77123ap+4f /* 23.441950 */,
       .az = 0x1.62ed58p+7f /* 177.46356 */, .rise = -0x1.639be8p-3f /* -0.17363721 */,
       .set = 0x1.7d38c8p+4f /* 23.826363 */},
      {.name = "north pole, December: no sunrise", .lat = 90, .along = 117.022f, .zone = 8,
       .day = 355, .hour = 12, .minute = 0, .el = -0x1.771334p+4f /* -23.442188 */,
       .az = 0x1.613110p+7f /* 176.59583 */, .rise = 0x1.78b276p+3f /* 11.771785 */,
       .set = 0x1.78b276p+3f},
      {.name = "south pole, June: no sunrise", .lat = -90, .along = 117.022f, .zone = 8,
       .day = 172, .hour = 12, .minute = 0, .el = -0x1.77123ep+4f /* -23.441954 */,
       .az = 0x1.44a9ccp+1f /* 2.5364318 */, .rise = 0x1.7a7190p+3f /* 11.826363 */,
       .set = 0x1.7a7190p+3f},
      {.name = "south pole, December: sun up all day", .lat = -90, .along = 117.022f,
       .zone = 8, .day = 355, .hour = 12, .minute = 0, .el = 0x1.771330p+4f /* 23.442184 */,
       .az = 0x1.b3bbb8p+1f /* 3.4041662 */, .rise = -0x1.d3626cp-3f /* -0.22821507 */,
       .set = 0x1.7c593cp+4f /* 23.771786 */},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Fixture f;
    f.S.inp.ALAT = c.lat;
    f.S.inp.ALONG = c.along;
    f.S.inp.ZONE = c.zone;
    const Sun s = sun_at(f, 1977, c.day, c.hour, c.minute);
    EXPECT_EQ(s.EL, c.el);
    EXPECT_EQ(s.AZ, c.az);
    EXPECT_EQ(f.S.day.SUNRISE, c.rise);
    EXPECT_EQ(f.S.day.SUNSET, c.set);
  }
}

// Sunrise and sunset come from the first call of a day only.
TEST(SunposTest, SunriseOncePerDay) {
  test::Fixture f;
  sun_at(f, 1977, 172, 0, 15);
  const float rise = f.S.day.SUNRISE, set = f.S.day.SUNSET;
  f.S.inp.ALAT = 60;  // would move sunrise by hours if it were computed again
  sun_at(f, 1977, 172, 12);
  EXPECT_EQ(f.S.day.SUNRISE, rise);
  EXPECT_EQ(f.S.day.SUNSET, set);
  EXPECT_EQ(f.S.day.DAYLST, 172.0f);
  sun_at(f, 1977, 173, 0, 15);
  EXPECT_NE(f.S.day.SUNRISE, rise);
  EXPECT_EQ(f.S.day.DAYLST, 173.0f);
}

// IFLAGP = 1: eleven console lines, each a label, a value, a second label and a value.
TEST(SunposTest, DiagnosticLines) {
  test::Fixture f;
  f.S.inp.IFLAGP = 1;
  const Sun s = sun_at(f, 1977, 172, 12);
  std::vector<std::string> lines;
  std::istringstream in(f.con.str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 11u);

  // label, columns of the first value (15 for a real, 12 for an integer), second label,
  // expected values (NaN: not checked) and their tolerance
  struct Line {
    const char* l1;
    int w1;
    const char* l2;
    double v1, v2, tol;
  };
  const double X = std::nan("");
  const Line want[] = {
      {"A= ", 15, "   E= ", s.AZ, s.EL, 1e-4},
      {"LEAP= ", 12, "   T= ", 0, 20, 1e-6},                   // 1977: INT(-3/4) = 0; UT 20 h
      {"TIME= ", 15, "   DELYR= ", -924.1667, -3, 1e-3},       // -1095 + 171 + 20/24 - 1
      {"THETA= ", 15, "   G= ", X, X, 0},
      {"EL= ", 15, "   EPS= ", X, 0.40914 + 6.2146e-9 * 924.1667, 1e-6},
      {"SEL= ", 15, "   RA= ", X, X, 0},
      {"DECL= ", 15, "   SOLTIME= ", 23.44 * M_PI / 180, 12.17, 0.01},
      {"ST= ", 15, "   S= ", X, X, 0},
      {"H= ", 15, "   ER= ", 1.878, 78.33 * M_PI / 180, 0.002},  // H0 = acos(-tan(phi) tan(DECL))
      {"EC= ", 15, "   R= ", 0, 0, 0},
      {"RC= ", 15, "   RFAC= ", 0, 0, 0},
  };
  for (int i = 0; i < 11; ++i) {
    const Line& w = want[i];
    const std::string& l = lines[i];
    const std::string head = std::string(" ") + w.l1;
    ASSERT_EQ(l.substr(0, head.size()), head) << l;
    const std::size_t p2 = head.size() + w.w1;
    ASSERT_EQ(l.substr(p2, std::string(w.l2).size()), w.l2) << l;
    const std::size_t p3 = p2 + std::string(w.l2).size();
    ASSERT_EQ(l.size(), p3 + 15) << l;
    const double v1 = std::stod(l.substr(head.size(), w.w1));
    const double v2 = std::stod(l.substr(p3));
    if (!std::isnan(w.v1)) {
      EXPECT_NEAR(v1, w.v1, w.tol) << l;
    }
    if (!std::isnan(w.v2)) {
      EXPECT_NEAR(v2, w.v2, w.tol) << l;
    }
  }
}

}  // namespace
}  // namespace albedra
