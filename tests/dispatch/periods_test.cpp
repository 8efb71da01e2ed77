// Tariff periods of the year: seasons, weekdays, daylight saving time, holidays, the
// banner, and the seed of the insolation history from day 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "dispatch/periods.h"
#include "input/weather_file.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using Row = std::array<float, 6>;

// Day 1 of a weather file with one-hour records; the first record is easy to recognise.
std::string weather_text() {
  std::string t = "1985 TARIFF TEST\n";
  t += "111 1 2 3 29.5 70\n";
  for (int h = 2; h <= 24; ++h) {
    const int dni = (h >= 8 && h <= 16) ? 800 : 0;
    t += std::to_string(dni) + " 180 3 40 29.5 70\n";
  }
  t += "222 9 9 9 29.5 70\n";  // first record of day 2
  return t;
}

struct Year {
  Fixture f;
  WeatherFile w = WeatherFile::from_text(weather_text(), "ALBWEA77.dat");

  explicit Year(int32_t ndays = 365) {
    SimState& S = f.S;
    S.inp.DELT = 1.0f;
    S.run.NSTEP = 25;
    for (int32_t K = 1; K <= 25; ++K) S.run.TIM[K] = static_cast<float>(K - 1);
    S.run.NDAYS = ndays;
    S.inp.IWEEK = 1;  // the day before day 1 is weekday 1: day 1 is weekday 2
    f.io.WEA = &w;
    int32_t year;
    char title[77];
    w.read_header(year, title);
  }
  Row row(int32_t d) const {
    Row r;
    for (int j = 1; j <= 6; ++j) r[j - 1] = f.S.dsp.TPER(d, j);
    return r;
  }
};

// Columns: on-peak start, mid-peak start, off-peak start, on-peak end, mid-peak end,
// off-peak end.
const Row kWinter = {17, 8, 0, 21, 21, 24};
const Row kWinterDst = {16, 7, 0, 20, 20, 24};
const Row kSummerDst = {11, 7, 0, 17, 22, 24};
const Row kSummer = {12, 8, 0, 18, 23, 24};
const Row kNoPeak = {0, 0, 0, 0, 0, 24};

TEST(Periods, TableOfTheDefaultCalendar) {
  // Weekday of day d is (d mod 7) + 1; weekdays 6 and 7 are the weekend.
  Year r;
  PERIODS(r.f.S, r.f.io);
  struct Case { int32_t d; Row row; const char* what; };
  const Case cases[] = {
      {2, kWinter, "winter weekday"},
      {5, kNoPeak, "winter Saturday"},
      {6, kNoPeak, "winter Sunday"},
      {7, kWinter, "Monday after a weekend"},
      {117, kNoPeak, "weekend before daylight saving"},
      {116, kWinter, "last weekday before daylight saving"},
      {119, kWinterDst, "first weekday in daylight saving"},
      {151, kWinterDst, "winter weekday in daylight saving"},
      {153, kNoPeak, "first summer day, a Sunday"},
      {154, kSummerDst, "summer weekday"},
      {277, kSummerDst, "summer weekday near the season's end"},
      {280, kWinterDst, "winter again, still daylight saving"},
      {301, kWinter, "first weekday after daylight saving"},
      {1, kNoPeak, "holiday"},     {49, kNoPeak, "holiday"},   {147, kNoPeak, "holiday"},
      {185, kNoPeak, "holiday"},   {245, kNoPeak, "holiday"},  {315, kNoPeak, "holiday"},
      {332, kNoPeak, "holiday"},   {359, kNoPeak, "holiday"},
      {148, kWinterDst, "day after a holiday"},
      {365, kWinter, "last day"},
      {366, Row{0, 0, 0, 0, 0, 0}, "beyond a 365-day year"},
  };
  for (const Case& c : cases) EXPECT_EQ(r.row(c.d), c.row) << "day " << c.d << ": " << c.what;
  EXPECT_EQ(r.f.S.inp.IWEEK, 2);  // weekday of day 365
}

TEST(Periods, DaylightSavingChangesOnWeekdays) {
  // Daylight saving from day 120 to day 199, summer 153..279, day 1 is weekday 3:
  // weekday of day d is ((d + 1) mod 7) + 1.
  Year r;
  r.f.S.inp.IWEEK = 2;
  r.f.S.inp.IDYLT1 = 120;
  r.f.S.inp.IDYLT2 = 199;
  r.f.S.inp.NVAC = 0;
  PERIODS(r.f.S, r.f.io);
  struct Case { int32_t d; Row row; };
  const Case cases[] = {
      {119, kWinter},     // weekday 2, the day before daylight saving
      {120, kWinterDst},  // weekday 3, its first day
      {199, kSummerDst},  // weekday 5, its last day
      {200, kNoPeak},     // weekday 6
      {202, kSummer},     // weekday 1: summer in standard time
      {1, kWinter},       // no holidays
      {185, kSummerDst},  // a default holiday, unused
  };
  for (const Case& c : cases) EXPECT_EQ(r.row(c.d), c.row) << "day " << c.d;
}

TEST(Periods, HolidayOnAWeekendAndUnusedEntries) {
  Year r;
  r.f.S.inp.NVAC = 3;
  r.f.S.inp.IVAC[1] = 5;    // a Saturday: no change
  r.f.S.inp.IVAC[2] = 0;    // unused entry
  r.f.S.inp.IVAC[3] = 2;    // a Wednesday
  PERIODS(r.f.S, r.f.io);
  EXPECT_EQ(r.row(5), kNoPeak);
  EXPECT_EQ(r.row(2), kNoPeak);
  EXPECT_EQ(r.row(1), kWinter);  // the default holiday of day 1 lies beyond NVAC
  EXPECT_EQ(r.row(49), kWinter);
}

TEST(Periods, LeapYearFillsDay366) {
  Year r(366);
  PERIODS(r.f.S, r.f.io);
  EXPECT_EQ(r.row(366), kWinter);  // weekday 3
  EXPECT_EQ(r.f.S.inp.IWEEK, 3);
}

TEST(Periods, BannerOnConsoleAndReport) {
  Year r;
  PERIODS(r.f.S, r.f.io);
  const std::string banner = "  SMART DISPATCH SELECTED, TIME PERIODS FOR SCE IN 1985\n";
  EXPECT_EQ(r.f.con.str(), banner);
  EXPECT_EQ(r.f.prt.str(), banner);
  EXPECT_EQ(r.f.trc.str(), "");
}

TEST(Periods, SeedsTheHistoryAndPutsTheWeatherFileBack) {
  Year r;
  SimState& S = r.f.S;
  S.day.DNIAVG[2] = 7.0f;  // outside the window: left alone
  PERIODS(S, r.f.io);
  // The first record read afterwards is day 1's first record again.
  float v[6];
  ASSERT_TRUE(r.w.read_record(v));
  EXPECT_EQ(v[0], 111.0f);
  // Day 1's window with one-hour steps: INT(SUNRISE) + 0 to INT(SUNSET) + 0.
  const int32_t first = std::max(static_cast<int32_t>(S.day.SUNRISE), 2);
  const int32_t last = std::min(static_cast<int32_t>(S.day.SUNSET), 25);
  EXPECT_LT(first, last);  // a winter day of about ten hours
  EXPECT_EQ(S.day.DNIAVG[2], (first <= 2 && 2 <= last) ? S.day.DNICLR[2] : 7.0f);
  for (int32_t K = 3; K <= 25; ++K) {
    if (K >= first && K <= last) {
      EXPECT_EQ(S.day.DNIAVG[K], S.day.DNICLR[K]) << K;
      EXPECT_GT(S.day.DNIAVG[K], 0.0f) << K;
    } else {
      EXPECT_EQ(S.day.DNIAVG[K], 0.0f) << K;
    }
  }
}

}  // namespace
}  // namespace albedra
