// Design quantities: the tied variables each rule moves, explicit values that win, the
// warnings, and the text of --design.
#include <gtest/gtest.h>

#include <cmath>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

bool has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

// Design net power of the default plant by hand: GPDES = 0.4183 (FEPSS at full load) x 265
// = 110.8495; parasitics 589000 x 8e-7 + 1.1 - 1.68 + 6.58 + 0 = 6.4712 (solar), 1.15 + 2.41
// = 3.56 (turbine), 1.65 (balance of plant); TNETP = 110.8495 - 11.6812 = 99.1683 MW(e).
constexpr double DEFAULT_NET = 99.1683;

TEST(Design, DesignPointOfTheDefaultPlant) {
  const DesignPoint dp = design_point(Plant());
  EXPECT_NEAR(dp.gross_mwe, 110.8495, 1e-3);
  EXPECT_NEAR(dp.net_mwe, DEFAULT_NET, 1e-3);
}

TEST(Design, DoublingTheTurbineMovesEveryTiedVariable) {
  // With every parasitic that TNETP subtracts scaled with the turbine or the receiver, the
  // net power is proportional to TPFSL: twice the net power is twice 265 MW(t).
  Design d;
  d.turbine_mwe = 2 * DEFAULT_NET;
  const Plant p = Plant().design(d);
  struct Case {
    const char* name;
    double expect;
  };
  const double kE23 = std::pow(2.0, 2.0 / 3.0);
  const Case cases[] = {
      {"TPFSL", 530},      {"RS", 730},          {"EMAX", 660},       {"FS", 1178000},
      {"PFSMAX", 540},     {"PWARMD", 60},       {"PFSMIN", 0},       {"ESTDR", 0},
      {"ESMIN1", 50},      {"ESMAX1", 50},       {"ESMIN2", 50},      {"ESMAX2", 660},
      {"PTSMAX", 750},     {"PWARMC", 750},      {"PLXLR(1)", 54.8},  {"PLXLR(7)", 54.8},
      {"EREQD", 30},       {"PA(3)", 2.2},       {"PA(4)", -3.36},    {"PA(5)", 13.16},
      {"PA(7)", 4.82},     {"PA(8)", 2.3},       {"PA(9)", 1.38},     {"PA(13)", 3.3},
      {"PA(14)", 0.42},    {"PA(25)", 0.502},    {"PA(26)", 23},      {"PA(28)", 0.62},
      {"PA(29)", 0.57},    {"TNKLF", 0.1 * kE23},
      // unchanged: fractions, times, per-m2 loads, the piping loss fraction, the field table
      {"TMFS", 0.25},      {"REPSS(1)", 0.2907}, {"PSTFR", 0.5},      {"TSTUR", 1.25},
      {"PA(1)", 8e-7},     {"PA(2)", 2.4e-5},    {"PA(27)", 3},       {"PA(30)", 1.06},
      {"DLF", 0.14},       {"REFPC", 264},       {"RMF", 0.1},        {"EPS", 0.948},
      {"YXLP(1)", 0.0003473}, {"FR(7,1)", 0.678}, {"TSTDR", 0.25},    {"EMIN", 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(p.get(c.name), c.expect, 2e-5 * std::max(1.0, std::fabs(c.expect))) << c.name;
  }
  EXPECT_NEAR(design_point(p).net_mwe, 2 * DEFAULT_NET, 2e-3);
}

TEST(Design, SolarMultipleAndStorageHoursAtTheDefaultTurbine) {
  Design d;
  d.solar_multiple = 2.4;
  d.storage_hours = 10;
  std::vector<std::string> w;
  const Plant p = design(Plant(), d, &w);
  EXPECT_NEAR(p.get("TPFSL"), 265, 1e-4);
  EXPECT_NEAR(p.get("RS"), 636, 1e-3);
  EXPECT_NEAR(p.get("EMAX"), 2650, 1e-2);
  EXPECT_NEAR(p.get("FS"), 589000.0 * 636 / 365, 1);              // 1,614 m2 per MW(t) kept
  EXPECT_NEAR(p.get("PTSMAX"), 375.0 * 636 / 365, 1e-3);           // 653.4, above RS
  EXPECT_NEAR(p.get("PA(9)"), 1.38 * 2.4 / (365.0 / 265), 1e-5);   // 2.4046
  EXPECT_NEAR(p.get("TNKLF"), 0.1 * std::pow(2650.0 / 330, 2.0 / 3.0), 1e-6);  // 0.4010
  EXPECT_NEAR(p.get("ESMAX2"), 2650, 1e-2);
  EXPECT_NEAR(p.get("PFSMAX"), 270, 1e-4);  // the turbine did not move
  EXPECT_NEAR(p.get("PA(7)"), 2.41, 1e-6);
  // 1.74 times the default field with the default table: extrapolated
  EXPECT_TRUE(has(w, "optical efficiency is extrapolated")) << w.size();
}

TEST(Design, FloorsAndCapsOfTheRules) {
  // trains smaller than the receiver and the turbine they serve: the rules lift them
  Plant small;
  small.set("PTSMAX", 300.0);
  small.set("PFSMAX", 200.0);
  Design d;
  d.solar_multiple = 2;
  const Plant p = small.design(d);
  EXPECT_NEAR(p.get("RS"), 530, 1e-3);
  EXPECT_NEAR(p.get("PTSMAX"), 530, 1e-3);  // 300 x 530/365 = 435.6 < RS: RS
  EXPECT_NEAR(p.get("PFSMAX"), 265, 1e-3);  // 200 x 1 < TPFSL: TPFSL

  // a very small storage: the go/no-go thresholds held at half of EMAX, with a warning
  Design tiny;
  tiny.storage_hours = 0.05;  // EMAX = 13.25 MWh(t)
  std::vector<std::string> w;
  const Plant q = design(Plant(), tiny, &w);
  EXPECT_NEAR(q.get("EMAX"), 13.25, 1e-4);
  EXPECT_NEAR(q.get("ESMIN1"), 6.625, 1e-4);
  EXPECT_NEAR(q.get("ESMAX1"), 6.625, 1e-4);
  EXPECT_TRUE(has(w, "ESMIN1, ESMAX1, ESMIN2 held at half")) << (w.empty() ? "" : w[0]);

  // the charging train's minimum and start-up energy with the receiver
  Plant trains;
  trains.set("PTSMIN", 10.0);
  trains.set("ESTCR", 4.0);
  const Plant t = trains.design(d);  // RS 365 -> 530
  EXPECT_NEAR(t.get("PTSMIN"), 10.0 * 530 / 365, 1e-4);
  EXPECT_NEAR(t.get("ESTCR"), 4.0 * 530 / 365, 1e-5);

  // loss model 2: the polynomial's constant term carries the surface rule, TNKLF stays
  Plant ls2;
  ls2.set("LS", 2.0);
  ls2.set("A(1)", 0.5);
  Design twice;
  twice.storage_hours = 330.0 * 8 / 265;  // 8 times the capacity: surface 4 times
  const Plant r = ls2.design(twice);
  EXPECT_NEAR(r.get("A(1)"), 2.0, 1e-5);
  EXPECT_NEAR(r.get("TNKLF"), 0.1, 1e-7);
}

TEST(Design, AppliedTwiceOrAtThePlantsOwnValuesChangesNothing) {
  Design own;
  own.solar_multiple = 365.0 / 265;
  own.storage_hours = 330.0 / 265;
  own.turbine_mwe = DEFAULT_NET;
  const Plant p = Plant().design(own);
  for (const char* n : {"TPFSL", "RS", "EMAX", "FS", "PFSMAX", "PTSMAX", "PA(9)", "TNKLF", "PLXLR(3)"}) {
    EXPECT_NEAR(p.get(n), Plant().get(n), 2e-4 * std::fabs(Plant().get(n))) << n;
  }
  Design d;
  d.solar_multiple = 2.2;
  d.storage_hours = 8;
  d.turbine_mwe = 150;
  const Plant once = Plant().design(d);
  const Plant again = once.design(d);
  for (const char* n : {"TPFSL", "RS", "EMAX", "FS", "PFSMAX", "PTSMAX", "PA(9)", "TNKLF", "ESMIN1", "PA(13)"}) {
    EXPECT_NEAR(again.get(n), once.get(n), 1e-5 * std::max(1.0, std::fabs(once.get(n)))) << n;
  }
}

TEST(Design, ExplicitValuesWinWithAWarning) {
  Design d;
  d.storage_hours = 10;
  d.turbine_mwe = 2 * DEFAULT_NET;
  std::vector<std::string> w;
  const Plant p = design_with(Plant(), d, {{"EMAX", "1000"}, {"PFSMAX", "600"}, {"TBHWS", "10"}}, &w);
  EXPECT_EQ(p.get("EMAX"), 1000);
  EXPECT_EQ(p.get("PFSMAX"), 600);
  EXPECT_TRUE(has(w, "EMAX = 1000 set explicitly contradicts storage_hours = 10")) << w.size();
  EXPECT_TRUE(has(w, "PFSMAX = 600 set explicitly replaces the design rule's 540"));
  EXPECT_FALSE(has(w, "TBHWS"));  // no rule moves it: nothing to contradict
  // an explicit value equal to the rule's is no contradiction
  std::vector<std::string> quiet;
  design_with(Plant(), d, {{"EMAX", "5300"}}, &quiet);
  EXPECT_FALSE(has(quiet, "EMAX"));
}

TEST(Design, FieldTableExtrapolationWarning) {
  struct Case {
    double FS;
    bool custom_table;
    bool warned;
  };
  const Case cases[] = {
      {.FS = 589000, .custom_table = false, .warned = false},
      {.FS = 294500, .custom_table = false, .warned = false},  // exactly half
      {.FS = 250000, .custom_table = false, .warned = true},
      {.FS = 900000, .custom_table = false, .warned = true},
      {.FS = 900000, .custom_table = true, .warned = false},   // the table describes this field
  };
  for (const Case& c : cases) {
    Plant p;
    p.set("FS", c.FS);
    if (c.custom_table) p.set("FR(7,1)", 0.65);
    EXPECT_EQ(!design_warnings(p).empty(), c.warned) << c.FS;
  }
}

TEST(Design, ParsesTheDesignTextAndRefusesBadOnes) {
  const Design d = parse_design("solar_multiple=2.4, storage_hours = 10,turbine_mwe=100");
  EXPECT_EQ(d.solar_multiple, 2.4);
  EXPECT_EQ(d.storage_hours, 10);
  EXPECT_EQ(d.turbine_mwe, 100);
  EXPECT_FALSE(d.field_m2_per_mwt);
  EXPECT_EQ(parse_design(design_text(d)), d);
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"solar_multiple=abc", "solar_multiple = 'abc' is not a number"},
      {"tower=3", "'tower' is no design quantity"},
      {"solar_multiple=20", "solar_multiple = 20 is outside 0.1..10"},
      {"storage_hours=-1", "storage_hours = -1 is outside 0..100 h"},
      {"storage_hours", "'storage_hours': expected NAME=VALUE"},
      {"storage_hours=1,storage_hours=2", "storage_hours is given twice"},
      {"", "no design quantity"},
  };
  for (const Case& c : cases) {
    const std::string e = error_of([&] { parse_design(c.text); });
    EXPECT_NE(e.find(c.expect), std::string::npos) << c.text << ": " << e;
    EXPECT_EQ(e.rfind("--design: ", 0), 0u) << e;
  }
}

}  // namespace
}  // namespace albedra::test
