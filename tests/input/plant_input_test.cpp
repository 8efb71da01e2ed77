// INPUT1: the eleven groups, defaults, echo, conversions, warnings, notes and checks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "input/plant_input.h"
#include "albedra/errors.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

const char* const kGroups[] = {"NMLGEN",  "NMLLOC",  "NMLCOEF",  "NMLCOLF", "NMLRCVR", "NMLPIPE",
                               "NMLTRBN", "NMLSTRG", "DISPATCH", "PRNTOUT", "PRSTIC"};

// A plant file: the title line and the eleven groups, with the given assignments.
std::string plant(const std::map<std::string, std::string>& body = {}) {
  std::string t = "RUN TITLE\n";
  for (const char* g : kGroups) {
    auto it = body.find(g);
    t += std::string("&") + g + " " + (it == body.end() ? "" : it->second) + " /\n";
  }
  return t;
}

// Index of the first 4-byte word in which two input records differ, or -1.
int first_difference(const Inputs& a, const Inputs& b) {
  static_assert(sizeof(Inputs) % 4 == 0);
  const char* pa = reinterpret_cast<const char*>(&a);
  const char* pb = reinterpret_cast<const char*>(&b);
  for (std::size_t w = 0; w < sizeof(Inputs) / 4; ++w) {
    if (std::memcmp(pa + 4 * w, pb + 4 * w, 4) != 0) return static_cast<int>(w);
  }
  return -1;
}

// Lines of a stream's text.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t e = s.find('\n', b);
    if (e == std::string::npos) e = s.size();
    out.push_back(s.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

// The echo block of one group in the report.
std::string echo_of(const std::string& report, const std::string& group) {
  const std::size_t b = report.find(" &" + group + "\n");
  if (b == std::string::npos) return {};
  const std::size_t e = report.find(" /\n", b);
  return report.substr(b, e + 3 - b);
}

const std::string kWindNote =
    "  SPLINE FIT NOT USED TO ESTIMATE FIELD EFFICIENCY AS A FUNCTION OF WINDSPEED -\n"
    "   CONSTANT EFFICIENCY OF   1.000000     ASSUMED.\n";
const std::string kLossNote =
    "  SPLINE FIT NOT USED TO ESTIMATE THERMAL RECEIVER LOSSES -\n"
    "   CONSTANT LOSS OF   27.40000    MW(T) ASSUMED\n";
const std::string kSunFollowing = "  GONOGO DISPATCH SELECTED WITH TRUE SUNFOLLOWING DISPATCH\n";

TEST(Input1, EmptyGroupsKeepEveryDefault) {
  Fixture f;
  INPUT1(f.S, f.io, plant(), "ALBNML.DAT");

  Inputs expected{};
  expected.IWEEK = 1;  // Tuesday on day 1: Monday the day before
  EXPECT_EQ(first_difference(f.S.inp, expected), -1);
  EXPECT_EQ(f.S.stg.ES, 0.0f);

  const std::string rep = f.prt.str();
  std::vector<std::string> names;
  for (const std::string& l : lines(rep)) {
    if (l.rfind(" &", 0) == 0) names.push_back(l.substr(2));
  }
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kGroups), std::end(kGroups)));
  EXPECT_EQ(rep.rfind(" &NMLGEN\n", 0), 0u) << "the echo comes first";
  const std::string tail = " /\n" + kWindNote + kLossNote + kSunFollowing + "1\n";
  ASSERT_GE(rep.size(), tail.size());
  EXPECT_EQ(rep.substr(rep.size() - tail.size()), tail);
  EXPECT_EQ(f.con.str(), "");
}

TEST(Input1, EchoOfOneGroup) {
  Fixture f;
  INPUT1(f.S, f.io, plant({{"NMLGEN", "IFOUT(2) = 45, DELT = 0.5"}}), "ALBNML.DAT");
  EXPECT_EQ(echo_of(f.prt.str(), "NMLGEN"),
            " &NMLGEN\n"
            " IFOUT =            0,          45,        48*0,\n"
            " ISOUT =         50*0,\n"
            " DELT =   0.5000000    ,\n"
            " /\n");
}

TEST(Input1, EchoReadsBackAsTheSameInputs) {
  Fixture f;
  INPUT1(f.S, f.io,
         plant({{"NMLCOEF", "FR(3,2) = 0.5"}, {"NMLSTRG", "ES = 12.5, A = 1E-3, 2, -3.25"},
                {"PRSTIC", "RCVPAE(16) = 7"}}),
         "ALBNML.DAT");
  const std::string rep = f.prt.str();
  const std::size_t b = rep.find(" &NMLGEN");
  const std::size_t e = rep.find(" &PRSTIC");
  const std::string echo = rep.substr(b, rep.find(" /\n", e) + 3 - b);

  Fixture g;
  INPUT1(g.S, g.io, "TITLE\n" + echo, "ECHO");
  // the echo shows IWEEK as read, so both runs convert the same value
  EXPECT_EQ(first_difference(g.S.inp, f.S.inp), -1);
  EXPECT_EQ(g.S.stg.ES, 12.5f);
  EXPECT_EQ(g.S.inp.FR[10], 0.5f);
}

TEST(Input1, GroupOrderInTheFileDoesNotMatter) {
  const std::map<std::string, std::string> body = {
      {"NMLGEN", "DELT = 1"}, {"NMLCOLF", "WSX = 0, 2, 4"}, {"DISPATCH", "IWEEK = 5, NVAC = 3"},
      {"PRSTIC", "PA(30) = 2.5"}};
  Fixture inorder;
  INPUT1(inorder.S, inorder.io, plant(body), "ALBNML.DAT");

  std::string reversed = "RUN TITLE\n";
  for (int i = 10; i >= 0; --i) {
    auto it = body.find(kGroups[i]);
    reversed += std::string("text between groups\n  $") + kGroups[i] + " " +
                (it == body.end() ? "" : it->second) + " $END\n";
  }
  Fixture rev;
  INPUT1(rev.S, rev.io, reversed, "ALBNML.DAT");
  EXPECT_EQ(first_difference(rev.S.inp, inorder.S.inp), -1);
  EXPECT_EQ(rev.S.inp.DELT, 1.0f);
  EXPECT_EQ(rev.S.inp.WSX[3], 4.0f);
  EXPECT_EQ(rev.S.inp.WSX[4], 6.0f);
  EXPECT_EQ(rev.S.inp.PA[30], 2.5f);
}

TEST(Input1, NdafNdalZeroAreEchoedConverted) {
  Fixture f;
  INPUT1(f.S, f.io, plant({{"PRNTOUT", "MFLAG = 2, NDAF = 0, NDAL = 0"}}), "ALBNML.DAT");
  EXPECT_EQ(f.S.inp.NDAF, 1);
  EXPECT_EQ(f.S.inp.NDAL, 366);
  EXPECT_EQ(echo_of(f.prt.str(), "PRNTOUT"),
            " &PRNTOUT\n"
            " MFLAG =            2,\n"
            " NDAF =            1,\n"
            " NDAL =          366,\n"
            " /\n");
}

TEST(Input1, IweekIsTheWeekdayOfTheDayBefore) {
  struct Case {
    int32_t read, stored;
  };
  for (Case c : {Case{1, 7}, Case{2, 1}, Case{7, 6}}) {
    SCOPED_TRACE(c.read);
    Fixture f;
    INPUT1(f.S, f.io, plant({{"DISPATCH", "IWEEK = " + std::to_string(c.read)}}), "ALBNML.DAT");
    EXPECT_EQ(f.S.inp.IWEEK, c.stored);
    const std::string echo = echo_of(f.prt.str(), "DISPATCH");
    EXPECT_NE(echo.find("\n IWEEK =            " + std::to_string(c.read) + ",\n"),
              std::string::npos)
        << echo;
  }
}

TEST(Input1, IfillWarningBeforeTheEcho) {
  Fixture f;
  INPUT1(f.S, f.io, plant({{"NMLRCVR", "IFILL = 1"}}), "ALBNML.DAT");
  const std::string w =
      " WARNING, THE MEANING OF IFILL=1 AND PMPAR \n"
      "  HAS BEEN CHANGED.  CALL TASKELD \n";
  EXPECT_EQ(f.prt.str().rfind(w + " &NMLGEN\n", 0), 0u);
  EXPECT_EQ(f.con.str(), w);
  EXPECT_EQ(f.S.inp.IFILL, 1);
}

// Every group is read and checked before anything is written: an error in a later group
// leaves the report without the warning of an earlier one.
TEST(Input1, AnErrorInALaterGroupComesBeforeAnyWarning) {
  Fixture f;
  std::string text = plant({{"NMLRCVR", "IFILL = 1"}});
  text.replace(text.find("&NMLPIPE"), 8, "&NMLPIPX");
  try {
    INPUT1(f.S, f.io, text, "ALBNML.DAT");
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ALBNML.DAT line 7: group NMLPIPE missing: &NMLPIPX on this line is no group of the "
              "plant file; is it NMLPIPE?");
  }
  EXPECT_EQ(f.prt.str(), "");
  EXPECT_EQ(f.con.str(), "");
}

TEST(Input1, ValueMaximizingDispatch) {
  Fixture f;
  INPUT1(f.S, f.io, plant({{"NMLTRBN", "ESMAX2 = 20"}, {"DISPATCH", "IDISP = 1"}}), "ALBNML.DAT");
  const std::string w =
      " WARNING, NEW INPUT REQUIRED FOR IDISP=1 \n"
      "  CALL VORENTH\n";
  const std::string rep = f.prt.str();
  EXPECT_EQ(rep.rfind(w + " &NMLGEN\n", 0), 0u);
  const std::string tail = kWindNote + kLossNote + "  VALUE MAXIMIZING DISPATCH (MAXOUT) SELECTED\n1\n";
  EXPECT_EQ(rep.substr(rep.size() - tail.size()), tail);
  EXPECT_EQ(f.con.str(), w) << "no ESMAX/ESMIN check with this dispatch";
}

TEST(Input1, GoNoGoSelectionAndThresholdCheck) {
  struct Case {
    const char* trbn;
    const char* console;
    const char* selection;
  };
  const char* danger = " DANGER DANGER  ESMAX < ESMIN, CHECK NAMELIST NMLTRBN\n";
  const char* simple = "  GONOGO DISPATCH SELECTED WITH  SIMPLE VERSION OF VALUE MAXIMIZATION\n";
  const Case cases[] = {
      {"", "", kSunFollowing.c_str()},
      {"ESMAX2 = 20", danger, kSunFollowing.c_str()},
      {"ESMAX1 = 30", "", simple},
      {"ESMAX1 = 20", danger, simple},
      {"ESMIN2 = 330", "", kSunFollowing.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trbn);
    Fixture f;
    INPUT1(f.S, f.io, plant({{"NMLTRBN", c.trbn}}), "ALBNML.DAT");
    EXPECT_EQ(f.con.str(), c.console);
    const std::string tail = std::string(c.selection) + "1\n";
    const std::string rep = f.prt.str();
    EXPECT_EQ(rep.substr(rep.size() - tail.size()), tail);
  }
}

TEST(Input1, ConsistencyChecksOnTheConsole) {
  const std::string pwarmc = " DANGER DANGER - PWARMC .LT.   RECEIVER MIN FLOW, CHECK INPUT\n";
  const std::string ptsmin = " DANGER DANGER - PTSMIN .GT. PWARMC+THERMAL LOSSES, CHECK INPUT\n";
  const std::string pfsmin = " DANGER DANGER - PFSMIN TOO BIG TO START TRBN, CHECK INPUT\n";
  const std::string elim = "  DANGER DANGER - ELIM .LT.ELR(1),  CHECK INPUT NAMELIST: NMLCOEF\n";
  struct Case {
    std::map<std::string, std::string> body;
    std::string console;
  };
  const Case cases[] = {
      // receiver minimum flow 0.1 * 365 = 36.5 MW
      {{{"NMLSTRG", "PWARMC = 30"}}, pwarmc},
      {{{"NMLSTRG", "PWARMC = 40"}}, ""},
      // 1 MW allowed above PWARMC = 375
      {{{"NMLSTRG", "PTSMIN = 376.5"}}, ptsmin},
      {{{"NMLSTRG", "PTSMIN = 376"}}, ""},
      // smallest turbine load 0.25 * 265 = 66.25 MW
      {{{"NMLSTRG", "PFSMIN = 70"}}, pfsmin},
      {{{"NMLSTRG", "PFSMIN = 66.25"}}, ""},
      {{{"NMLCOEF", "ELR(1) = 1"}}, elim},
      {{{"NMLCOEF", "ELR(1) = 1"}, {"NMLCOLF", "ELIM = 1"}}, ""},
      // all at once, in their order, before the threshold check
      {{{"NMLCOEF", "ELR(1) = 2"},
        {"NMLSTRG", "PWARMC = 30, PTSMIN = 40, PFSMIN = 100"},
        {"NMLTRBN", "ESMAX2 = 0"}},
       pwarmc + ptsmin + pfsmin + elim + " DANGER DANGER  ESMAX < ESMIN, CHECK NAMELIST NMLTRBN\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    INPUT1(f.S, f.io, plant(c.body), "ALBNML.DAT");
    EXPECT_EQ(f.con.str(), c.console) << plant(c.body);
  }
}

TEST(Input1, FlatCurveNotes) {
  struct Case {
    std::map<std::string, std::string> body;
    bool wind, loss;
  };
  const Case cases[] = {
      {{{"NMLCOLF", "WSEF(8) = 0.9"}}, false, true},
      {{{"NMLRCVR", "PLXLR(7) = 30"}}, true, false},
      // only the first and the last point used are compared
      {{{"NMLCOLF", "NEFWS = 3, WSEF(3) = 0.5"}}, false, true},
      {{{"NMLCOLF", "NEFWS = 2, WSEF(8) = 0.9"}}, true, true},
      {{{"NMLRCVR", "NXLR = 4, PLXLR(2) = 20, PLXLR(3) = 20"}}, true, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    INPUT1(f.S, f.io, plant(c.body), "ALBNML.DAT");
    const std::string rep = f.prt.str();
    EXPECT_EQ(rep.find(kWindNote) != std::string::npos, c.wind) << plant(c.body);
    EXPECT_EQ(rep.find(kLossNote) != std::string::npos, c.loss) << plant(c.body);
    EXPECT_EQ(rep.find("SPLINE FIT NOT USED TO ESTIMATE FIELD") != std::string::npos, c.wind);
    EXPECT_EQ(rep.find("SPLINE FIT NOT USED TO ESTIMATE THERMAL") != std::string::npos, c.loss);
  }
}

TEST(Input1, NotesShowTheConstantValue) {
  Fixture f;
  INPUT1(f.S, f.io, plant({{"NMLCOLF", "WSEF = 8*0.95"}, {"NMLRCVR", "PLXLR = 7*12.5"}}),
         "ALBNML.DAT");
  EXPECT_NE(f.prt.str().find(" /\n"
                             "  SPLINE FIT NOT USED TO ESTIMATE FIELD EFFICIENCY AS A FUNCTION "
                             "OF WINDSPEED -\n"
                             "   CONSTANT EFFICIENCY OF  0.9500000     ASSUMED.\n"
                             "  SPLINE FIT NOT USED TO ESTIMATE THERMAL RECEIVER LOSSES -\n"
                             "   CONSTANT LOSS OF   12.50000    MW(T) ASSUMED\n"),
            std::string::npos)
      << f.prt.str();
}

TEST(Input1, RangeChecksStopBeforeTheEcho) {
  struct Case {
    const char* group;
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"NMLGEN", "IFOUT(3) = 367",
       "ALBNML.DAT line 2: group NMLGEN: variable IFOUT: IFOUT(3) = 367 is not a day number (at most 366)"},
      {"NMLGEN", "ISOUT(50) = 400",
       "ALBNML.DAT line 2: group NMLGEN: variable ISOUT: ISOUT(50) = 400 is not a day number (at most "
       "366)"},
      {"NMLGEN", "DELT = 0.1",
       "ALBNML.DAT line 2: group NMLGEN: variable DELT: DELT = 0.1 h is not a usable step (at least 0.125 "
       "h)"},
      {"NMLGEN", "DELT = 0",
       "ALBNML.DAT line 2: group NMLGEN: variable DELT: DELT = 0 h is not a usable step (at least 0.125 "
       "h)"},
      {"NMLGEN", "DELT = -0.25",
       "ALBNML.DAT line 2: group NMLGEN: variable DELT: DELT = -0.25 h is not a usable step (at least "
       "0.125 h)"},
      {"NMLCOEF", "NX = 8", "ALBNML.DAT line 4: group NMLCOEF: variable NX: NX = 8 is outside 1..7"},
      {"NMLCOEF", "NY = 0", "ALBNML.DAT line 4: group NMLCOEF: variable NY: NY = 0 is outside 1..7"},
      {"NMLCOLF", "NEFWS = 9",
       "ALBNML.DAT line 5: group NMLCOLF: variable NEFWS: NEFWS = 9 is outside 1..8"},
      {"NMLRCVR", "NXLR = 0", "ALBNML.DAT line 6: group NMLRCVR: variable NXLR: NXLR = 0 is outside 1..7"},
      {"NMLPIPE", "NXLP = 10",
       "ALBNML.DAT line 7: group NMLPIPE: variable NXLP: NXLP = 10 is outside 1..9"},
      {"NMLTRBN", "NREPSS = 7",
       "ALBNML.DAT line 8: group NMLTRBN: variable NREPSS: NREPSS = 7 is outside 1..6"},
      {"NMLTRBN", "NCEPSS = 5",
       "ALBNML.DAT line 8: group NMLTRBN: variable NCEPSS: NCEPSS = 5 is outside 1..4"},
      {"DISPATCH", "IDISP = 2",
       "ALBNML.DAT line 10: group DISPATCH: variable IDISP: IDISP = 2 is outside 0..1"},
      {"DISPATCH", "IDISP = -1",
       "ALBNML.DAT line 10: group DISPATCH: variable IDISP: IDISP = -1 is outside 0..1"},
      {"DISPATCH", "NVAC = 11",
       "ALBNML.DAT line 10: group DISPATCH: variable NVAC: NVAC = 11 is outside 0..10"},
      {"DISPATCH", "NVAC = -1",
       "ALBNML.DAT line 10: group DISPATCH: variable NVAC: NVAC = -1 is outside 0..10"},
      {"DISPATCH", "IVAC(10) = 367",
       "ALBNML.DAT line 10: group DISPATCH: variable IVAC: IVAC(10) = 367 is not a day number (at most "
       "366)"},
      {"PRNTOUT", "NDAL = 367",
       "ALBNML.DAT line 11: group PRNTOUT: variable NDAL: NDAL = 367 is not a day number (0 for 366, or "
       "1..366)"},
      {"PRNTOUT", "NDAL = -1",
       "ALBNML.DAT line 11: group PRNTOUT: variable NDAL: NDAL = -1 is not a day number (0 for 366, or "
       "1..366)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Fixture f;
    try {
      INPUT1(f.S, f.io, plant({{c.group, c.body}}), "ALBNML.DAT");
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(f.prt.str(), "");
    EXPECT_EQ(f.con.str(), "");
  }
}

TEST(Input1, ValuesAtTheEdgeOfTheRangesAreAccepted) {
  Fixture f;
  INPUT1(f.S, f.io,
         plant({{"NMLGEN", "DELT = 0.125, IFOUT(1) = -5, ISOUT(1) = 366"},
                {"NMLCOEF", "NX = 1, NY = 7"},
                {"NMLCOLF", "NEFWS = 1"},
                {"NMLRCVR", "NXLR = 7"},
                {"NMLPIPE", "NXLP = 1"},
                {"NMLTRBN", "NREPSS = 6, NCEPSS = 1"},
                {"NMLSTRG", "LS = 7"},
                {"DISPATCH", "NVAC = 0, IVAC(1) = 366, IDF1 = 9999"},
                {"PRNTOUT", "NDAF = 400, NDAL = 366"}}),
         "ALBNML.DAT");
  EXPECT_EQ(f.S.inp.DELT, 0.125f);
  EXPECT_EQ(f.S.inp.NX, 1);
  EXPECT_EQ(f.S.inp.LS, 7);
  EXPECT_EQ(f.S.inp.NDAF, 400);
}

TEST(Input1, ReaderErrorsNameTheFileLineGroupAndVariable) {
  struct Case {
    const char* group;
    const char* body;
    const char* message;
  };
  // group lines: NMLGEN on line 2 ... PRSTIC on line 12
  const Case cases[] = {
      {"NMLCOLF", "WSX = 9*1",
       "ALBNML.DAT line 5: group NMLCOLF: variable WSX: too many values (8 elements)"},
      {"NMLCOEF", "FR(8,1) = 1",
       "ALBNML.DAT line 4: group NMLCOEF: variable FR: bad subscript: (8,1) outside the bounds "
       "1..7"},
      {"NMLSTRG", "ESS = 1",
       "ALBNML.DAT line 9: group NMLSTRG: variable ESS: unknown variable: the group declares no "
       "such name (the nearest of group NMLSTRG: ES)"},
      {"PRSTIC", "PA(1) = x",
       "ALBNML.DAT line 12: group PRSTIC: variable PA: input conversion error: 'x' is not a real "
       "constant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Fixture f;
    try {
      INPUT1(f.S, f.io, plant({{c.group, c.body}}), "ALBNML.DAT");
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(f.prt.str(), "") << "the echo is not written";
  }
}

}  // namespace
}  // namespace albedra

namespace albedra {
namespace {

// A standard meridian more than 45 degrees from the longitude is warned of, on the report
// and the console, with both values; the run goes on with them.
TEST(Input1, TimeZoneFarFromTheLongitude) {
  struct Case {
    const char* loc;
    bool warned;
  };
  const Case cases[] = {
      {.loc = "ALAT = 34.9, ALONG = -116.8, ZONE = 8", .warned = true},  // east positive by mistake
      {.loc = "ALONG = 117.022, ZONE = 8", .warned = false},             // the default site
      {.loc = "ALONG = 165, ZONE = 8", .warned = false},                 // 45 degrees: not more
      {.loc = "ALONG = 166, ZONE = 8", .warned = true},
      {.loc = "ALONG = 355, ZONE = 0", .warned = false},                 // across 0/360
      {.loc = "ALONG = -178, ZONE = 12", .warned = false},               // across the date line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loc);
    Fixture f;
    INPUT1(f.S, f.io, plant({{"NMLLOC", c.loc}}), "ALBNML.DAT");
    const std::string con = f.con.str();
    const std::size_t at = con.find(" DANGER DANGER - ZONE = ");
    EXPECT_EQ(at != std::string::npos, c.warned) << con;
    EXPECT_EQ(f.prt.str().find(" DANGER DANGER - ZONE = ") != std::string::npos, c.warned);
    if (c.warned && at != std::string::npos) {
      EXPECT_NE(con.find("ALONG COUNTS WEST POSITIVE; ZONE IS THE HOURS TO ADD TO LOCAL STANDARD TIME", at),
                std::string::npos);
    }
  }
  Fixture f;
  INPUT1(f.S, f.io, plant({{"NMLLOC", "ALONG = -116.8, ZONE = 8"}}), "ALBNML.DAT");
  EXPECT_NE(f.con.str().find("ZONE = 8 PUTS THE STANDARD MERIDIAN AT 120 DEG WEST, 123.2 DEG FROM "
                             "ALONG = -116.8"),
            std::string::npos)
      << f.con.str();
}

}  // namespace
}  // namespace albedra
