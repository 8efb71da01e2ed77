// Plants that cannot work as meant: the warnings on their values, in every output of a run
// but the printed report and the console, and a warning of every step counted, not repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::synthetic_year;
using Vars = std::vector<std::string>;

// The variables of each warning on the plant, in order.
std::vector<Vars> warned(const Plant& p) {
  std::vector<Vars> out;
  for (const PlantWarning& w : plant_warnings(p)) out.push_back(w.variables);
  return out;
}

TEST(PlantWarnings, NameTheVariablesOfAPlantThatCannotWorkAsMeant) {
  EXPECT_TRUE(plant_warnings(Plant()).empty());
  struct Case {
    std::vector<std::pair<const char*, double>> set;
    std::vector<Vars> expect;
    const char* says = "";  // part of the first warning's text
  };
  const Case cases[] = {
      // no storage: the one warning that explains the rest
      {.set = {{"EMAX", 0}}, .expect = {{"EMAX", "ESMIN1", "ESMIN2"}}, .says = "EMAX = 0 MWh(t) is not above"},
      {.set = {{"EMAX", 25}}, .expect = {{"EMAX", "ESMIN1", "ESMIN2"}}},
      {.set = {{"EMAX", 40}, {"ESMIN2", 40}, {"ESMAX2", 40}}, .expect = {{"EMAX", "ESMIN1", "ESMIN2"}}},
      {.set = {{"EMIN", 330}}, .expect = {{"EMIN", "EMAX"}}, .says = "EMIN = 330 MWh(t) is not below EMAX = 330"},
      {.set = {{"ES", 331}}, .expect = {{"ES", "EMAX"}}, .says = "initial ES = 331 MWh(t) is above EMAX = 330"},
      {.set = {{"ES", 330}}, .expect = {}},
      // one start at full receiver output: 25 + 365 (0.25 + 0.2) = 189.25 MWh(t)
      {.set = {{"EMAX", 189}, {"ESMAX2", 189}}, .expect = {{"EMAX", "ESMIN1", "RS", "TSTDR", "SDH"}},
       .says = "ESMIN1 + RS*(TSTDR + SDH) = 189.25 MWh(t)"},
      {.set = {{"EMAX", 189.25}, {"ESMAX2", 189.25}}, .expect = {}},
      {.set = {{"ESMAX1", 330}}, .expect = {{"ESMAX1", "EMAX"}}},
      {.set = {{"ESMAX1", 329.5}}, .expect = {}},
      {.set = {{"ESMAX2", 330.5}}, .expect = {{"ESMAX2", "EMAX"}}},
      // the smallest load is 0.25 x 265 = 66.25 MW(t); the stronger warning alone
      {.set = {{"PFSMAX", 66}}, .expect = {{"PFSMAX", "TMFS", "TPFSL"}}, .says = "TMFS*TPFSL = 66.25 MW(t)"},
      {.set = {{"PFSMAX", 66.25}}, .expect = {{"PFSMAX", "TPFSL"}}},
      {.set = {{"PFSMAX", 264}}, .expect = {{"PFSMAX", "TPFSL"}}},
      {.set = {{"PFSMAX", 265}}, .expect = {}},
      // a turbine twice the size with the extraction train left as it is
      {.set = {{"TPFSL", 530}, {"RS", 730}, {"PTSMAX", 750}, {"EMAX", 660}, {"ESMAX2", 660}},
       .expect = {{"PFSMAX", "TPFSL"}}},
      // minimum flow 0.1 x 365 = 36.5 MW(t)
      {.set = {{"PTSMAX", 36}}, .expect = {{"PTSMAX", "RMF", "RS"}}, .says = "RMF*RS = 36.5 MW(t)"},
      {.set = {{"PTSMAX", 36.5}}, .expect = {}},
      {.set = {{"RS", 264}}, .expect = {{"RS", "TPFSL"}}, .says = "(a solar multiple of 1)"},
      {.set = {{"RS", 200}}, .expect = {{"RS", "TPFSL"}}, .says = "(a solar multiple of 0.75)"},
      {.set = {{"RS", 265}}, .expect = {}},
      // several at once, each named
      {.set = {{"EMIN", 400}, {"PFSMAX", 10}, {"RS", 250}},
       .expect = {{"EMIN", "EMAX"}, {"PFSMAX", "TMFS", "TPFSL"}, {"RS", "TPFSL"}}},
  };
  for (const Case& c : cases) {
    Plant p;
    std::string what;
    for (const auto& [name, value] : c.set) {
      p.set(name, value);
      what += std::string(name) + "=" + shortest(static_cast<float>(value)) + " ";
    }
    SCOPED_TRACE(what);
    EXPECT_EQ(warned(p), c.expect);
    if (*c.says != '\0') {
      ASSERT_FALSE(plant_warnings(p).empty());
      EXPECT_NE(plant_warnings(p)[0].text.find(c.says), std::string::npos) << plant_warnings(p)[0].text;
    }
  }
}

TEST(PlantWarnings, GoEverywhereButThePrintedReportAndTheConsole) {
  Plant p;
  p.set("NDAL", 3.0);
  p.set("EMAX", 0.0);
  std::ostringstream prt, con;
  Options o;
  o.report = &prt;
  o.console = &con;
  o.keep_steps = true;
  const Result r = simulate(p, synthetic_year(), o);
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  const std::string text = plant_warnings(p).at(0).text;
  if (html_report_available()) {
    EXPECT_NE(html_report(r).find("is not above the turbine"), std::string::npos) << "the page shows it";
  }
  EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), text), r.warnings.end());
  ASSERT_FALSE(r.warning_kinds.empty());
  EXPECT_EQ(r.warning_kinds[0].text, text);
  EXPECT_EQ(r.warning_kinds[0].variables, (Vars{"EMAX", "ESMIN1", "ESMIN2"}));
  EXPECT_EQ(r.warning_kinds[0].count, 1u);
  const auto j = nlohmann::json::parse(summary_json(r));
  EXPECT_EQ(j["warnings"][0], text);
  EXPECT_EQ(j["warning_counts"][0]["variables"], nlohmann::json({"EMAX", "ESMIN1", "ESMIN2"}));
  // the legacy outputs are the plant's as ever: no word of it
  EXPECT_EQ(prt.str().find("MWh(t) is not above"), std::string::npos);
  EXPECT_EQ(con.str().find("MWh(t) is not above"), std::string::npos);
  EXPECT_EQ(con.str().find("ESMIN1 ="), std::string::npos);
}

TEST(PlantWarnings, AfterAYearStorageFarFromItsCapacityAndAFieldFarFromTheReceiversRating) {
  Plant big;
  big.set("EMAX", 1000.0);
  big.set("ESMAX2", 1000.0);
  const Result r = simulate(big, synthetic_year());
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  ASSERT_LT(r.annual.storage_peak_fraction, 0.9);
  ASSERT_FALSE(r.warning_kinds.empty());
  const WarningKind& k = r.warning_kinds.back();
  EXPECT_EQ(k.variables, (Vars{"EMAX", "FS", "RS"}));
  const std::string percent = std::to_string(static_cast<int>(std::lround(100 * r.annual.storage_peak_fraction)));
  EXPECT_NE(k.text.find("peaked at " + percent + " % of EMAX = 1000 MWh(t)"), std::string::npos) << k.text;
  // the default plant fills its storage; a shorter run is not judged
  const Result d = simulate(Plant(), synthetic_year());
  EXPECT_GE(d.annual.storage_peak_fraction, 0.9);
  EXPECT_TRUE(d.warning_kinds.empty()) << d.warnings.at(0);
  big.set("NDAL", 100.0);
  EXPECT_TRUE(simulate(big, synthetic_year()).warning_kinds.empty());

  // a field far from the receiver's rating at the year's best field efficiency
  struct Field {
    double FS;
    const char* says;
  };
  for (const Field& f : {Field{883500, "above 1.2, much of the best sun is defocused"},
                         Field{400000, "below 0.9, the receiver never runs near its rating"}}) {
    Plant p;
    p.set("FS", f.FS);
    const Result fr = simulate(p, synthetic_year());
    ASSERT_EQ(fr.status, Status::Completed) << fr.message;
    ASSERT_FALSE(fr.warning_kinds.empty()) << f.FS;
    EXPECT_EQ(fr.warning_kinds[0].variables, (Vars{"FS", "RS", "EPS"}));
    EXPECT_NE(fr.warning_kinds[0].text.find(f.says), std::string::npos) << fr.warning_kinds[0].text;
    EXPECT_NE(fr.warning_kinds[0].text.find("(589110 m2 for RS = 365)"), std::string::npos);
  }
}

// A warning of every step: the printed report and the console keep every line; the Result
// keeps three and one line of how many more, and counts them.
TEST(RepeatedWarnings, AreKeptThreeTimesAndCounted) {
  Plant p;
  p.set("NDAL", 4.0);
  p.set("PFSMAX", 10.0);
  std::ostringstream prt, con;
  Options o;
  o.report = &prt;
  o.console = &con;
  const Result r = simulate(p, synthetic_year(), o);
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  // every line of the report: " AFTER CALLING HANDLER THREE TIMES", day on the line after
  const auto lines = test::lines_of(prt.str());
  std::size_t in_report = 0;
  std::vector<std::string> days;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == " AFTER CALLING HANDLER THREE TIMES") {
      ++in_report;
      const std::string& l = lines[i + 1];
      std::string day = l.substr(l.find("ON DAY") + 6, 5);
      days.push_back(day.erase(0, day.find_first_not_of(' ')));
    }
  }
  ASSERT_GT(in_report, 3u);
  const std::string last_day = days.back();
  const std::string text = "ISURP = 3 *** WARNING *** AFTER CALLING HANDLER THREE TIMES UNSATISFIED CONDITION EXISTS";
  const auto kind = std::find_if(r.warning_kinds.begin(), r.warning_kinds.end(),
                                 [&](const WarningKind& k) { return k.text == text; });
  ASSERT_NE(kind, r.warning_kinds.end());
  EXPECT_EQ(kind->count, in_report);
  EXPECT_EQ(std::to_string(kind->last_day), last_day);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.warnings.at(1 + i), text + " ON DAY " + days[i]);
  const std::string more = std::to_string(in_report - 3) + " more: " + text + " (the last on day " + last_day + ")";
  EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), more), r.warnings.end());
  EXPECT_EQ(r.warnings.size(), 1u + 3u + 1u);  // the plant's own warning, three lines, how many more
  const auto j = nlohmann::json::parse(summary_json(r));
  bool counted = false;
  for (const auto& k : j["warning_counts"]) {
    if (k["warning"] == text) counted = k["count"] == in_report && std::to_string(k["first_day"].get<int>()) == days[0];
  }
  EXPECT_TRUE(counted) << j["warning_counts"];
}

}  // namespace
}  // namespace albedra
