// The weather file reader, the wet bulb and one day of weather with the sun positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <iterator>
#include <vector>

#include "input/weather_day.h"
#include "input/weather_file.h"
#include "solar/sun_table.h"
#include "albedra/errors.h"
#include "solar/sunpos.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::lines_of;

const std::string NAME = "ALBWEA77.dat";

// The daily grid as the driver sets it.
void set_grid(SimState& S, float DELT) {
  S.inp.DELT = DELT;
  S.run.NSTEP = NINT(24.0_r / DELT) + 1;
  S.run.TIM[1] = 0.0f;
  for (int32_t K = 2; K <= S.run.NSTEP; ++K) S.run.TIM[K] = R((K - 1) * D(DELT));
  S.run.IYEAR = 1977;
}

using test::error_of;

// A day of weather takes the sun of each grid point from the table the runs of a site, year
// and grid share, or from SUNPOS step by step: the tests of a day run on both paths.
struct TableSun : SunSource {
  std::optional<SunTable> t;
  const SunTable* table(const SimState& S) override {
    if (!t || !t->fits(S)) t = make_sun_table(S, 366);
    return &*t;
  }
};

class WeatherDay : public ::testing::TestWithParam<bool> {
 protected:
  // The fixture's day reads its sun from the table on the table path.
  void on_path(test::Fixture& f) {
    if (GetParam()) f.io.SUN = &sun_;
  }
  TableSun sun_;
};

INSTANTIATE_TEST_SUITE_P(SunPaths, WeatherDay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "table" : "step"; });

// X = (DBT - DPT)/10; below 0 F: WBT = DBT - (0.034 X - 0.006 X^2)(0.6 (DBT + DPT) - 2 SP + 108),
// else WBT = DBT - (0.034 X - 0.00072 X (X - 1))(DBT + DPT - 2 SP + 108).
TEST(WeatherTest, WetBulb) {
  struct Case {
    float DBT, DPT, SP;
    double WBT;
  };
  const Case cases[] = {
      {70, 50, 30, 70 - 0.06656 * 168},   // X = 2: 58.818
      {-10, -20, 30, -10 - 0.028 * 30},   // X = 1, cold formula: -10.84
      {60, 60, 29, 60},                   // DBT = DPT
      {0, -10, 30, 0 - 0.034 * 38},       // 0 F takes the warm formula: -1.292
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(wet_bulb(c.DBT, c.DPT, c.SP), c.WBT, 1e-4) << c.DBT << " " << c.DPT;
  }
}

TEST(WeatherTest, HeaderYearAndTitle) {
  struct Case {
    std::string text;
    int32_t year;
    std::string title;  // columns 5 on, before the blank padding
  };
  const Case cases[] = {
      {"1977 DAGGETT CALIFORNIA\n1 2 3 4 5 6\n", 1977, " DAGGETT CALIFORNIA"},
      {"  84 SHORT\r\n", 84, " SHORT"},                         // blanks ignored, CRLF
      {"1 9 TWO DIGITS\n", 19, "TWO DIGITS"},                    // embedded blank ignored
      {"1984", 1984, ""},                                         // no title, no line end
      {"1983" + std::string(76, 'x') + "OVERFLOW\n", 1983, std::string(76, 'x')},
  };
  for (const Case& c : cases) {
    WeatherFile w = WeatherFile::from_text(c.text, NAME);
    int32_t year = 0;
    char title[77];
    w.read_header(year, title);
    EXPECT_EQ(year, c.year) << c.text;
    EXPECT_EQ(std::string(title, 76), c.title + std::string(76 - c.title.size(), ' ')) << c.text;
    EXPECT_EQ(title[76], '\0');
    EXPECT_EQ(w.line(), 1);
  }
  for (const std::string bad : {"    TITLE\n", "19X7 TITLE\n", "\n1 2 3 4 5 6\n", ""}) {
    WeatherFile w = WeatherFile::from_text(bad, NAME);
    int32_t year = 0;
    char title[77];
    const std::string m = error_of([&] { w.read_header(year, title); });
    EXPECT_EQ(m.rfind(NAME + " line 1: ", 0), 0u) << "[" << bad << "] " << m;
  }
}

// Free-form records: blanks or commas, over several lines, extra numbers dropped, integer
// and real notation with E or D exponents, CRLF line ends.
TEST(WeatherTest, RecordReadingRules) {
  WeatherFile w = WeatherFile::from_text(
      "1977 TEST\n"
      "850 270 3.5 50 30 70\n"    // 2
      "851, 271, 3.6\n"           // 3: split record
      "  51 ,31 71\n"             // 4
      "1 2 3 4 5 6 7\n"           // 5: the seventh is lost
      "1.5D2 2E1 3.25d0 -4 +5 6.\r\n"  // 6
      "\n"                        // 7: empty line skipped
      "\t.5,-1.25e-1 0 0 0 1E+2\n",  // 8
      NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  struct Want {
    float v[6];
    int32_t line;
  };
  const Want want[] = {
      {{850, 270, 3.5f, 50, 30, 70}, 2}, {{851, 271, 3.6f, 51, 31, 71}, 4},
      {{1, 2, 3, 4, 5, 6}, 5},           {{150, 20, 3.25f, -4, 5, 6}, 6},
      {{0.5f, -0.125f, 0, 0, 0, 100}, 8},
  };
  for (const Want& x : want) {
    float v[6];
    ASSERT_TRUE(w.read_record(v));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], x.v[i]) << "line " << x.line << " value " << i;
    EXPECT_EQ(w.line(), x.line);
  }
  float v[6];
  EXPECT_FALSE(w.read_record(v));
  EXPECT_EQ(w.partial(), 0);
}

// Numbers beyond the short form (eight significant digits, eleven after the point, a sign
// on its own) and what follows the sixth number on its line (read as nothing, even text).
TEST(WeatherTest, LongNumbersAndTheRestOfTheLine) {
  WeatherFile w = WeatherFile::from_text(
      "1977 TEST\n"
      "12345678 0.12345678901 -0.0 1234567 0.0000001 99,\n"  // 2
      "1 2 3 4 5 6, 9x / anything\n"                        // 3
      "1 2 3 4 5 6/\n"                                     // 4
      "- 2 3 4 5 6\n",                                     // 5: a sign alone
      NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  float v[6];
  ASSERT_TRUE(w.read_record(v));
  EXPECT_EQ(v[0], 12345678.0f);
  EXPECT_EQ(v[1], 0.12345678901f);
  EXPECT_TRUE(v[2] == 0.0f && std::signbit(v[2]));
  EXPECT_EQ(v[3], 1234567.0f);
  EXPECT_EQ(v[4], 1e-7f);
  EXPECT_EQ(v[5], 99.0f);
  for (int32_t line : {3, 4}) {
    ASSERT_TRUE(w.read_record(v)) << line;
    EXPECT_EQ(v[5], 6.0f);
    EXPECT_EQ(w.line(), line);
  }
  EXPECT_EQ(error_of([&] { w.read_record(v); }).substr(0, 20), NAME + " line 5:");
}

// Every decimal reads as the nearest real to it, whichever way the reader takes: many
// lengths, points and signs, laid so that values cross every 8-byte boundary and the last
// ones sit right at the end of the text.
TEST(WeatherTest, DecimalsReadAsTheNearestReal) {
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<std::string> tokens;
  for (int i = 0; i < 6000; ++i) {
    const uint32_t len = 1 + next(9);
    std::string digits;
    for (uint32_t k = 0; k < len; ++k) digits += static_cast<char>('0' + next(10));
    const uint32_t point = next(len + 2);  // len + 1: no point
    if (point <= len) digits.insert(point, ".");
    if (digits == ".") digits = "0.";
    const uint32_t sign = next(4);
    tokens.push_back((sign == 0 ? "-" : sign == 1 ? "+" : "") + digits);
  }
  std::string text = "1977 TEST\n";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const uint32_t gap = next(5);
    text += i % 6 == 0 ? std::string(next(9), ' ') : gap == 4 ? std::string(" , ") : std::string(1 + gap, ' ');
    text += tokens[i];
    if (i % 6 == 5) text += "\n";
  }
  WeatherFile w = WeatherFile::from_text(text, NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  float v[6];
  for (std::size_t i = 0; i < tokens.size(); i += 6) {
    ASSERT_TRUE(w.read_record(v)) << i;
    for (std::size_t k = 0; k < 6; ++k) {
      const std::string& t = tokens[i + k];
      float want = 0.0f;
      const char* b = t.data() + (t[0] == '+' ? 1 : 0);
      std::from_chars(b, t.data() + t.size(), want);
      ASSERT_EQ(std::bit_cast<uint32_t>(v[k]), std::bit_cast<uint32_t>(want)) << t;
    }
  }
  EXPECT_FALSE(w.read_record(v));
}

// Reads `text`, a header line and `lines`, and expects each line's six values to be the
// nearest reals to their decimals (as from_chars reads them, a leading plus aside), and
// nothing after the last line.
void expect_nearest_reals(const std::string& text, const std::vector<std::string>& lines) {
  WeatherFile w = WeatherFile::from_text(text, NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  for (const std::string& line : lines) {
    float v[6];
    ASSERT_TRUE(w.read_record(v)) << line;
    std::size_t at = 0;
    for (int k = 0; k < 6; ++k) {
      at = line.find_first_not_of(" \t\r,", at);
      const std::size_t end = std::min(line.find_first_of(" \t\r,", at), line.size());
      const char* b = line.data() + at + (line[at] == '+' ? 1 : 0);
      float want = 0.0f;
      std::from_chars(b, line.data() + end, want);
      ASSERT_EQ(std::bit_cast<uint32_t>(v[k]), std::bit_cast<uint32_t>(want)) << line << " value " << k;
      at = end;
    }
  }
  float v[6];
  EXPECT_FALSE(w.read_record(v));
}

// Runs of lines laid out alike (a fixed-column file), each line with other digits: every
// value reads as the nearest real to it, as the first line of its run does.  Among them
// signs, commas, tabs, CRLF, no point, a point last or first, 8 significant digits, an
// exponent, long values and lines, text after the sixth value.
TEST(WeatherTest, FixedColumnLinesReadAsTheNearestReal) {
  const char* const layouts[] = {
      "    #.#  ###.#   #.##   ##.#  ##.###   ##.#",
      "  -##.#  ###.#  -#.##  -##.#  ##.###  -##.#",
      "### ## #.## ##, ##.### ##.\r",
      "\t.## +#.# #######  #.###### 0.0000### #",
      "######## #.# # # # #",
      "#.#E1 #.# #.# #.# #.# #.#",
      "#########.# # # # # #",
      "  #.# #.# #.# #.# #.# #.#  x#y, 9",
      "#.# #.# #.# #.# #.# #.#                                                            #",
      "#.#,#.# #.# #.# #.# #",
  };
  uint32_t seed = 777;
  const auto digit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<char>('0' + (seed >> 8) % 10);
  };
  std::string text = "1977 T\n";
  std::vector<std::string> lines;
  for (int run = 0; run < 40; ++run) {
    for (int k = 0; k < 25; ++k) {
      std::string line = layouts[(run * 7) % std::size(layouts)];
      for (char& c : line) c = c == '#' ? digit() : c;
      lines.push_back(line);
      text += line + "\n";
    }
  }
  expect_nearest_reals(text, lines);
}

// Right-aligned columns whose values have more or fewer digits before the point from line
// to line (none, a point last, no point, signs, a comma, digits split by a blank now and
// then): every value reads as the nearest real to it.
TEST(WeatherTest, ColumnsOfVaryingWidthsReadAsTheNearestReal) {
  struct Column {
    int width, decimals;  // decimals < 0: no point
    bool signed_values;
    const char* before;  // the separator before the column
  };
  const std::vector<std::vector<Column>> layouts = {
      {{7, 1, false, ""}, {7, 1, false, ""}, {7, 2, false, ""}, {7, 1, true, ""}, {8, 3, false, ""}, {7, 1, false, ""}},
      {{5, -1, false, ""}, {6, 0, false, " "}, {9, 4, false, ""}, {4, -1, true, ","}, {6, 1, false, " , "}, {3, 1, false, " "}},
      {{3, 1, false, ""}, {9, 1, false, ""}, {2, -1, false, " "}, {8, 6, false, ""}, {5, 1, false, "\t"}, {9, 2, false, ""}},
  };
  uint32_t seed = 4242;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::string text = "1977 T\n";
  std::vector<std::string> lines;
  for (int run = 0; run < 60; ++run) {
    const auto& columns = layouts[static_cast<std::size_t>(run) % layouts.size()];
    for (int k = 0; k < 30; ++k) {
      std::string line;
      for (const Column& c : columns) {
        std::string v;
        const int room = c.width - 1 - (c.decimals >= 0 ? c.decimals + 1 : 0) - (c.signed_values ? 1 : 0);
        const int before = static_cast<int>(next(static_cast<uint32_t>(std::max(room, 0) + 1)));
        for (int d = 0; d < before; ++d) v += static_cast<char>('0' + next(10));
        if (c.decimals < 0 && v.empty()) v = "7";
        if (c.decimals >= 0) {
          v += '.';
          for (int d = 0; d < c.decimals; ++d) v += static_cast<char>('0' + next(10));
          if (v == ".") v = "0.";
        }
        const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
        if (v.size() > 2 && digit(v[0]) && digit(v[1]) && digit(v[2]) && next(12) == 0) v[1] = ' ';  // split
        if (c.signed_values && next(3) == 0) v = "-" + v;
        line += c.before + std::string(static_cast<std::size_t>(std::max(c.width - static_cast<int>(v.size()), 1)), ' ') + v;
      }
      lines.push_back(line);
      text += line + "\n";
    }
  }
  expect_nearest_reals(text, lines);
  int32_t year;
  char title[77];
  float v[6];
  // A sign parted from its digits by a blank is no number, however the line before it is
  // laid out.
  for (const char* bad : {"  - 2.5", "  + 2.5", "   -2.5 -", "   +.25 +"}) {
    SCOPED_TRACE(bad);
    const std::string signs = std::string("1977 T\n") + "  -12.5  1.0  2.0  3.0  4.0  5.0\n" +
                              "  +12.5  1.0  2.0  3.0  4.0  5.0\n" + bad + "  1.0  2.0  3.0  4.0  5.0\n" +
                              "  +12.5  1.0  2.0  3.0  4.0  5.0\n  +12.5  1.0  2.0  3.0  4.0  5.0\n";
    WeatherFile s = WeatherFile::from_text(signs, NAME);
    s.read_header(year, title);
    ASSERT_TRUE(s.read_record(v));
    ASSERT_TRUE(s.read_record(v));
    EXPECT_THROW(s.read_record(v), InputError);
  }
}

TEST(WeatherTest, RecordErrorsNameTheLine) {
  struct Case {
    std::string records;
    std::string message;  // the start of the message
  };
  const Case cases[] = {
      {"850 270 abc 50 30 70\n", NAME + " line 2: \"abc\" is not a number"},
      {"1 2 3 4 5 6\n1 2 3\n4 5x 6\n", NAME + " line 4: \"5x\" is not a number"},
      {"850,,3.5 50 30 70\n", NAME + " line 2: an empty field"},
      {",850 270 3.5 50 30 70\n", NAME + " line 2: an empty field"},
      {"850 270 3.5,\n,50 30 70\n", NAME + " line 3: an empty field"},
      {"850 270 / 50 30 70\n", NAME + " line 2: a slash"},
      {"850 270 3.5 50 1e99 70\n", NAME + " line 2: \"1e99\" is out of the range"},
      {"850 270 3.5 50 30 E5\n", NAME + " line 2: \"E5\" is not a number"},
  };
  for (const Case& c : cases) {
    WeatherFile w = WeatherFile::from_text("1977 TEST\n" + c.records, NAME);
    int32_t year;
    char title[77];
    w.read_header(year, title);
    const std::string m = error_of([&] {
      float v[6];
      while (w.read_record(v)) {
      }
    });
    EXPECT_EQ(m.substr(0, c.message.size()), c.message) << c.records;
  }
}

// The look-ahead rewinds and reads the header's year free-form: the year must stand alone.
TEST(WeatherTest, RewindAndFreeFormYear) {
  WeatherFile w = WeatherFile::from_text("1977 TITLE\n1 2 3 4 5 6\n7 8 9 10 11 12\n", NAME);
  int32_t year = 0;
  char title[77];
  w.read_header(year, title);
  float v[6];
  ASSERT_TRUE(w.read_record(v));
  ASSERT_TRUE(w.read_record(v));
  w.rewind();
  year = 0;
  w.read_header_free(year);
  EXPECT_EQ(year, 1977);
  EXPECT_EQ(w.line(), 1);
  ASSERT_TRUE(w.read_record(v));
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(w.line(), 2);

  WeatherFile joined = WeatherFile::from_text("1977TITLE\n1 2 3 4 5 6\n", NAME);
  joined.read_header(year, title);
  EXPECT_EQ(year, 1977);
  joined.rewind();
  const std::string m = error_of([&] { joined.read_header_free(year); });
  EXPECT_EQ(m.rfind(NAME + " line 1: \"1977TITLE\" is not an integer", 0), 0u) << m;
}

// One day's records: DNI 1000, wind direction 100 + r, wind speed r/2, dew point 50,
// pressure 30, dry bulb 70 for record r.
std::string day_records(int32_t n) {
  std::string t;
  for (int32_t r = 1; r <= n; ++r) {
    t += "1000 " + std::to_string(100 + r) + " " + std::to_string(r * 0.5) + " 50 30 70\n";
  }
  return t;
}

// DELT = 1 h: 24 records, grid points 2..25 at 1:00 .. 24:00.
TEST_P(WeatherDay, HourlyDayFillsTheGridAndZeroesNightInsolation) {
  test::Fixture f;
  set_grid(f.S, 1.0f);
  WeatherFile w = WeatherFile::from_text("1977 TEST\n" + day_records(24) + "7 7 7 7 7 7\n", NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  f.io.WEA = &w;
  on_path(f);
  ASSERT_EQ(f.S.run.NSTEP, 25);
  INPUT2(f.S, f.io, 172, 0);

  const DayArrays& d = f.S.day;
  for (int32_t J = 2; J <= 25; ++J) {
    test::Fixture g;
    g.S.run.IYEAR = 1977;
    float el, az;
    SUNPOS(g.S, g.io, 172.0f, static_cast<float>(J - 1), 0.0f, 0.0f, el, az);
    EXPECT_EQ(d.EL[J], el) << J;
    EXPECT_EQ(d.AZ[J], az) << J;
    EXPECT_EQ(d.DNI[J], el > 0.0f ? 1.0f : 0.0f) << J;
    EXPECT_EQ(d.WD[J], static_cast<float>(100 + J - 1));
    EXPECT_EQ(d.WS[J], 0.5f * (J - 1));
    EXPECT_EQ(d.DPT[J], 50.0f);
    EXPECT_EQ(d.SP[J], 30.0f);
    EXPECT_EQ(d.DBT[J], 70.0f);
    EXPECT_NEAR(d.WBT[J], 58.818, 1e-3);
  }
  EXPECT_EQ(d.DNI[2], 0.0f);   // 1:00, night
  EXPECT_EQ(d.DNI[13], 1.0f);  // noon
  EXPECT_EQ(d.DNI[25], 0.0f);  // midnight
  EXPECT_EQ(d.DNI[1], 0.0f);   // point 1 carries no weather
  EXPECT_EQ(d.EL[1], 0.0f);
  EXPECT_NEAR(d.SUNRISE, 4.65, 0.006);
  EXPECT_EQ(d.DAYLST, 172.0f);
  EXPECT_EQ(f.prt.str(), "");
  // The file stands at the first record of the next day.
  float v[6];
  ASSERT_TRUE(w.read_record(v));
  EXPECT_EQ(v[0], 7.0f);
}

// DELT = 0.125 h: the largest grid, clock times split into hours, minutes and seconds.
TEST_P(WeatherDay, EighthHourGridSplitsTheClockTime) {
  test::Fixture f;
  set_grid(f.S, 0.125f);
  ASSERT_EQ(f.S.run.NSTEP, 193);
  WeatherFile w = WeatherFile::from_text("1977 TEST\n" + day_records(192), NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  f.io.WEA = &w;
  on_path(f);
  INPUT2(f.S, f.io, 355, 0);
  struct Case {
    int32_t J;
    float h, m, s;
  };
  const Case cases[] = {{2, 0, 7, 30}, {97, 12, 0, 0}, {112, 13, 52, 30}, {193, 24, 0, 0}};
  for (const Case& c : cases) {
    test::Fixture g;
    g.S.run.IYEAR = 1977;
    float el, az;
    SUNPOS(g.S, g.io, 355.0f, c.h, c.m, c.s, el, az);
    EXPECT_EQ(f.S.day.EL[c.J], el) << c.J;
    EXPECT_EQ(f.S.day.AZ[c.J], az) << c.J;
  }
  EXPECT_EQ(f.S.day.WD[193], 292.0f);
  EXPECT_EQ(f.S.day.DNI[97], 1.0f);
  EXPECT_EQ(f.S.day.DNI[193], 0.0f);
  EXPECT_EQ(w.line(), 193);
}

TEST_P(WeatherDay, WeatherTableAtPrintLevelFour) {
  test::Fixture f;
  set_grid(f.S, 1.0f);
  std::string recs;
  for (int r = 1; r <= 24; ++r) recs += "1000 270 3.5 50 30 70\n";
  WeatherFile w = WeatherFile::from_text("1977 TEST\n" + recs + recs, NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  f.io.WEA = &w;
  on_path(f);

  INPUT2(f.S, f.io, 171, 3);  // below level 4: no table
  EXPECT_EQ(f.prt.str(), "");

  INPUT2(f.S, f.io, 172, 4);
  const std::vector<std::string> l = lines_of(f.prt.str());
  ASSERT_EQ(l.size(), 7u + 24u + 2u);
  EXPECT_EQ(l[0], "1");
  EXPECT_EQ(l[1], "  DAY  172 YEAR 1977");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(l[5],
            "    TIME      AZ        EL       DNI       WD       WS      DBT       DPT       SP"
            "       WBT");
  EXPECT_EQ(l[6], "");
  // 1X, F7.3, 2F10.1, F10.3, F9.0, F9.2, 3F9.1, F9.1; at noon EL 78.3, AZ 11.6, WBT 58.8
  EXPECT_EQ(l[7 + 11],
            std::string(" ") + " 12.000" + "      11.6" + "      78.3" + "     1.000" +
                "     270." + "     3.50" + "     70.0" + "     50.0" + "     30.0" +
                "     58.8");
  // 1:00: the sun is down and the printed insolation is 0.
  EXPECT_EQ(l[7].substr(0, 8), "   1.000");
  EXPECT_EQ(l[7].substr(28, 10), "     0.000");
  EXPECT_EQ(l[7 + 23].substr(0, 8), "  24.000");
  EXPECT_EQ(l[31], "");
  EXPECT_EQ(l[32], "");
}

// The end of the file during a day says where and how NDAL sets the run's length.
TEST_P(WeatherDay, EndOfFileDuringADay) {
  struct Case {
    std::string records;
    int32_t days_read;  // days read without error before the failing day
    std::string message;
  };
  const Case cases[] = {
      {day_records(8), 2,
       NAME + ": the weather file ends at line 9, during day 3 (record 1 of 4); the run asks "
              "for 366 days (NDAL of group PRNTOUT in ALBNML.DAT, default 366): the file "
              "holds 2 full days; set NDAL = 2 to run them"},
      {day_records(6) + "1 2 3\n", 1,
       NAME + ": the weather file ends at line 8, during day 2 (record 3 of 4, after 3 of its "
              "six numbers); the run asks for 366 days (NDAL of group PRNTOUT in ALBNML.DAT, "
              "default 366): the file holds 1 full day and 2 of the 4 records of day 2 (a "
              "day has 24/DELT records)"},
  };
  for (const Case& c : cases) {
    test::Fixture f;
    set_grid(f.S, 6.0f);
    WeatherFile w = WeatherFile::from_text("1977 TEST\n" + c.records, NAME);
    int32_t year;
    char title[77];
    w.read_header(year, title);
    f.io.WEA = &w;
    on_path(f);
  on_path(f);
    for (int32_t NDA = 1; NDA <= c.days_read; ++NDA) INPUT2(f.S, f.io, NDA, 0);
    EXPECT_EQ(error_of([&] { INPUT2(f.S, f.io, c.days_read + 1, 0); }), c.message);
  }
}

// Values that no weather has stop the run with the file, the line, the day, the record of
// the day and the value.  DELT = 6 h on day 172: records at 6:00, 12:00, 18:00 (daylight)
// and 24:00 (night), each "500 180 3 40 28 80" unless the case replaces one.
TEST_P(WeatherDay, ValuesNoWeatherHasAreRefused) {
  struct Case {
    int32_t record;      // 1..4
    const char* values;  // DNI [W/m2], WD [deg], WS [m/s], DPT [F], SP [inHg], DBT [F]
    const char* message;  // after "ALBWEA77.dat line <record + 1>: day 172, record <r> of 4: "
  };
  const Case cases[] = {
      {.record = 2, .values = "500 180 3 40 28 5000",
       .message = "dry bulb 5000 F is outside -130..140 F (-90..60 C)"},
      {.record = 1, .values = "500 180 3 -140 28 -131",
       .message = "dew point -140 F is outside -130..140 F (-90..60 C)"},
      {.record = 3, .values = "500 180 3 999 28 80",
       .message = "dew point 999 F is outside -130..140 F (-90..60 C)"},
      {.record = 4, .values = "0 180 1E30 40 28 80",
       .message = "wind speed 1e+30 m/s is outside 0..100 m/s"},
      {.record = 2, .values = "500 180 -0.5 40 28 80",
       .message = "wind speed -0.5 m/s is outside 0..100 m/s"},
      {.record = 2, .values = "500 360.5 3 40 28 80",
       .message = "wind direction 360.5 degrees is outside 0..360 degrees"},
      {.record = 2, .values = "500 -1 3 40 28 80",
       .message = "wind direction -1 degrees is outside 0..360 degrees"},
      {.record = 2, .values = "500 180 3 40 14.6 80",
       .message = "station pressure 14.6 inHg is outside 14.7..32.5 inHg (500..1100 mbar)"},
      {.record = 2, .values = "500 180 3 40 32.6 80",
       .message = "station pressure 32.6 inHg is outside 14.7..32.5 inHg (500..1100 mbar)"},
      {.record = 2, .values = "500 180 3 40 28 140.5",
       .message = "dry bulb 140.5 F is outside -130..140 F (-90..60 C)"},
      // above 1400 at any hour, even at night
      {.record = 4, .values = "1500 180 3 40 28 80",
       .message = "DNI 1500 W/m2 is outside 0..1400 W/m2"},
      // negative in daylight: 12:00 of day 172 at the default site, sun at 78.33418 degrees
      {.record = 2, .values = "-5 180 3 40 28 80",
       .message = "DNI -5 W/m2 in daylight (sun elevation 78.33418 degrees) is outside 0..1400 W/m2"},
      // accepted: a negative DNI at night (zeroed), a dew point above the dry bulb, the limits
      {.record = 4, .values = "-5 180 3 40 28 80", .message = ""},
      {.record = 2, .values = "500 180 3 85 28 80", .message = ""},
      {.record = 2, .values = "1400 360 100 140 32.5 -130", .message = ""},
      {.record = 3, .values = "0 0 0 -130 14.7 140", .message = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    std::string text = "1977 TEST\n";
    for (int32_t r = 1; r <= 4; ++r) text += r == c.record ? std::string(c.values) + "\n" : "500 180 3 40 28 80\n";
    test::Fixture f;
    set_grid(f.S, 6.0f);
    WeatherFile w = WeatherFile::from_text(text, NAME);
    int32_t year;
    char title[77];
    w.read_header(year, title);
    f.io.WEA = &w;
    on_path(f);
  on_path(f);
    const std::string want =
        *c.message == 0 ? ""
                        : NAME + " line " + std::to_string(c.record + 1) + ": day 172, record " +
                              std::to_string(c.record) + " of 4: " + c.message;
    EXPECT_EQ(error_of([&] { INPUT2(f.S, f.io, 172, 0); }), want);
    if (want.empty()) {
      EXPECT_EQ(f.S.day.DNI[5], 0.0f);  // night insolation zeroed
    }
  }
}

// A 365-day file of 15-minute records with the default NDAL = 366.
TEST_P(WeatherDay, YearFileEndsAtDay366) {
  test::Fixture f;
  set_grid(f.S, 0.25f);
  std::string text = "1977 TEST\n";
  for (int i = 0; i < 365 * 96; ++i) text += "0 0 0 50 30 70\n";
  WeatherFile w = WeatherFile::from_text(std::move(text), NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  f.io.WEA = &w;
  on_path(f);
  for (int32_t NDA = 1; NDA <= 365; ++NDA) INPUT2(f.S, f.io, NDA, 0);
  EXPECT_EQ(error_of([&] { INPUT2(f.S, f.io, 366, 0); }),
            "ALBWEA77.dat: the weather file ends at line 35041, during day 366 (record 1 of "
            "96); the run asks for 366 days (NDAL of group PRNTOUT in ALBNML.DAT, default "
            "366): set NDAL = 365 for a 365-day year");
}

// IFLAGP = 1: the eleven diagnostic lines at every sun position of every day, on both paths:
// the lines of one SUNPOS call at each grid point (on a day's first, the hour angle shown is
// the day's H0).
TEST_P(WeatherDay, SunDiagnosticsAtEveryPosition) {
  test::Fixture f;
  set_grid(f.S, 6.0f);
  f.S.inp.IFLAGP = 1;
  WeatherFile w = WeatherFile::from_text("1977 TEST\n" + day_records(8), NAME);
  int32_t year;
  char title[77];
  w.read_header(year, title);
  f.io.WEA = &w;
  on_path(f);
  INPUT2(f.S, f.io, 1, 0);
  INPUT2(f.S, f.io, 2, 0);

  test::Fixture g;
  g.S.run.IYEAR = 1977;
  g.S.inp.IFLAGP = 1;
  for (float day : {1.0f, 2.0f}) {
    for (float hour : {6.0f, 12.0f, 18.0f, 24.0f}) {
      float el, az;
      SUNPOS(g.S, g.io, day, hour, 0.0f, 0.0f, el, az);
    }
  }
  const std::vector<std::string> l = lines_of(f.con.str());
  ASSERT_EQ(l.size(), 2u * 4u * 11u);
  EXPECT_EQ(f.con.str(), g.con.str());
  EXPECT_EQ(l[0].substr(0, 4), " A= ");
  EXPECT_EQ(l[10].substr(0, 5), " RC= ");
  EXPECT_EQ(f.S.day.SUNRISE, g.S.day.SUNRISE);
}

// A large file, whatever the layout of its records: the records, their lines, the end and
// the first error are those the rules give, and a run reading it meets them in order.
TEST(WeatherTest, LargeFileKeepsEveryRecordAndLine) {
  constexpr int N = 40000;  // about a megabyte
  enum Layout { ONE_A_LINE, ALL_SPLIT, SOME_SPLIT, BLANKS_CRLF_EXTRA, BAD_LATE, PARTIAL_END };
  for (Layout layout : {ONE_A_LINE, ALL_SPLIT, SOME_SPLIT, BLANKS_CRLF_EXTRA, BAD_LATE, PARTIAL_END}) {
    std::string text = "1977 TEST\n";
    std::vector<float> want;
    std::vector<int32_t> lines;
    int32_t line = 1;
    int32_t bad_line = 0;
    for (int i = 0; i < N; ++i) {
      int32_t blank = 0;  // empty lines after the record
      const float v[6] = {float(i % 1400), float(i % 360), float(i % 40) * 0.25f, 50, 30,
                          float(i % 97) - 20};
      char a[64], b[64];
      std::snprintf(a, sizeof a, "%g %g %g", v[0], v[1], v[2]);
      std::snprintf(b, sizeof b, "%g %g %g", v[3], v[4], v[5]);
      const bool split = layout == ALL_SPLIT || (layout == SOME_SPLIT && i % 997 == 0);
      if (layout == BAD_LATE && i == N - 5) {
        text += std::string(a) + " 5x " + b + "\n";
        bad_line = ++line;
        continue;
      }
      if (split) {
        text += std::string(a) + ",\n  " + b + "\n";
        line += 2;
      } else if (layout == BLANKS_CRLF_EXTRA) {
        text += std::string(a) + "," + b + (i % 3 == 0 ? " 99 x\r\n" : "\r\n");
        ++line;
        if (i % 7 == 0) text += "\n", blank = 1;
      } else {
        text += std::string(a) + " " + b + "\n";
        ++line;
      }
      if (bad_line == 0) {
        want.insert(want.end(), v, v + 6);
        lines.push_back(line);
      }
      line += blank;
    }
    if (layout == PARTIAL_END) text += "1 2 3\n", ++line;
    const std::string bad_at = NAME + " line " + std::to_string(bad_line);
    auto check = [&](const WeatherYear& y) {
      EXPECT_EQ(y.IYEAR, 1977);
      ASSERT_EQ(y.records(), lines.size());
      EXPECT_TRUE(y.lines == lines);
      EXPECT_TRUE(y.values == want);
      if (layout == BAD_LATE) {
        EXPECT_EQ(y.error_record, std::size_t(N - 5));
        EXPECT_EQ(y.error.substr(0, y.error.find(':', NAME.size() + 1)), bad_at);
      } else {
        EXPECT_EQ(y.error_record, SIZE_MAX);
        EXPECT_EQ(y.end_line, line);
        EXPECT_EQ(y.partial, layout == PARTIAL_END ? 3 : 0);
      }
    };
    SCOPED_TRACE(layout);
    const auto year = WeatherYear::parse(text, NAME);
    check(*year);

    WeatherFile w(year);
    int32_t IYEAR = 0;
    char WTITLE[77];
    w.read_header(IYEAR, WTITLE);
    std::vector<float> got;
    std::vector<int32_t> got_lines;
    std::string stop;
    try {
      float v[6];
      while (w.read_record(v)) {
        got.insert(got.end(), v, v + 6);
        got_lines.push_back(w.line());
      }
      EXPECT_EQ(w.line(), line);
      EXPECT_EQ(w.partial(), layout == PARTIAL_END ? 3 : 0);
    } catch (const InputError& e) {
      stop = e.what();
    }
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(got_lines == lines);
    EXPECT_EQ(stop.substr(0, stop.find(':', NAME.size() + 1)), layout == BAD_LATE ? bad_at : "");
  }
}

}  // namespace
}  // namespace albedra
