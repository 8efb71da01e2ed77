// Messages that point the right way: a misspelled group or variable named with what it
// probably is, the weather formats read, the plant-file text the reading skips, and the days
// of a weather year the run leaves unread.
#include <gtest/gtest.h>

#include <functional>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::error_of;

// The eleven groups, one a line from line 2 (NMLSTRG on line 9), with what a line holds.
std::string plant_text(const std::string& strg = "&NMLSTRG /", const std::string& tail = "") {
  return "MESSAGES TEST PLANT\n&NMLGEN /\n&NMLLOC /\n&NMLCOEF /\n&NMLCOLF /\n&NMLRCVR /\n&NMLPIPE /\n"
         "&NMLTRBN /\n" + strg + "\n&DISPATCH /\n&PRNTOUT /\n&PRSTIC /\n" + tail;
}

TEST(Messages, AMisspelledNameIsReportedWithWhatItProbablyIs) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string message;  // the whole message
  };
  const Case cases[] = {
      {"a misspelled group, at its own line",
       [] { Plant::from_text(plant_text("&NMLSTORAGE EMAX=1000 /"), "p.dat"); },
       "p.dat line 9: group NMLSTRG missing: &NMLSTORAGE on this line is no group of the plant file; is it NMLSTRG?"},
      {"a group missing, nothing like it",
       [] { Plant::from_text(plant_text("! no storage group"), "p.dat"); },
       "p.dat line 12: group NMLSTRG: group missing: end of file reached while searching for &NMLSTRG"},
      {"an unknown variable of a group",
       [] { Plant::from_text(plant_text("&NMLSTRG EMAXX=1000 /"), "p.dat"); },
       "p.dat line 9: group NMLSTRG: variable EMAXX: unknown variable: the group declares no such name "
       "(the nearest of group NMLSTRG: EMAX)"},
      {"two as near", [] { Plant::from_text(plant_text("&NMLSTRG PXSMAX=1 /"), "p.dat"); },
       "p.dat line 9: group NMLSTRG: variable PXSMAX: unknown variable: the group declares no such name "
       "(the nearest of group NMLSTRG: PTSMAX, PFSMAX)"},
      {"Plant.set", [] { Plant().set("EMAXX", 1.0); },
       "plant variable EMAXX: no plant variable has this name; the nearest: EMAX (albedra explain lists them)"},
      {"Plant.set in the wrong group", [] { Plant().set("NMLTRBN.EMAX", 1.0); },
       "plant variable NMLTRBN.EMAX: group NMLTRBN declares no such name (EMAX is in group NMLSTRG)"},
      {"Plant.set in no group", [] { Plant().set("NMLSTORAGE.EMAX", 1.0); },
       "plant variable NMLSTORAGE.EMAX: the plant file has no group NMLSTORAGE (is it NMLSTRG?)"},
      {"Plant.set, nothing near", [] { Plant().set("QQQQQQ", 1.0); },
       "plant variable QQQQQQ: no plant variable has this name (albedra explain lists them)"},
      {"--grid", [] { grid_plan({"PFSMAXX=1,2"}); },
       "--grid PFSMAXX=1,2: 'PFSMAXX' is no plant variable or design quantity (the nearest: PFSMAX)"},
      {"--grid in the wrong group", [] { grid_plan({"NMLTRBN.EMAX=1,2"}); },
       "--grid NMLTRBN.EMAX=1,2: 'NMLTRBN.EMAX' is no plant variable or design quantity (the nearest: NMLSTRG.EMAX)"},
      {"a plan's header", [] { sweep_plan_from_csv("name,EMAXX\na,1\n", "plan.csv"); },
       "plan.csv: line 1: column 2: 'EMAXX' is no plant variable or design quantity (the nearest: EMAX)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(c.act), c.message);
  }
  EXPECT_EQ(nearest_variables("emaxx"), std::vector<std::string>{"EMAX"});
  EXPECT_TRUE(nearest_variables("DAYLIGHT").empty());
}

TEST(Messages, AWeatherFileOfNoFormatReadListsTheFormats) {
  const std::string m = error_of([] {
    Weather::from_text("time,dni,temperature\n2020-01-01 01:00,0,5\n2020-01-01 02:00,0,4\n", "plain.csv");
  });
  EXPECT_EQ(m.rfind("plain.csv line 1: columns 1-4 \"time\" hold no year", 0), 0u) << m;
  for (const char* f : {"TMY3 CSV", "SAM/NSRDB PSM CSV", "EnergyPlus EPW", "the simulator's own", "albedra-weather import"}) {
    EXPECT_NE(m.find(f), std::string::npos) << f << " in " << m;
  }
}

TEST(Messages, TextThatTheReadingSkipsIsWarnedOf) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a plain file, comments and text between groups",
       "T\n! comment\n&NMLGEN / between\n&NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE /\n"
       "&NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT / &PRSTIC /\n! a comment after them\n\n",
       {}},
      {"a group appended after the eleventh", plant_text("&NMLSTRG /", "&NMLSTRG EMAX=1000 /\n"),
       {"p.dat line 13: group NMLSTRG is given again (first on line 9): only the first is read, this one is skipped"}},
      {"an appended group over lines", plant_text("&NMLSTRG /", "&NMLSTRG\n EMAX=1000\n /\n"),
       {"p.dat line 13: group NMLSTRG is given again (first on line 9): only the first is read, this one is skipped"}},
      {"a misspelled group beside the real one", plant_text("&NMLSTRG / &NMLSTORAGE EMAX=1000 /"),
       {"p.dat line 9: &NMLSTORAGE is no group of the plant file and is skipped (is it NMLSTRG?)"}},
      {"a marker of nothing like a group", plant_text("&NMLSTRG / &XYZ /"),
       {"p.dat line 9: &XYZ is no group of the plant file and is skipped (the groups: NMLGEN, NMLLOC, NMLCOEF, "
        "NMLCOLF, NMLRCVR, NMLPIPE, NMLTRBN, NMLSTRG, DISPATCH, PRNTOUT, PRSTIC)"}},
      {"assignments after the last group", plant_text("&NMLSTRG /", "EMAX = 1000\n"),
       {"p.dat line 13: text after the last of the eleven groups is skipped: \"EMAX = 1000\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Plant p = Plant::from_text(c.text, "p.dat");
    Plant q = p;
    q.set("NDAL", 1.0);
    const Result r = simulate(q, Weather::from_text(test::clear_weather(1), "w.dat"));
    ASSERT_EQ(r.status, Status::Completed) << r.message;
    EXPECT_EQ(r.warnings, c.warnings);
  }
}

TEST(Messages, TheDaysOfAWeatherYearTheRunLeavesUnread) {
  const Weather w = Weather::from_text(test::clear_weather(5), "w.dat");
  Plant p;
  p.set("NDAL", 3.0);
  const Result r = simulate(p, w);
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  EXPECT_EQ(r.notes, std::vector<std::string>{
                         "the run covers days 1 to 3 of the 5 days of the weather file w.dat (NDAL = 3): the last 2 "
                         "days are not used"});
  p.set("NDAL", 5.0);
  EXPECT_TRUE(simulate(p, w).notes.empty());
  p.set("NDAL", 4.0);
  EXPECT_TRUE(simulate(p, w).notes.at(0).ends_with("(NDAL = 4): the last 1 day is not used"));
}

}  // namespace
}  // namespace albedra
