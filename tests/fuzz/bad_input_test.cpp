// Every class of bad input ends a whole run cleanly: one message naming the file (and the
// line where there is one) and what is wrong, a non-zero exit status, no completion
// message, and a report that says it stopped; a component that cannot use a curve or a
// table writes its error records and stops the run with status 1, never a NaN report.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/test_support.h"

namespace albedra {
namespace {

namespace fs = std::filesystem;
using test::clear_weather;
using test::read_file;
using test::scratch_dir;
using test::write_file;

const char* const kGroups[] = {"NMLGEN",  "NMLLOC",  "NMLCOEF",  "NMLCOLF", "NMLRCVR", "NMLPIPE",
                               "NMLTRBN", "NMLSTRG", "DISPATCH", "PRNTOUT", "PRSTIC"};

// A plant file of one-line groups: the title on line 1, NMLGEN on line 2 ... PRSTIC on
// line 12.  A one-day run unless PRNTOUT is given; a group given as "-" is left out.
std::string plant(std::map<std::string, std::string> body = {}) {
  if (!body.count("PRNTOUT")) body["PRNTOUT"] = "NDAL = 1";
  std::string t = "BAD INPUT TEST PLANT\n";
  for (const char* g : kGroups) {
    auto it = body.find(g);
    if (it != body.end() && it->second == "-") continue;
    t += std::string("&") + g + " " + (it == body.end() ? "" : it->second) + " /\n";
  }
  return t;
}

const std::string kDay = clear_weather(1, 1.0);  // header and 24 hourly records

// The weather of one day with record r (1..24, line r + 1) replaced.
std::string day_with(int r, const std::string& record) {
  std::istringstream in(kDay);
  std::string out, line;
  for (int n = 0; std::getline(in, line); ++n) out += (n == r ? record : line) + "\n";
  return out;
}

constexpr const char* ABSENT = "\x01" "absent";
constexpr const char* DIRECTORY = "\x01" "a directory";  // a directory in the file's place
constexpr const char* COMPLETED = ">>>ALBEDRA Stop at Line 900: Run successfully completed<<<";

struct Case {
  const char* name;
  std::string plant_text;    // ABSENT: no plant file; DIRECTORY: not a file
  std::string weather_text;  // the same for the weather file
  int status;
  std::vector<std::string> expect;  // fragments of the error text (status 2) or of the
                                    // report (status 1), in this order
};

std::string last_line(const std::string& s) {
  if (s.empty()) return {};
  std::size_t e = s.size() - (s.back() == '\n' ? 1 : 0);
  std::size_t b = s.rfind('\n', e == 0 ? 0 : e - 1);
  return s.substr(b == std::string::npos ? 0 : b + 1, e - (b == std::string::npos ? 0 : b + 1));
}

std::vector<Case> cases() {
  const std::string D1 = "DELT = 1";
  return {
      // the files
      {"no_plant_file", ABSENT, kDay, 2, {"cannot open the plant input file ALBNML.DAT"}},
      {"no_weather_file", plant(), ABSENT, 2, {"cannot open the weather file ALBWEA77.dat"}},
      {"unreadable_plant_file", DIRECTORY, kDay, 2, {"cannot open the plant input file ALBNML.DAT"}},
      {"unreadable_weather_file", plant(), DIRECTORY, 2,
       {"cannot open the weather file ALBWEA77.dat"}},
      {"empty_plant_file", "", kDay, 2, {"ALBNML.DAT: the file is empty"}},
      // the group reader
      {"missing_group", plant({{"PRSTIC", "-"}}), kDay, 2,
       {"ALBNML.DAT line 11: group PRSTIC: group missing"}},
      {"unknown_name", plant({{"NMLSTRG", "ESS = 1"}}), kDay, 2,
       {"ALBNML.DAT line 9: group NMLSTRG: variable ESS: unknown variable"}},
      {"bad_subscript", plant({{"NMLCOEF", "FR(8,1) = 1"}}), kDay, 2,
       {"ALBNML.DAT line 4: group NMLCOEF: variable FR: bad subscript: (8,1) outside the bounds 1..7"}},
      {"too_many_values", plant({{"NMLCOLF", "WSX = 9*1"}}), kDay, 2,
       {"ALBNML.DAT line 5: group NMLCOLF: variable WSX: too many values (8 elements)"}},
      {"unreadable_value", plant({{"NMLGEN", "DELT = 0.2.5"}}), kDay, 2,
       {"ALBNML.DAT line 2: group NMLGEN: variable DELT: input conversion error: '0.2.5'"}},
      {"unterminated_group", plant({{"PRSTIC", "-"}}) + "&PRSTIC PA(1) = 1,\n", kDay, 2,
       {"ALBNML.DAT line 12: group PRSTIC: variable PA: end of file inside the group"}},
      // values a group cannot use: the line is that of the assignment
      {"count_outside_array",
       "T\n&NMLGEN DELT = 1 /\n&NMLLOC /\n&NMLCOEF ELR = 0, 5, 15, 25, 45, 65, 89.5,\n NX = 8 /\n"
       "&NMLCOLF /\n&NMLRCVR /\n&NMLPIPE /\n&NMLTRBN /\n&NMLSTRG /\n&DISPATCH /\n&PRNTOUT /\n"
       "&PRSTIC /\n",
       kDay, 2, {"ALBNML.DAT line 5: group NMLCOEF: variable NX: NX = 8 is outside 1..7"}},
      {"day_outside_year", plant({{"NMLGEN", "IFOUT(2) = 367"}}), kDay, 2,
       {"ALBNML.DAT line 2: group NMLGEN: variable IFOUT: IFOUT(2) = 367 is not a day number"}},
      {"ndal_outside_year", plant({{"PRNTOUT", "NDAL = 400"}}), kDay, 2,
       {"ALBNML.DAT line 11: group PRNTOUT: variable NDAL: NDAL = 400 is not a day number"}},
      {"zero_delt", plant({{"NMLGEN", "DELT = 0"}}), kDay, 2,
       {"ALBNML.DAT line 2: group NMLGEN: variable DELT: DELT = 0 h is not a usable step"}},
      {"negative_delt", plant({{"NMLGEN", "DELT = -1"}}), kDay, 2,
       {"ALBNML.DAT line 2: group NMLGEN: variable DELT: DELT = -1 h is not a usable step"}},
      {"too_small_delt", plant({{"NMLGEN", "DELT = 0.1"}}), kDay, 2,
       {"ALBNML.DAT line 2: group NMLGEN: variable DELT: DELT = 0.1 h is not a usable step"}},
      {"delt_longer_than_the_day", plant({{"NMLGEN", "DELT = 100"}}), kDay, 2,
       {"ALBNML.DAT line 2: group NMLGEN: variable DELT: DELT = 100 h is longer than the day"}},
      {"idisp_2", plant({{"NMLGEN", D1}, {"DISPATCH", "IDISP = 2"}}), kDay, 2,
       {"ALBNML.DAT line 10: group DISPATCH: variable IDISP: IDISP = 2 is outside 0..1"}},
      // values that describe no plant: the value and the accepted range are named
      {"reflectivity_as_percent", plant({{"NMLGEN", D1}, {"NMLCOLF", "RFLCTY = 100"}}), kDay, 2,
       {"ALBNML.DAT line 5: group NMLCOLF: variable RFLCTY: RFLCTY = 100 is outside 0..1",
        "mirror reflectivity factor", "[fraction]; accepted: 0..1)"}},
      {"negative_absorptance", plant({{"NMLGEN", D1}, {"NMLRCVR", "EPS = -1"}}), kDay, 2,
       {"ALBNML.DAT line 6: group NMLRCVR: variable EPS: EPS = -1 is outside 0..1"}},
      {"negative_mirror_area", plant({{"NMLGEN", D1}, {"NMLCOLF", "FS = -5"}}), kDay, 2,
       {"variable FS: FS = -5 is below 0 (total mirror area of the field [m2]; accepted: at least 0)"}},
      {"latitude_beyond_the_pole", plant({{"NMLGEN", D1}, {"NMLLOC", "ALAT = 91"}}), kDay, 2,
       {"ALBNML.DAT line 3: group NMLLOC: variable ALAT: ALAT = 91 is outside -90..90"}},
      {"zone_beyond_15_hours", plant({{"NMLGEN", D1}, {"NMLLOC", "ZONE = 16"}}), kDay, 2,
       {"variable ZONE: ZONE = 16 is outside -15..15"}},
      {"field_table_entry", plant({{"NMLGEN", D1}, {"NMLCOEF", "FR(3,4) = 1.5"}}), kDay, 2,
       {"variable FR: FR(3,4) = 1.5 is outside 0..1"}},
      {"array_element_negative", plant({{"NMLGEN", D1}, {"PRSTIC", "RCVPAT(16) = -1"}}), kDay, 2,
       {"ALBNML.DAT line 12: group PRSTIC: variable RCVPAT: RCVPAT(16) = -1 is below 0"}},
      {"step_longer_than_a_day", plant({{"NMLGEN", "DELT = 30"}}), kDay, 2,
       {"variable DELT: DELT = 30 is outside 0.125..24"}},
      {"huge_coefficient_is_finite_but_stops", plant({{"NMLGEN", D1}, {"PRSTIC", "PA(1) = 3E38"}}),
       kDay, 1, {" NON-FINITE SPPAR ON DAY   1 AT HOUR"}},
      // the weather file
      {"weather_bad_header", plant({{"NMLGEN", D1}}), "YEAR 1977\n" + kDay.substr(kDay.find('\n') + 1),
       2, {"ALBWEA77.dat line 1: columns 1-4 \"YEAR\" hold no year"}},
      {"weather_empty", plant({{"NMLGEN", D1}}), "", 2,
       {"ALBWEA77.dat line 1: the weather file has no header line"}},
      {"weather_not_a_number", plant({{"NMLGEN", D1}}), day_with(4, "0 270 abc 40 28 80"), 2,
       {"ALBWEA77.dat line 5: \"abc\" is not a number (value 3 of 6)"}},
      {"weather_empty_field", plant({{"NMLGEN", D1}}), day_with(7, "0,270,,40,28,80"), 2,
       {"ALBWEA77.dat line 8: an empty field"}},
      {"weather_too_few_numbers", plant({{"NMLGEN", D1}}), day_with(24, "0 270 3 40 28"), 2,
       {"ALBWEA77.dat: the weather file ends at line 25, during day 1 (record 24 of 24, after 5 "
        "of its six numbers)"}},
      {"weather_ends_before_ndal", plant({{"NMLGEN", D1}, {"PRNTOUT", "NDAL = 2"}}), kDay, 2,
       {"ALBWEA77.dat: the weather file ends at line 25, during day 2 (record 1 of 24)",
        "NDAL of group PRNTOUT", "the file holds 1 full day; set NDAL = 1"}},
      // component errors
      {"piping_curve_repeated_temperature", plant({{"NMLGEN", D1}, {"NMLPIPE", "TXLP(2) = -22"}}),
       kDay, 1, {" SPLIFT ERROR  3"}},
      {"epgs_table_nrepss_3", plant({{"NMLGEN", D1}, {"NMLTRBN", "NREPSS = 3"}}), kDay, 1,
       {" ERROR", "IN EPSS"}},
      {"wind_curve_decreasing",
       plant({{"NMLGEN", D1}, {"NMLCOLF", "WSX = 13.4, 12, 10, 8, 6, 4, 2, 0, WSEF(8) = 0.9"}}),
       kDay, 1, {" ERROR 3 IN SPLIFT.  WS ="}},
      {"receiver_loss_curve_repeated_wind",
       plant({{"NMLGEN", D1}, {"NMLRCVR", "WXLR(3) = 2, PLXLR(7) = 30"}}), kDay, 1,
       {" SPLIFT ERROR  3"}},
      {"field_table_too_small", plant({{"NMLGEN", D1}, {"NMLCOEF", "NX = 3"}}), kDay, 1,
       {" ERROR IN SPLINE FIT", " IER ="}},
  };
}

TEST(BadInput, EveryClassEndsTheRunWithOneClearMessage) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir(std::string("bad_input_") + c.name);
    for (const auto& [name, text] : {std::pair{"ALBNML.DAT", c.plant_text},
                                     std::pair{"ALBWEA77.dat", c.weather_text}}) {
      if (text == DIRECTORY) {
        fs::create_directory(dir / name);
      } else if (text != ABSENT) {
        write_file(dir / name, text);
      }
    }
    const bool no_input = c.plant_text == ABSENT || c.weather_text == ABSENT ||
                          c.plant_text == DIRECTORY || c.weather_text == DIRECTORY;
    std::ostringstream con, err;
    const int status = ALBEDRA(dir, con, err);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(con.str().find(COMPLETED), std::string::npos) << con.str();
    const std::string report = fs::exists(dir / "ALBOUT.PRT") ? read_file(dir / "ALBOUT.PRT") : "";
    EXPECT_EQ(report.find("NaN"), std::string::npos);
    if (c.status == 2) {
      // one message line, naming the file (the first fragment holds file and line)
      const std::string e = err.str();
      EXPECT_EQ(e.find('\n'), e.size() - 1) << e;
      EXPECT_EQ(e.rfind("albedra: ", 0), 0u) << e;
      std::size_t at = 0;
      for (const std::string& x : c.expect) {
        at = e.find(x, at);
        EXPECT_NE(at, std::string::npos) << "missing: " << x << "\nin: " << e;
        if (at == std::string::npos) break;
      }
      // an input error leaves no output file behind, not even a partial one
      (void)no_input;
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string n = entry.path().filename().string();
        if (n != "ALBNML.DAT" && n != "ALBWEA77.dat") left.push_back(n);
      }
      EXPECT_TRUE(left.empty()) << left.front();
    } else {
      EXPECT_EQ(err.str(), "");
      EXPECT_EQ(last_line(con.str()), "!!! Run terminated by error !!!");
      std::size_t at = 0;
      for (const std::string& x : c.expect) {
        at = report.find(x, at);
        EXPECT_NE(at, std::string::npos) << "missing: " << x << "\nin: " << report;
        if (at == std::string::npos) break;
      }
      EXPECT_EQ(report.find("ANNUAL"), std::string::npos);
    }
  }
}

TEST(BadInput, AnInputErrorInTheGroupsComesBeforeTheEcho) {
  // an error in the last group read: the groups before it are read, nothing is written
  const fs::path dir = scratch_dir("bad_input_before_echo");
  write_file(dir / "ALBNML.DAT", plant({{"PRSTIC", "PAHR(16) = 1"}}));
  write_file(dir / "ALBWEA77.dat", kDay);
  std::ostringstream con, err;
  EXPECT_EQ(ALBEDRA(dir, con, err), 2);
  EXPECT_EQ(err.str(),
            "albedra: ALBNML.DAT line 12: group PRSTIC: variable PAHR: bad subscript: (16) "
            "outside the bounds 1..15\n");
  EXPECT_FALSE(fs::exists(dir / "ALBOUT.PRT"));
  EXPECT_EQ(con.str(), "");
}

}  // namespace
}  // namespace albedra
