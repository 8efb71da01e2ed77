// albedra run --design/--costs/--prices, albedra costs, and design quantities as sweep axes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "support/test_support.h"
#include "weather/weather_tool.h"

namespace albedra {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;
using test::scratch_dir;
using test::write_file;

void write_inputs(const fs::path& dir) {
  write_file(dir / "plant.dat",
             "DESIGN CLI PLANT\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE /\n"
             "&NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT NDAL = 10 / &PRSTIC /\n");
  write_file(dir / "weather.dat",
             weather::legacy_text(weather::synth_series(34.897, 117.022, 8, 1977), 1977, "DESIGN CLI YEAR", 0.25));
}

std::string hourly(int n, const std::string& value = "50") {
  std::string s = "price [$/MWh]\n";
  for (int h = 0; h < n; ++h) s += value + "\n";
  return s;
}

TEST(DesignCli, RunSizesThePlantAndReportsItsEconomics) {
  const fs::path dir = scratch_dir("cli_design_run");
  write_inputs(dir);
  write_file(dir / "prices.csv", hourly(8760, "80"));
  const auto r = run_program(dir, {"run", "--plant", "plant.dat", "--weather", "weather.dat", "--json",
                                   "--no-legacy", "--out", "o", "--prices", "prices.csv", "--design",
                                   "solar_multiple=2,storage_hours=6,turbine_mwe=50", "--set", "PFSMAX=200"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const auto j = nlohmann::json::parse(read_file(dir / "o/summary.json"));
  EXPECT_NEAR(j["design"]["turbine_mwe"]["value"].get<double>(), 50, 1e-3);
  EXPECT_NEAR(j["design"]["solar_multiple"]["value"].get<double>(), 2, 1e-6);
  EXPECT_NEAR(j["design"]["storage_hours"]["value"].get<double>(), 6, 1e-5);
  EXPECT_EQ(j["plant"]["values"]["NMLSTRG"]["PFSMAX"], 200);  // --set wins over the rule
  EXPECT_NE(r.errors.find("PFSMAX = 200 set explicitly replaces the design rule's"), std::string::npos) << r.errors;
  const auto& e = j["economics"];
  for (const char* k : {"capex", "fcr", "fixed_om", "variable_om", "aep", "lcoe", "revenue", "net_value"}) {
    EXPECT_TRUE(e[k].is_number()) << k;
  }
  // a flat price: the revenue is the price times the net electricity of the hours
  EXPECT_NEAR(e["revenue"].get<double>(), 80 * e["aep"].get<double>(), 1e-3 * e["revenue"].get<double>());
  EXPECT_EQ(e["capex_by_category"].size(), 11u);
}

TEST(DesignCli, CostsPrintsAFileThatReadsBack) {
  const fs::path dir = scratch_dir("cli_design_costs");
  write_inputs(dir);
  const auto c = run_program(dir, {"costs"});
  ASSERT_EQ(c.status, 0) << c.errors;
  auto j = nlohmann::json::parse(c.console);
  EXPECT_EQ(j["heliostat_field"]["value"], 127);
  EXPECT_EQ(j["dollar_year"], 2022);
  j["heliostat_field"]["value"] = 100;
  j["finance"]["fcr"] = 0.1;
  write_file(dir / "costs.json", j.dump(1));
  const auto r = run_program(dir, {"run", "--plant", "plant.dat", "--weather", "weather.dat", "--json",
                                   "--no-legacy", "--out", "o", "--costs", "costs.json"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const auto s = nlohmann::json::parse(read_file(dir / "o/summary.json"));
  EXPECT_NEAR(s["economics"]["capex_by_category"]["field"].get<double>(), 100 * 589000, 10);
  EXPECT_NEAR(s["economics"]["fcr"].get<double>(), 0.1, 1e-7);
}

TEST(DesignCli, ExplainNamesTheRulesOfADesignQuantity) {
  const fs::path dir = scratch_dir("cli_design_explain");
  const auto r = run_program(dir, {"explain", "storage_hours"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.console.rfind("storage_hours (design quantity, h, accepted 0..100): ", 0), 0u) << r.console;
  for (const char* rule : {"EMAX (rule): storage_hours", "ESMAX2 (judgment)", "TNKLF (LS 1, 3), A(1) (LS 2) (judgment)"}) {
    EXPECT_NE(r.console.find(rule), std::string::npos) << rule;
  }
  EXPECT_EQ(r.console.find("PFSMAX"), std::string::npos);  // a rule of the turbine
}

TEST(DesignCli, BadDesignAndEconomicInputIsRefusedBeforeAnythingIsWritten) {
  const fs::path dir = scratch_dir("cli_design_errors");
  write_inputs(dir);
  write_file(dir / "neg.json", R"({"storage": -5})");
  write_file(dir / "fcr.json", R"({"finance": {"fcr": 1.5}})");
  write_file(dir / "tariff.json", R"({"prices": {"base_price": 95}})");
  write_file(dir / "short.csv", hourly(100));
  write_file(dir / "word.csv", "50\n50\nlots\n");
  struct Case {
    std::vector<std::string> extra;
    std::string message;
  };
  const Case cases[] = {
      {{"--design", "solar_multiple=0"}, "albedra: --design: solar_multiple = 0 is outside 0.1..10"},
      {{"--design", "towers=2"}, "albedra: --design: 'towers' is no design quantity"},
      {{"--costs", "neg.json"}, "albedra: neg.json: key \"storage\": -5 is outside the accepted range at least 0"},
      {{"--costs", "fcr.json"}, "albedra: fcr.json: key \"finance.fcr\": 1.5 is outside the accepted range"},
      {{"--costs", "none.json"}, "albedra: none.json: cannot open the costs file"},
      {{"--costs", "tariff.json"}, "albedra: tariff.json: key \"prices.base_price\": tariff-period prices need the value-maximizing"},
      {{"--prices", "short.csv"}, "albedra: short.csv: 100 hourly prices; a year has 8760"},
      {{"--prices", "word.csv"}, "albedra: word.csv: line 3: 'lots' is not a price"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run", "--plant", "plant.dat", "--weather", "weather.dat", "--json", "--out", "o"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = run_program(dir, args);
    EXPECT_EQ(r.status, 2) << c.extra.back();
    EXPECT_EQ(r.errors.rfind(c.message, 0), 0u) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "o")) << c.extra.back() << " " << r.errors;
  }
}

TEST(DesignCli, SweepAxesOfDesignQuantities) {
  const fs::path dir = scratch_dir("cli_design_sweep");
  write_inputs(dir);
  const auto r = run_program(dir, {"sweep", "--grid", "solar_multiple=1:2:0.5", "--design", "storage_hours=3",
                                   "--plant", "plant.dat", "--weather", "weather.dat", "--out", "s", "-q"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string table = read_file(dir / "s/results.csv");
  std::size_t pos = 0;
  std::vector<std::string> head, row;
  ASSERT_TRUE(csv_record(table, pos, head));
  const auto col = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  };
  ASSERT_LT(col("lcoe [$/MWh]"), head.size());
  std::vector<double> sm;
  while (csv_record(table, pos, row)) {
    if (row.size() < 2) continue;
    EXPECT_EQ(row[col("status")], "completed");
    sm.push_back(std::stod(row[col("solar_multiple [ratio]")]));
    EXPECT_NEAR(std::stod(row[col("storage_hours [h]")]), 3, 1e-5);
    EXPECT_GT(std::stod(row[col("capex [$]")]), 1e8);
  }
  ASSERT_EQ(sm.size(), 3u);
  EXPECT_NEAR(sm[0], 1, 1e-6);
  EXPECT_NEAR(sm[2], 2, 1e-6);

  // tariff-period prices on the go/no-go base plant: refused before the sweep starts
  write_file(dir / "tariff.json", R"({"prices": {"base_price": 95}})");
  const auto bad = run_program(dir, {"sweep", "--grid", "solar_multiple=1,2", "--costs", "tariff.json", "--plant",
                                     "plant.dat", "--weather", "weather.dat", "--out", "t", "-q"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.errors.rfind("albedra: tariff.json: key \"prices.base_price\"", 0), 0u) << bad.errors;
  EXPECT_FALSE(fs::exists(dir / "t"));
  // a grid that makes the variants value-maximizing earns by the tariff periods
  const auto vm = run_program(dir, {"sweep", "--grid", "IDISP=1", "--costs", "tariff.json", "--plant", "plant.dat",
                                    "--weather", "weather.dat", "--out", "v", "-q"});
  ASSERT_EQ(vm.status, 0) << vm.errors;
  const std::string vt = read_file(dir / "v/results.csv");
  pos = 0;
  ASSERT_TRUE(csv_record(vt, pos, head));
  ASSERT_TRUE(csv_record(vt, pos, row));
  EXPECT_GT(std::stod(row[col("revenue [$/yr]")]), 0);
}

}  // namespace
}  // namespace albedra
