// albedra-weather: parsers, conversions, time placement, synthetic years, real files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "weather/weather_tool.h"

using namespace albedra::weather;
namespace fs = std::filesystem;

namespace {

const int MDAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// All records of a legacy file (96 a day), parsed once.
std::vector<std::vector<double>> legacy_records(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> out;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<double> v(6);
    for (double& x : v) ls >> x;
    out.push_back(v);
  }
  return out;
}

// One line of the legacy file for day d (1-based), record r (1-based, 96 a day).
std::vector<double> legacy_record(const std::string& text, int d, int r) {
  std::istringstream in(text);
  std::string line;
  const int want = 1 + (d - 1) * 96 + r;
  for (int i = 1; i <= want && std::getline(in, line); ++i) {
  }
  std::istringstream ls(line);
  std::vector<double> v(6);
  for (double& x : v) ls >> x;
  return v;
}

// A TMY3 file whose hour-ending stamp h of every day carries DNI 10*h and dry bulb h C.
std::string tmy3_fixture(bool leap_day, int records_to_drop, bool missing) {
  std::string s = "999999,\"TEST SITE, X\",ZZ,-7.0,35.000,-106.000,1600\n";
  s += "Date (MM/DD/YYYY),Time (HH:MM),DNI (W/m^2),Dry-bulb (C),Dew-point (C),Pressure (mbar),Wdir (degrees),Wspd (m/s)\n";
  int n = 0;
  const int total = 8760 - records_to_drop;
  for (int m = 1; m <= 12; ++m) {
    const int days = MDAYS[m - 1] + (leap_day && m == 2 ? 1 : 0);
    for (int d = 1; d <= days; ++d) {
      for (int h = 1; h <= 24; ++h) {
        const bool feb29 = m == 2 && d == 29;
        if (!feb29 && n >= total) continue;
        char b[160];
        const double dni = (missing && m == 3 && d == 1 && h == 12) ? -9900 : 10.0 * h;
        std::snprintf(b, sizeof b, "%02d/%02d/1999,%02d:00,%g,%d,0.0,1013.25,%d,2.5\n", m, d, h, dni, h,
                      h == 24 ? 10 : 350);
        s += b;
        if (!feb29) ++n;
      }
    }
  }
  return s;
}

}  // namespace

TEST(WeatherToolParse, Tmy3PlacesHourlyMeansAtMidHourAndDropsLeapDay) {
  const WeatherData w = parse_weather(tmy3_fixture(true, 0, false), "fix.csv");
  EXPECT_EQ(w.format, Format::TMY3);
  EXPECT_EQ(w.series.dni.size(), 8760u);  // February 29 dropped
  EXPECT_DOUBLE_EQ(w.series.dni[0].t, 0.5);   // hour ending 01:00 counts at 00:30
  EXPECT_DOUBLE_EQ(w.series.dbt[0].t, 1.0);   // temperature at its stamp
  EXPECT_DOUBLE_EQ(w.site.latitude, 35.0);
  EXPECT_EQ(w.site.name, "TEST SITE, X, ZZ");
  const std::string text = legacy_text(w.series, 1999, legacy_title(w.site), 0.25);
  // Day 2, 12:30 (record 50): the mean of the hour ending 13:00 exactly; dry bulb halfway
  // between the 12:00 and 13:00 stamps, in F.
  auto r = legacy_record(text, 2, 50);
  EXPECT_NEAR(r[0], 130.0, 1e-9);
  EXPECT_NEAR(r[5], 12.5 * 1.8 + 32.0, 0.051);
  // The first record of a day is the end of its first step (00:15): DNI between the 23:30
  // value of the day before (240) and the 00:30 value (10).
  r = legacy_record(text, 2, 1);
  EXPECT_NEAR(r[0], 240.0 + (10.0 - 240.0) * 0.75, 1e-9);
  // 1013.25 mbar is 29.921 inHg; wind direction 350 -> 10 along the short way through north.
  EXPECT_NEAR(r[4], 29.921, 0.0006);
  r = legacy_record(text, 2, 2);  // 00:30, halfway between 24:00 (10 deg) and 01:00 (350 deg)
  EXPECT_NEAR(r[1], 0.0, 1e-9);
}

TEST(WeatherToolParse, BadInputsNameTheFileAndLine) {
  struct Case {
    std::string text;
    std::string expect;
  };
  std::string negative = tmy3_fixture(false, 0, false);
  negative.replace(negative.find("01/01/1999,05:00,50"), 19, "01/01/1999,05:00,-5");
  std::string bright = tmy3_fixture(false, 0, false);
  bright.replace(bright.find("01/01/1999,05:00,50"), 19, "01/01/1999,05:00,1500");
  const Case cases[] = {
      {tmy3_fixture(false, 0, true), "fix.csv line 1430: DNI is missing"},
      {tmy3_fixture(false, 30, false), "a short year: 8730 records, 8760 expected"},
      {negative, "fix.csv line 7: DNI -5 W/m2 is outside 0..1400 W/m2"},
      {bright, "fix.csv line 7: DNI 1500 W/m2 is outside 0..1400 W/m2"},
      {"hello\nworld\n", "fix.csv line 1: not a weather file"},
  };
  for (const Case& c : cases) {
    try {
      parse_weather(c.text, "fix.csv");
      ADD_FAILURE() << "accepted: " << c.expect;
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

// Values that no weather has are refused by the import, naming the file, the line and the
// value; nothing is written.  The record of 1 January 05:00 (line 7) is
// "01/01/1999,05:00,50,5,0.0,1013.25,350,2.5": DNI, dry bulb, dew point, pressure, wind
// direction, wind speed.
TEST(WeatherToolImport, RefusesValuesNoWeatherHas) {
  struct Case {
    const char* record;  // replaces line 7
    int status;
    const char* message;  // the error line
  };
  const Case cases[] = {
      {.record = "01/01/1999,05:00,50,1E300,0.0,1013.25,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: dry bulb 1e+300 C is outside -90..60 C"},
      {.record = "01/01/1999,05:00,50,-5000,0.0,1013.25,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: dry bulb -5000 C is outside -90..60 C"},
      {.record = "01/01/1999,05:00,50,60.5,0.0,1013.25,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: dry bulb 60.5 C is outside -90..60 C"},
      {.record = "01/01/1999,05:00,50,5,999,1013.25,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: dew point 999 C is outside -90..60 C"},
      {.record = "01/01/1999,05:00,50,5,-90.5,1013.25,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: dew point -90.5 C is outside -90..60 C"},
      {.record = "01/01/1999,05:00,50,5,0.0,1013.25,350,1E30", .status = 2,
       .message = "albedra-weather: fix.csv line 7: wind speed 1e+30 m/s is outside 0..100 m/s"},
      {.record = "01/01/1999,05:00,50,5,0.0,1013.25,350,-0.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: wind speed -0.5 m/s is outside 0..100 m/s"},
      {.record = "01/01/1999,05:00,50,5,0.0,1013.25,361,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: wind direction 361 degrees is outside 0..360 degrees"},
      {.record = "01/01/1999,05:00,50,5,0.0,499,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: pressure 499 mbar is outside 500..1100 mbar"},
      {.record = "01/01/1999,05:00,50,5,0.0,1101,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: pressure 1101 mbar is outside 500..1100 mbar"},
      {.record = "01/01/1999,05:00,1400.5,5,0.0,1013.25,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: DNI 1400.5 W/m2 is outside 0..1400 W/m2"},
      {.record = "01/01/1999,05:00,50,nan,0.0,1013.25,350,2.5", .status = 2,
       .message = "albedra-weather: fix.csv line 7: dry bulb 'nan' is not a number"},
      {.record = "01/01/1999,05:00,50,5,0.0,1013.25,350,inf", .status = 2,
       .message = "albedra-weather: fix.csv line 7: wind speed 'inf' is not a number"},
      // the limits themselves are weather
      {.record = "01/01/1999,05:00,1400,60,-90,500,360,100", .status = 0, .message = ""},
      {.record = "01/01/1999,05:00,0,-90,60,1100,0,0", .status = 0, .message = ""},
  };
  const std::string good = tmy3_fixture(false, 0, false);
  const std::string line7 = "01/01/1999,05:00,50,5,0.0,1013.25,350,2.5";
  ASSERT_NE(good.find(line7 + "\n"), std::string::npos);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const fs::path dir = albedra::test::scratch_dir("import_refuses_" + std::to_string(i++));
    std::string text = good;
    text.replace(text.find(line7), line7.size(), c.record);
    albedra::test::write_file(dir / "fix.csv", text);
    const auto r = albedra::test::run_weather_tool(dir, {"import", "fix.csv", "-o", "W.dat"});
    EXPECT_EQ(r.status, c.status) << r.errors;
    if (c.status != 0) {
      EXPECT_EQ(r.errors, std::string(c.message) + "\n");
      EXPECT_FALSE(fs::exists(dir / "W.dat"));
    }
  }
}

// A dew point above the dry bulb (rounded data have it) is kept and counted in the summary.
TEST(WeatherToolImport, CountsDewPointsAboveTheDryBulb) {
  const fs::path dir = albedra::test::scratch_dir("import_dew_above_dry");
  std::string text = tmy3_fixture(false, 0, false);
  // 05:00 and 06:00 of 1 January: dry bulb 5 and 6 C, dew point 0 C, made 7 C
  for (const char* rec : {"01/01/1999,05:00,50,5,0.0,", "01/01/1999,06:00,60,6,0.0,"}) {
    const std::string r = rec;
    text.replace(text.find(r), r.size(), r.substr(0, r.size() - 4) + "7.0,");
  }
  albedra::test::write_file(dir / "fix.csv", text);
  const auto r = albedra::test::run_weather_tool(dir, {"import", "fix.csv", "-o", "W.dat"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.console.find("\ndew point above dry bulb: 2 records (kept)\n"), std::string::npos)
      << r.console;
  // the 06:00 stamp: dew point 7 C = 44.6 F kept above the dry bulb 6 C = 42.8 F
  const auto rec = legacy_record(albedra::test::read_file(dir / "W.dat"), 1, 24);
  EXPECT_NEAR(rec[3], 44.6, 0.01);
  EXPECT_NEAR(rec[5], 42.8, 0.01);
}

TEST(WeatherToolParse, SubHourlyPsmValuesStandAtTheirStamps) {
  std::string s = "Source,Location ID,City,State,Country,Latitude,Longitude,Time Zone,Elevation,Local Time Zone\n";
  s += "NSRDB,1,-,-,-,-33.9,18.4,2,10,2\n";
  s += "Year,Month,Day,Hour,Minute,DNI,Temperature,Dew Point,Pressure,Wind Direction,Wind Speed\n";
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= MDAYS[m - 1]; ++d)
      for (int h = 0; h < 24; ++h)
        for (int mi : {0, 30}) {
          char b[128];
          std::snprintf(b, sizeof b, "2001,%d,%d,%d,%d,%d,20,10,1000,90,3\n", m, d, h, mi, h * 30 + mi / 2);
          s += b;
        }
  const WeatherData w = parse_weather(s, "psm.csv");
  EXPECT_EQ(w.format, Format::PSM);
  ASSERT_EQ(w.series.dni.size(), 17520u);
  const std::string text = legacy_text(w.series, 2001, legacy_title(w.site), 0.25);
  auto r = legacy_record(text, 3, 40);  // 10:00 stands at its stamp: DNI 300
  EXPECT_NEAR(r[0], 300.0, 1e-9);
  r = legacy_record(text, 3, 41);       // 10:15, halfway to 315
  EXPECT_NEAR(r[0], 307.5, 1e-9);
  EXPECT_NEAR(r[5], 68.0, 1e-9);        // 20 C
  EXPECT_NEAR(r[3], 50.0, 1e-9);        // 10 C
  EXPECT_NEAR(r[4], 1000.0 / 33.8639, 0.0006);
  EXPECT_EQ(nmlloc_line(w.site.latitude, w.site.longitude, w.site.tz), "&NMLLOC ALAT=-33.9, ALONG=-18.4, ZONE=-2 /");
}

TEST(WeatherToolParse, EpwFieldsAndPressureInPascal) {
  std::string s = "LOCATION,Testville,TS,USA,TMY3,1,40.0,-105.0,-7.0,1600.0\n";
  for (int i = 0; i < 7; ++i) s += "HEADER\n";
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= MDAYS[m - 1]; ++d)
      for (int h = 1; h <= 24; ++h) {
        char b[200];
        std::snprintf(b, sizeof b,
                      "1999,%d,%d,%d,60,?,%d,-5.0,50,84300,0,0,0,0,%d,0,0,0,0,0,270,4.0,0\n", m, d,
                      h, h, 20 * h);
        s += b;
      }
  const WeatherData w = parse_weather(s, "t.epw");
  EXPECT_EQ(w.format, Format::EPW);
  const std::string text = legacy_text(w.series, 1999, legacy_title(w.site), 1.0);
  auto r = legacy_record(text, 1, 0);  // the header line
  std::istringstream in(text);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header.substr(0, 5), "1999 ");
  EXPECT_EQ(header.size(), 80u);
  // With hourly steps the record of 13:00 lies halfway between the means at 12:30 and 13:30.
  std::string line;
  for (int i = 0; i < 13; ++i) std::getline(in, line);
  std::istringstream ls(line);
  double v[6];
  for (double& x : v) ls >> x;
  EXPECT_NEAR(v[0], (260.0 + 280.0) / 2.0, 1e-9);
  EXPECT_NEAR(v[4], 843.0 / 33.8639, 0.0006);
  EXPECT_NEAR(v[5], 13 * 1.8 + 32.0, 0.051);
}

TEST(WeatherToolYear, HeaderYearIsNeverLeapForTheSimulator) {
  WeatherData w{Format::TMY3, {}, {}, 0, 0, 0};
  w.site.first_year = 2008;
  EXPECT_EQ(header_year(w, 0), 2009);
  w.site.first_year = 1977;
  EXPECT_EQ(header_year(w, 0), 1977);
  EXPECT_EQ(header_year(w, 1985), 1985);
  EXPECT_THROW(header_year(w, 2000), ToolError);  // 2000 is leap (no century rule either)
  EXPECT_THROW(check_step(0.1), ToolError);
  EXPECT_THROW(check_step(0.7), ToolError);
  EXPECT_NO_THROW(check_step(0.125));
}

TEST(WeatherToolSynth, IsDeterministicAndPlausible) {
  const Series a = synth_series(34.897, 117.022, 8, 1977);
  const Series b = synth_series(34.897, 117.022, 8, 1977);
  const std::string ta = legacy_text(a, 1977, "T", 0.25);
  EXPECT_EQ(ta, legacy_text(b, 1977, "T", 0.25));
  EXPECT_NE(ta, legacy_text(synth_series(34.897, 117.022, 8, 1978), 1978, "T", 0.25));
  double annual = 0;
  for (const Sample& s : a.dni) annual += s.v * 0.25 / 1000.0;
  EXPECT_GT(annual, 2000.0);  // a desert site: some 2000 to 3000 kWh/m2
  EXPECT_LT(annual, 3200.0);
  // Night is dark, a summer noon bright.
  auto r = legacy_record(ta, 172, 8);
  EXPECT_EQ(r[0], 0.0);
}

TEST(WeatherToolFile, WritesAtomically) {
  const fs::path dir = albedra::test::scratch_dir("weather_atomic");
  const fs::path out = dir / "ALBWEA77.dat";
  write_atomic(out.string(), "1977 X\n");
  EXPECT_EQ(albedra::test::read_file(out), "1977 X\n");
  EXPECT_THROW(write_atomic((dir / "missing" / "x.dat").string(), "y"), ToolError);
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary left behind
}

// ---- Real weather files (skipped when the shared folder is absent) ----

class RealWeather : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = albedra::test::shared_dir();
    if (dir_.empty()) GTEST_SKIP() << "shared weather folder absent";
    dir_ /= "weather";
  }
  fs::path dir_;
};

TEST_F(RealWeather, AnnualDniOfEachFile) {
  const struct {
    const char* file;
    double kwh;
  } cases[] = {{"723650TYA.CSV", 2446.0},
               {"723815TYA.CSV", 2723.5},
               {"USA_NM_Albuquerque.Intl.AP.723650_TMY3.epw", 2446.0},
               {"daggett_ca_34.865371_-116.783023_psmv3_60_tmy.csv", 2798.6},
               {"albuquerque_tmy.csv", 2643.9}};
  for (const auto& c : cases) {
    const WeatherData w = read_weather((dir_ / c.file).string());
    EXPECT_NEAR(w.annual_dni_kwh, c.kwh, 0.06) << c.file;
  }
}

TEST_F(RealWeather, Tmy3AndEpwOfOneSiteGiveTheSameRecords) {
  const WeatherData a = read_weather((dir_ / "723650TYA.CSV").string());
  const WeatherData b = read_weather((dir_ / "USA_NM_Albuquerque.Intl.AP.723650_TMY3.epw").string());
  EXPECT_EQ(legacy_text(a.series, 1981, "T", 0.25), legacy_text(b.series, 1981, "T", 0.25));
}

TEST_F(RealWeather, ValuesAtKnownStamps) {
  // 4 July (day 185) of 723650TYA.CSV: hour ending 12:00 DNI 945, dry bulb 32.2 C, dew point
  // 8.3 C, 841 mbar, 330 deg, 4.1 m/s; hour ending 13:00 DNI 946, 34.4 C, 300 deg, 7.7 m/s.
  const WeatherData a = read_weather((dir_ / "723650TYA.CSV").string());
  const std::string t = legacy_text(a.series, 1981, "T", 0.25);
  auto r = legacy_record(t, 185, 48);  // 12:00
  EXPECT_NEAR(r[0], 945.5, 1e-9);      // between the means at 11:30 and 12:30
  EXPECT_NEAR(r[1], 330.0, 1e-9);
  EXPECT_NEAR(r[2], 4.1, 1e-9);
  EXPECT_NEAR(r[3], 8.3 * 1.8 + 32.0, 0.051);
  EXPECT_NEAR(r[4], 841.0 / 33.8639, 0.0006);
  EXPECT_NEAR(r[5], 32.2 * 1.8 + 32.0, 0.051);
  r = legacy_record(t, 185, 50);  // 12:30
  EXPECT_NEAR(r[0], 946.0, 1e-9);
  EXPECT_NEAR(r[1], 315.0, 1e-9);
  EXPECT_NEAR(r[2], 5.9, 1e-9);
  // Daggett PSM, 4 July 12:30 stamp: DNI 785, 35 C, dew point 16 C, 940 mbar, 328.5 deg, 1.9 m/s.
  const WeatherData p = read_weather((dir_ / "daggett_ca_34.865371_-116.783023_psmv3_60_tmy.csv").string());
  r = legacy_record(legacy_text(p.series, 2009, "T", 0.25), 185, 50);
  EXPECT_NEAR(r[0], 785.0, 1e-9);
  EXPECT_NEAR(r[1], 328.5, 1e-9);
  EXPECT_NEAR(r[2], 1.9, 1e-9);
  EXPECT_NEAR(r[3], 60.8, 1e-9);
  EXPECT_NEAR(r[4], 940.0 / 33.8639, 0.0006);
  EXPECT_NEAR(r[5], 95.0, 1e-9);
}

TEST_F(RealWeather, DaylightIsSymmetricAboutSunriseAndSunset) {
  // The steps with sun begin as long before an independently computed geometric sunrise as
  // they end after sunset (NOAA declination and equation of time).  Hourly means are placed
  // at the middle of their hour; placing them at their hour-ending stamps would shift the
  // daylight half an hour late, and the two offsets would differ by an hour.
  const double PI = 3.14159265358979323846;
  for (const char* f : {"723650TYA.CSV", "USA_NM_Albuquerque.Intl.AP.723650_TMY3.epw",
                        "daggett_ca_34.865371_-116.783023_psmv3_60_tmy.csv"}) {
    const WeatherData w = read_weather((dir_ / f).string());
    const auto recs = legacy_records(legacy_text(w.series, 1981, "T", 0.25));
    double sum = 0;
    int days = 0;
    for (int d = 100; d < 250; ++d) {
      int first = 0, last = 0;
      for (int r = 1; r <= 96; ++r) {
        if (recs[(d - 1) * 96 + r - 1][0] > 0) {
          if (!first) first = r;
          last = r;
        }
      }
      if (!first) continue;
      const double g = 2 * PI / 365 * (d - 1);
      const double eot_min = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                       0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
      const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                          0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                          0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
      const double phi = w.site.latitude * PI / 180.0;
      const double h0 = std::acos(-std::tan(phi) * std::tan(decl)) * 180.0 / PI / 15.0;
      const double noon = 12.0 + (15.0 * w.site.tz - w.site.longitude) / 15.0 - eot_min / 60.0;
      const double start = (first - 0.5) * 0.25, end = (last + 0.5) * 0.25;
      sum += (noon - h0 - start) - (end - (noon + h0));
      ++days;
    }
    ASSERT_GT(days, 100) << f;
    EXPECT_LT(std::fabs(sum / days), 0.3) << f;
  }
}
