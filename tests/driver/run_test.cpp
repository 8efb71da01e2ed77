// Whole runs on small plant files and a few days of weather; expected report excerpts are
// worked out by hand from the record layouts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace albedra::test;
namespace fs = std::filesystem;

namespace {

const char* const COMPLETED = ">>>ALBEDRA Stop at Line 900: Run successfully completed<<<";

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

int count_lines_starting(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines_of(text)) n += l.rfind(prefix, 0) == 0;
  return n;
}

// One day of hourly weather: DNI 800 W/m2 from 10:00 to 14:00, none otherwise.
std::string midday_weather(int days, double wind) {
  std::string s = "1977 MIDDAY TEST WEATHER\n";
  for (int d = 0; d < days; ++d)
    for (int h = 1; h <= 24; ++h) {
      char b[96];
      std::snprintf(b, sizeof b, "%d 270 %.1f 40 28 80\n", (h >= 10 && h <= 14) ? 800 : 0, wind);
      s += b;
    }
  return s;
}

std::string plant(const std::string& title, const std::string& gen, const std::string& prntout,
                  const std::string& dispatch = "") {
  return title + "\n&NMLGEN " + gen + " /\n&NMLLOC /\n&NMLCOEF /\n&NMLCOLF /\n&NMLRCVR /\n&NMLPIPE /\n"
         "&NMLTRBN /\n&NMLSTRG /\n&DISPATCH " + dispatch + " /\n&PRNTOUT " + prntout + " /\n&PRSTIC /\n";
}

}  // namespace

TEST(Run, AMissingInputFileStopsTheRunBeforeAnyOutput) {
  for (const char* present : {"ALBWEA77.dat", "ALBNML.DAT"}) {
    const fs::path dir = scratch_dir(std::string("missing_") + present);
    write_file(dir / present, std::string(present) == "ALBNML.DAT" ? plant("T", "", "NDAL=1") : midday_weather(1, 3));
    const RunResult r = run_program(dir);
    EXPECT_EQ(r.status, 2);
    const std::string missing = std::string(present) == "ALBNML.DAT" ? "ALBWEA77.dat" : "ALBNML.DAT";
    EXPECT_NE(r.errors.find(missing), std::string::npos) << r.errors;
    for (const char* out : {"ALBOUT.PRT", "EGEN.DAT", "DISPAT.TRC"}) EXPECT_FALSE(fs::exists(dir / out)) << out;
  }
}

TEST(Run, ScheduledOutageDay) {
  // DELT = 1 h, one day, scheduled outage: nothing reaches the receiver, the only load is the
  // outage load PA(29) = 0.285 MW: 285 kWh a step, 6840 kWh a day; the field would have
  // received 5 h * 0.8 kW/m2 * 589000 m2 = 2356 MWh.
  const fs::path dir = scratch_dir("outage");
  write_file(dir / "ALBNML.DAT", plant("OUTAGE TEST", "DELT=1, ISOUT(1)=1", "MFLAG=1, NDAL=1"));
  write_file(dir / "ALBWEA77.dat", midday_weather(1, 3));
  const RunResult r = run_program(dir);
  ASSERT_EQ(r.status, 0) << r.errors;
  const auto con = lines_of(r.console);
  ASSERT_FALSE(con.empty());
  EXPECT_EQ(con.back(), COMPLETED);
  // The weather title (76 characters, columns 5-80 of the header; its first character is the
  // carriage control), then the run title.
  EXPECT_EQ(con[0], (" MIDDAY TEST WEATHER" + std::string(56, ' ')));
  EXPECT_EQ(con[1], (" OUTAGE TEST" + std::string(69, ' ')));
  EXPECT_TRUE(has_line(r.console, " *******   BEGINNING OF DAY            1"));
  EXPECT_TRUE(has_line(r.console, " *******   END OF DAY            1"));

  const auto egen = lines_of(read_file(dir / "EGEN.DAT"));
  ASSERT_EQ(egen.size(), 25u);
  EXPECT_EQ(egen[0].substr(0, 11), "OUTAGE TEST");
  for (std::size_t i = 1; i < egen.size(); ++i) EXPECT_EQ(egen[i], "   0.000   0.285 0 1") << i;

  const std::string prt = read_file(dir / "ALBOUT.PRT");
  EXPECT_TRUE(has_line(prt, " THE NAME OF THE INSOLATION FILE IS: ALBWEA77.dat"));
  EXPECT_TRUE(has_line(prt, " YEAR= 1977"));
  EXPECT_EQ(count_lines_starting(prt, "1DAY    1          SUNRISE "), 1);
  EXPECT_TRUE(has_line(prt, "           SCHEDULED OUTAGE ALL DAY"));
  EXPECT_TRUE(has_line(prt, "                    DAILY TABULATION   DAY   1"));
  EXPECT_TRUE(has_line(prt, "  DAILY PARASITICS FURNISHED PLANT     =        6840.00     KWH (DPAR)"));
  EXPECT_TRUE(has_line(prt, "  DAILY ENERGY TO COL. FLD.            =           0.00     MWH(TH) (DDNI)"));
  EXPECT_TRUE(has_line(prt, "  DAILY ENERGY LOSS DUE TO OUTAGE TIME =        2356.00     MWH(TH) (EOUTAGE)"));
  EXPECT_TRUE(has_line(prt, " YEARLY PARASITICS -    SHUTDOWN       =           6.84     MWH (YSDPAR)"));
  EXPECT_TRUE(has_line(prt, " YEARLY SCHEDULED OUTAGE DOWN TIME     =          24.00     HOURS (YSCHED)"));
  EXPECT_TRUE(has_line(prt, " STORAGE REACHED   0.00% OF CAPACITY"));
}

TEST(Run, FieldLimitLinesAtEveryPrintLevel) {
  // Wind 20 above WSLIM 16: every step with power on the receiver loses it, one line each.
  const fs::path dir = scratch_dir("limits");
  write_file(dir / "ALBNML.DAT", plant("LIMITS TEST", "DELT=1", "NDAL=1"));
  write_file(dir / "ALBWEA77.dat", midday_weather(1, 20));
  const RunResult r = run_in_process(dir);
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string prt = read_file(dir / "ALBOUT.PRT");
  EXPECT_EQ(count_lines_starting(prt, " FIELD OPERATIONAL LIMITS EXCEEDED"), 5);
  for (const char* t : {" 10.000", " 11.000", " 12.000", " 13.000", " 14.000"}) {
    EXPECT_TRUE(has_line(prt, std::string(" FIELD OPERATIONAL LIMITS EXCEEDED (WSLIM,TLIML,OR TLIMU) DAY,TIME=   1, ") + t +
                                  " WS= 20.0 DBT=  80."))
        << t;
  }
  EXPECT_TRUE(has_line(prt, " YEARLY ENERGY TO RECEIVER             =           0.00     MWH(TH) (YPTR)"));
}

TEST(Run, WeatherTableAtPrintLevelFour) {
  const fs::path dir = scratch_dir("weather_table");
  write_file(dir / "ALBNML.DAT", plant("WEATHER TABLE", "DELT=1", "MFLAG=4, NDAF=2, NDAL=2"));
  write_file(dir / "ALBWEA77.dat", midday_weather(2, 3));
  const RunResult r = run_in_process(dir);
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string prt = read_file(dir / "ALBOUT.PRT");
  EXPECT_FALSE(has_line(prt, "  DAY    1 YEAR 1977"));
  EXPECT_TRUE(has_line(prt, "  DAY    2 YEAR 1977"));
  EXPECT_EQ(count_lines_starting(prt, "1DAY    2          SUNRISE "), 1);
  // The 12:00 row: DNI 0.800, WD 270., WS 3.00, DBT 80.0, DPT 40.0, SP 28.0 and the wet bulb
  // 80 - (0.034*4 - 0.00072*4*3) * (80 + 40 - 56 + 108) = 58.094.
  int rows = 0;
  for (const std::string& l : lines_of(prt)) {
    if (l.rfind("  12.000", 0) == 0 && l.size() > 28) {
      ++rows;
      EXPECT_EQ(l.substr(28), "     0.800     270.     3.00     80.0     40.0     28.0     58.1");
    }
  }
  EXPECT_EQ(rows, 1);
  // Day 2 is printed at level 4 and above: 24 step lines under the per-step heading.
  EXPECT_EQ(count_lines_starting(prt, "  TIME    PTR     PTWF    PWF     PTS     PFS     PTT     GPFT"), 1);
}

// A plant file whose coefficients drive a booked energy or the stored energy past the
// largest real: the run stops at the first such step with one record naming the
// quantity, the day and the hour, and nothing that is not a number is printed before it.
TEST(Run, ANonFiniteBookingStopsTheRun) {
  struct Case {
    const char* name;
    const char* group;     // the group the coefficients go into
    const char* values;
    const char* record;
  };
  const Case cases[] = {
      // the field load FS * PA(1) = 589000 * 3E38 MW overflows in the first step the
      // receiver runs (10:00, DNI 800)
      {.name = "field load", .group = "&PRSTIC", .values = "PA(1)=3E38",
       .record = " NON-FINITE SPPAR ON DAY   1 AT HOUR 10.00"},
      // the cold pump load 1.1 - 3E38 x + 3E38 x^2: infinities that meet
      {.name = "pump polynomial", .group = "&PRSTIC", .values = "PA(4)=-3E38, PA(5)=3E38",
       .record = " NON-FINITE SPPAR ON DAY   1 AT HOUR 10.00"},
      // a tank loss of 3E38 MW: ES = -3E38 after the first step, minus infinity after the
      // second
      {.name = "tank loss", .group = "&NMLSTRG", .values = "TNKLF=3E38",
       .record = " NON-FINITE ES ON DAY   1 AT HOUR  2.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir(std::string("nonfinite_") + c.name);
    std::string text = plant("OVERFLOW TEST", "DELT=1", "MFLAG=2, NDAL=2");
    const std::string empty = std::string(c.group) + " /";
    text.replace(text.find(empty), empty.size(), std::string(c.group) + " " + c.values + " /");
    write_file(dir / "ALBNML.DAT", text);
    write_file(dir / "ALBWEA77.dat", midday_weather(2, 3));
    const RunResult r = run_in_process(dir);
    EXPECT_EQ(r.status, 1) << r.errors;
    const auto con = lines_of(r.console);
    ASSERT_FALSE(con.empty());
    EXPECT_EQ(con.back(), "!!! Run terminated by error !!!");
    const auto prt = lines_of(read_file(dir / "ALBOUT.PRT"));
    ASSERT_GE(prt.size(), 2u);
    EXPECT_EQ(prt[prt.size() - 2], c.record);
    EXPECT_EQ(prt.back(), " !!! Run terminated by error !!!");
    EXPECT_EQ(count_lines_starting(read_file(dir / "ALBOUT.PRT"), " NON-FINITE"), 1);
    for (const std::string& l : prt) {
      EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
      EXPECT_EQ(l.find("Inf"), std::string::npos) << l;
    }
    for (const std::string& l : lines_of(read_file(dir / "EGEN.DAT"))) {
      EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
      EXPECT_EQ(l.find("Inf"), std::string::npos) << l;
    }
  }
}

// A weather value that no weather has stops the run as an input error, also in the middle
// of the run; the message names the file, the line, the day, the record and the value.
TEST(Run, AnImpossibleWeatherValueStopsTheRun) {
  struct Case {
    const char* name;
    int line;             // of the midday weather file: header, then 24 records a day
    const char* record;
    const char* message;  // after "albedra: "
  };
  const Case cases[] = {
      {.name = "dry bulb", .line = 27, .record = "0 270 3.0 40 28 5000",
       .message = "ALBWEA77.dat line 27: day 2, record 2 of 24: dry bulb 5000 F is outside "
                  "-130..140 F (-90..60 C)"},
      {.name = "wind speed", .line = 3, .record = "0 270 1E30 40 28 80",
       .message = "ALBWEA77.dat line 3: day 1, record 2 of 24: wind speed 1e+30 m/s is "
                  "outside 0..100 m/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir(std::string("weather_refused_") + c.name);
    write_file(dir / "ALBNML.DAT", plant("WEATHER TEST", "DELT=1", "NDAL=2"));
    auto lines = lines_of(midday_weather(2, 3));
    lines[c.line - 1] = c.record;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    write_file(dir / "ALBWEA77.dat", text);
    const RunResult r = run_program(dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, std::string("albedra: ") + c.message + "\n");
  }
}
