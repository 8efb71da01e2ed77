// Costs, fixed charge rate, LCOE and revenue: each against a hand calculation or a published
// figure; the costs and price files and what they refuse.
#include <gtest/gtest.h>

#include <fstream>

#include <cmath>
#include <sstream>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

TEST(Economics, InstalledCostOfTheDefaultPlantByHand) {
  // FS 589,000 m2, RS 365 MW(t), EMAX 330 MWh(t), GPDES 0.4183 x 265 = 110.8495 MW(e)
  const CostBasis b = cost_basis(Plant());
  EXPECT_NEAR(b.gross_mwe, 110.8495, 1e-3);
  EXPECT_NEAR(b.net_mwe, 99.1683, 1e-3);
  const InstalledCost k = installed_cost(b, Costs::defaults());
  struct Case {
    const char* what;
    double got, expect;
  };
  const Case cases[] = {
      {"site: 16 x 589,000", k.site, 9'424'000},
      {"field: 127 x 589,000", k.field, 74'803'000},
      {"tower height: 163 m at the reference field", k.tower_height, 163},
      {"tower: 3.0e6 exp(0.0113 x 163) = 3.0e6 x 6.30851", k.tower, 18'925'539},
      {"receiver area: 365 / 0.6", k.receiver_area, 608.333},
      {"receiver: 103e6 (608.333/1571)^0.7 = 103e6 x 0.514726", k.receiver, 53'016'741},
      {"storage: 22 $/kWh x 330,000 kWh", k.storage, 7'260'000},
      {"power block: 1040 x 110,849.5 kW", k.power_block, 115'283'480},
      {"balance of plant: 290 x 110,849.5 kW", k.balance_of_plant, 32'146'355},
      {"direct: the sum of the seven", k.direct, 310'859'115},
      {"contingency: 7 %", k.contingency, 21'760'138},
      {"EPC and owner: 13 %", k.epc_owner, 40'411'685},
      {"land: 6 x 589,000 m2 = 873.27 acres x 10,000", k.land, 8'732'704},
      {"sales tax: 5 % of 80 %", k.sales_tax, 12'434'365},
      {"total", k.total, 394'198'007},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expect, 2e-6 * c.expect + 1e-3) << c.what;
  // fixed O&M: 66 $/kW-yr x 99,168.3 kW
  EXPECT_NEAR(fixed_om(b, Costs::defaults()), 6'545'108, 10);
  double sum = 0;
  for (const auto& [name, cost] : k.by_category()) sum += cost;
  EXPECT_NEAR(sum, k.total, 1e-6 * k.total);
  EXPECT_EQ(k.by_category().size(), 11u);
}

TEST(Economics, FixedChargeRateMeetsThePublishedWorkedValues) {
  // 5-year MACRS, tax rate 26.5 %, inflation 2.5 %: the published FCR to three decimals
  struct Case {
    double wacc, years, fcr;
  };
  const Case cases[] = {
      {.wacc = 0.05, .years = 25, .fcr = 0.076},  {.wacc = 0.05, .years = 30, .fcr = 0.069},
      {.wacc = 0.064, .years = 25, .fcr = 0.087}, {.wacc = 0.064, .years = 30, .fcr = 0.082},
      {.wacc = 0.07, .years = 25, .fcr = 0.093},  {.wacc = 0.07, .years = 30, .fcr = 0.087},
  };
  for (const Case& c : cases) {
    Finance f;
    f.real_discount_rate = c.wacc;
    f.lifetime_years = c.years;
    EXPECT_NEAR(fixed_charge_rate(f), c.fcr, 0.0005) << c.wacc << " " << c.years;
  }
  Finance given;
  given.fcr = 0.098;
  EXPECT_EQ(fixed_charge_rate(given), 0.098);
  EXPECT_DOUBLE_EQ(capital_recovery_factor(0, 20), 0.05);
  // no tax: the FCR is the capital recovery factor itself, 0.1 / (1 - 1.1^-10) = 0.162745
  Finance untaxed;
  untaxed.real_discount_rate = 0.1;
  untaxed.lifetime_years = 10;
  untaxed.tax_rate = 0;
  EXPECT_NEAR(fixed_charge_rate(untaxed), 0.162745, 1e-6);
}

TEST(Economics, LcoeAndRevenueByHand) {
  // (0.1 x 1e9 + 1e7) / 5e5 + 3.5 = 220 + 3.5
  EXPECT_DOUBLE_EQ(lcoe(1e9, 0.1, 1e7, 3.5, 5e5), 223.5);
  EXPECT_TRUE(std::isnan(lcoe(1e9, 0.1, 1e7, 3.5, 0)));
  EXPECT_TRUE(std::isnan(lcoe(1e9, 0.1, 1e7, 3.5, -5)));
  // 100 x (10 x 2 + 20 x 1.2 + 30 x 1) = 7,400
  EXPECT_DOUBLE_EQ(revenue_periods(100, {2, 1.2, 1}, {10, 20, 30}), 7400);
  // 1 x 10 + 2 x 20 + 3 x 30 (the fourth price has no hour)
  const std::vector<double> net = {1, 2, 3}, price = {10, 20, 30, 40};
  EXPECT_DOUBLE_EQ(revenue_hourly(net, price), 140);
}

TEST(Economics, CostsFileOverridesAndRoundTrips) {
  Costs c = costs_from_json(
      R"j({"heliostat_field": 100, "storage": {"value": 30, "unit": "$/kWh(t)"},
          "finance": {"fcr": 0.098}, "prices": {"base_price": 95, "period_factors": [2, 1, 0.5]}})j",
      "costs.json");
  EXPECT_EQ(c.heliostat_field, 100);
  EXPECT_EQ(c.storage, 30);
  EXPECT_EQ(c.site_improvements, 16);  // left out: the default
  EXPECT_EQ(c.finance.fcr, 0.098);
  EXPECT_EQ(c.prices.base_price, 95);
  EXPECT_EQ(c.prices.period_factors[2], 0.5);
  // the printed defaults read back as the defaults; an edited copy as itself
  EXPECT_EQ(costs_from_json(costs_json(), "defaults.json"), Costs::defaults());
  EXPECT_EQ(costs_from_json(costs_json(c), "edited.json"), c);
  const std::string printed = costs_json();
  EXPECT_NE(printed.find("\"dollar_year\": 2022"), std::string::npos);
  EXPECT_NE(printed.find("System Advisor Model"), std::string::npos);
}

TEST(Economics, CostsFileRefusesBadValuesNamingFileKeyAndRange) {
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {R"({"heliostat_field": -1})", "key \"heliostat_field\": -1 is outside the accepted range at least 0"},
      {R"({"contingency": 1.5})", "key \"contingency\": 1.5 is outside the accepted range 0..1"},
      {R"({"finance": {"fcr": 1.2}})", "key \"finance.fcr\": 1.2 is outside the accepted range above 0 up to 1"},
      {R"({"finance": {"fcr": 0}})", "key \"finance.fcr\": 0 is outside"},
      {R"({"finance": {"depreciation": [0.5, 0.4]}})", "the yearly fractions sum to 0.9"},
      {R"({"finance": {"wacc": 0.05}})", "key \"finance.wacc\": no such key"},
      {R"({"helio": 100})", "key \"helio\": no such cost"},
      {R"({"storage": "cheap"})", "key \"storage\": not a number"},
      {R"({"prices": {"period_factors": [1, 2]}})", "three factors"},
      {R"([1, 2])", "must hold one JSON object"},
      {R"({"storage": )", "not a JSON costs file"},
  };
  for (const Case& c : cases) {
    const std::string e = error_of([&] { costs_from_json(c.text, "costs.json"); });
    EXPECT_NE(e.find(c.expect), std::string::npos) << c.text << ": " << e;
    EXPECT_EQ(e.rfind("costs.json: ", 0), 0u) << e;
  }
}

TEST(Economics, PriceFileReadsAYearAndRefusesOthers) {
  std::string year = "price [$/MWh]\n";
  for (int h = 0; h < 8760; ++h) year += std::to_string(h % 24) + "\n";
  const std::vector<double> p = prices_from_text(year, "prices.csv");
  ASSERT_EQ(p.size(), 8760u);
  EXPECT_EQ(p[23], 23);
  EXPECT_EQ(p[24], 0);
  std::string csv;  // CSV: the last field, CRLF line ends
  for (int h = 0; h < 8784; ++h) csv += std::to_string(h) + ",-12.5\r\n";
  EXPECT_EQ(prices_from_text(csv, "leap.csv").size(), 8784u);
  EXPECT_EQ(prices_from_text(csv, "leap.csv")[100], -12.5);

  std::string short_year;
  for (int h = 0; h < 8759; ++h) short_year += "50\n";
  std::string bad = "50\n50\n50\n50\nfifty\n";
  struct Case {
    std::string text;
    const char* expect;
  };
  const Case cases[] = {
      {short_year, "prices.csv: 8759 hourly prices; a year has 8760 (8784 in a leap year)"},
      {bad, "prices.csv: line 5: 'fifty' is not a price"},
      {"50\nnan\n", "prices.csv: line 2: 'nan' is not a price"},
      {"1e9\n", "prices.csv: line 1: 1000000000 $/MWh is outside the accepted range"},
  };
  for (const Case& c : cases) {
    const std::string e = error_of([&] { prices_from_text(c.text, "prices.csv"); });
    EXPECT_NE(e.find(c.expect), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace albedra::test

namespace albedra::test {
namespace {

// Four clear days: the hourly revenue against the hand sum of the kept steps, each step's net
// energy at the price of the hour its middle falls in.
TEST(RunEconomics, HourlyRevenueIsTheSumOfTheSteps) {
  const Weather w = Weather::from_text(clear_weather(4), "clear.dat");
  auto costs = std::make_shared<Costs>();
  costs->prices.hourly.resize(8760);
  for (std::size_t h = 0; h < 8760; ++h) costs->prices.hourly[h] = 20.0 + static_cast<double>((h * 7) % 50);
  costs->prices.hourly_source = "prices.csv";
  Options o;
  o.keep_steps = true;
  o.costs = costs;
  const Result r = simulate(Plant(), w, o);
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  ASSERT_TRUE(r.economics && r.economics->revenue);
  const auto& day = r.steps.column("day");
  const auto& hour = r.steps.column("hour");
  const auto& net = r.steps.column("net_power");
  double hand = 0, energy = 0;
  for (std::size_t k = 0; k < net.size(); ++k) {
    const auto h = static_cast<std::size_t>(day[k] - 1) * 24 + static_cast<std::size_t>(std::floor(hour[k] - 0.125));
    hand += net[k] * 0.25 * costs->prices.hourly[h];
    energy += net[k] * 0.25;
  }
  EXPECT_GT(energy, 1000);
  EXPECT_NEAR(*r.economics->revenue, hand, 1e-6 * std::fabs(hand));
  const Economics& e = *r.economics;
  EXPECT_NEAR(*e.net_value, hand - (e.fcr * e.capex.total + e.fixed_om + 3.5 * e.aep), 1e-6 * std::fabs(hand) + 1);
  EXPECT_EQ(e.price_basis, "hourly series prices.csv");
}

TEST(RunEconomics, TariffRevenueIsTheSumOfTheStepsByPeriod) {
  const Weather w = Weather::from_text(clear_weather(4), "clear.dat");
  auto costs = std::make_shared<Costs>();
  costs->prices.base_price = 90;
  costs->prices.period_factors = {3, 2, 0.5};
  Options o;
  o.keep_steps = true;
  o.costs = costs;
  Plant p;
  p.set("IDISP", 1.0);
  const Result r = simulate(p, w, o);
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  const auto& period = r.steps.column("tariff_period");
  const auto& net = r.steps.column("net_power");
  double hand = 0;
  std::array<double, 3> by_period{};
  for (std::size_t k = 0; k < net.size(); ++k) {
    const double f = period[k] == 1 ? 3 : period[k] == 2 ? 2 : 0.5;
    hand += 90 * f * net[k] * 0.25;
    by_period[static_cast<std::size_t>(period[k]) - 1] += 90 * f * net[k] * 0.25;
  }
  ASSERT_TRUE(r.economics && r.economics->revenue);
  EXPECT_NEAR(*r.economics->revenue, hand, 1e-6 * std::fabs(hand));
  EXPECT_EQ(r.economics->price_basis, "tariff periods");
  // the value of each period, which the page shows beside its share
  ASSERT_TRUE(r.economics->period_revenue);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR((*r.economics->period_revenue)[i], by_period[i], 1e-6 * std::fabs(hand) + 1e-9) << i;
  }
  if (html_report_available()) {
    const std::string page = html_report(r);
    EXPECT_NE(page.find("\"tariff_value\":{\"on-peak\":"), std::string::npos);
  }
  // summary.json carries them, and `albedra report` reads them back for the page
  const auto dir = test::scratch_dir("economics_period_revenue");
  std::ofstream(dir / "summary.json") << summary_json(r);
  {
    std::ofstream steps(dir / "steps.csv");
    write_steps_csv(r, steps);
  }
  const Result back = read_result(dir);
  ASSERT_TRUE(back.economics && back.economics->period_revenue);
  for (std::size_t i = 0; i < 3; ++i) {
    // as summary.json writes every number: the shortest text of its 32-bit value
    EXPECT_EQ(static_cast<float>((*back.economics->period_revenue)[i]),
              static_cast<float>((*r.economics->period_revenue)[i])) << i;
  }
}

TEST(RunEconomics, PricesThatDoNotFitTheRunAreRefusedBeforeItRuns) {
  const Weather w = Weather::from_text(clear_weather(2), "clear.dat");
  struct Case {
    bool hourly;
    int hours;
    const char* expect;
  };
  const Case cases[] = {
      {.hourly = false, .hours = 0, .expect = "key \"prices.base_price\": tariff-period prices need the value-maximizing dispatch"},
      {.hourly = true, .hours = 24, .expect = "p.csv: 24 hourly prices, but the run has 2 days (48 hours)"},
  };
  for (const Case& c : cases) {
    auto costs = std::make_shared<Costs>();
    if (c.hourly) {
      costs->prices.hourly.assign(static_cast<std::size_t>(c.hours), 50.0);
      costs->prices.hourly_source = "p.csv";
    } else {
      costs->prices.base_price = 95;
    }
    Options o;
    o.costs = costs;
    std::ostringstream report;
    o.report = &report;
    const Result r = simulate(Plant(), w, o);
    EXPECT_EQ(r.status, Status::InputError);
    EXPECT_NE(r.message.find(c.expect), std::string::npos) << r.message;
    EXPECT_TRUE(report.str().empty());
  }
}

TEST(RunEconomics, EveryRunReportsItsDesignAndEconomics) {
  const Weather w = Weather::from_text(clear_weather(3), "clear.dat");
  const Result r = simulate(Plant(), w);
  ASSERT_EQ(r.status, Status::Completed);
  EXPECT_NEAR(r.design.solar_multiple, 365.0 / 265, 1e-6);
  EXPECT_NEAR(r.design.storage_hours, 330.0 / 265, 1e-6);
  EXPECT_NEAR(r.design.turbine_mwe, 99.1683, 1e-3);
  EXPECT_EQ(r.design.mirror_area, 589000);
  EXPECT_NEAR(r.design.specific_yield, r.annual.net_electricity * 1000 / 589000, 1e-9);
  // the receiver never delivers more than its rating
  EXPECT_GT(r.design.delivered_solar_multiple, 0.5);
  EXPECT_LE(r.design.delivered_solar_multiple, r.design.solar_multiple + 1e-6);
  ASSERT_TRUE(r.economics);
  EXPECT_FALSE(r.economics->revenue);
  EXPECT_NEAR(r.economics->aep, r.annual.net_electricity, 1e-9);
  const std::string j = summary_json(r);
  for (const char* key : {"\"economics\"", "\"capex\"", "\"capex_by_category\"", "\"fcr\"", "\"fixed_om\"",
                          "\"variable_om\"", "\"aep\"", "\"lcoe\"", "\"net_value\"", "\"specific_yield\"",
                          "\"delivered_solar_multiple\""}) {
    EXPECT_NE(j.find(key), std::string::npos) << key;
  }
  const std::string head = sweep_csv_header(grid_plan({"solar_multiple=1,2"}));
  for (const char* col : {"capex [$]", "lcoe [$/MWh]", "revenue [$/yr]", "net_value [$/yr]",
                          "specific_yield [kWh(e)/m2]", "solar_multiple [ratio]"}) {
    EXPECT_NE(head.find(col), std::string::npos) << col;
  }
}

TEST(RunEconomics, PlanColumnsMayBeDesignQuantities) {
  const SweepPlan plan = sweep_plan_from_csv("name,Solar_Multiple,EMAX\nsmall,1.5,\nbig,2.5,900\n", "plan.csv");
  ASSERT_EQ(plan.variables, (std::vector<std::string>{"Solar_Multiple", "EMAX"}));
  std::vector<std::string> w;
  const Plant big = variant_plant(Plant(), Design{}, plan.variants[1], &w);
  EXPECT_NEAR(big.get("RS"), 2.5 * 265, 1e-3);
  EXPECT_EQ(big.get("EMAX"), 900);
  const Plant small = variant_plant(Plant(), Design{}, plan.variants[0]);
  EXPECT_NEAR(small.get("RS"), 1.5 * 265, 1e-3);
  EXPECT_EQ(small.get("EMAX"), 330);  // an empty cell leaves the variable as the design has it
  EXPECT_EQ(error_of([] { grid_plan({"solar_multiple=0:1:0.5"}); }), "");  // the grid is made ...
  Variant bad;
  bad.overrides = {{"solar_multiple", "0"}};
  EXPECT_NE(error_of([&] { variant_plant(Plant(), Design{}, bad); }).find("solar_multiple = 0 is outside 0.1..10"),
            std::string::npos);  // ... and a value out of range is refused for its variant
}

TEST(RunEconomics, SweepVariantsTakeDesignQuantities) {
  const Weather w = Weather::from_text(clear_weather(2), "clear.dat");
  SweepPlan plan = grid_plan({"solar_multiple=1.5,2", "EMAX=500"});
  SweepOptions so;
  so.threads = 2;
  so.design.storage_hours = 3;
  std::vector<Result> got(2);
  so.done = [&](std::size_t i, const Result& r) { got[i] = r; };
  sweep(Plant(), &w, plan, so);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(got[i].status, Status::Completed) << got[i].message;
    EXPECT_NEAR(got[i].design.solar_multiple, i == 0 ? 1.5 : 2.0, 1e-6);
    EXPECT_EQ(got[i].plant.get("EMAX"), 500);  // the explicit column wins over storage_hours = 3
    bool warned = false;
    for (const std::string& m : got[i].warnings) warned |= m.find("contradicts storage_hours = 3") != std::string::npos;
    EXPECT_TRUE(warned);
  }
}

}  // namespace
}  // namespace albedra::test

namespace albedra::test {
namespace {

TEST(RunEconomics, AStoppedRunReportsItsDesignWithoutEconomics) {
  Plant p;
  p.set("NX", 3.0);  // a field table too short to fit: the run stops on day 1
  const Result r = simulate(p, Weather::from_text(clear_weather(2), "clear.dat"));
  ASSERT_EQ(r.status, Status::ComponentError);
  EXPECT_NEAR(r.design.solar_multiple, 365.0 / 265, 1e-6);
  EXPECT_NEAR(r.design.turbine_mwe, 99.1683, 1e-3);
  EXPECT_TRUE(std::isnan(r.design.specific_yield));
  EXPECT_FALSE(r.economics);
}

}  // namespace
}  // namespace albedra::test
