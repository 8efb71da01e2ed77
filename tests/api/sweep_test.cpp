// Sweeps through the library: plans, grids, and the runs against single simulate() calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

TEST(SweepPlan, ReadsHeaderNameAndWeatherColumns) {
  const SweepPlan p = sweep_plan_from_csv(
      "# a comment\nname,EMAX,\"FR(2,3)\",weather,NMLSTRG.ES\r\n"
      "small,500,0.5,a.csv,0\n\n\"big, wide\",\"3*2\",0.6,,100\n",
      "plan.csv");
  ASSERT_EQ(p.variables, (std::vector<std::string>{"EMAX", "FR(2,3)", "NMLSTRG.ES"}));
  EXPECT_TRUE(p.has_weather);
  ASSERT_EQ(p.variants.size(), 2u);
  EXPECT_EQ(p.variants[0].name, "small");
  EXPECT_EQ(p.variants[0].weather, "a.csv");
  EXPECT_EQ(p.variants[1].name, "big, wide");
  EXPECT_EQ(p.variants[1].weather, "");
  EXPECT_EQ(p.variants[1].overrides[0], (std::pair<std::string, std::string>{"EMAX", "3*2"}));
  EXPECT_EQ(p.variants[1].overrides[1].second, "0.6");
  EXPECT_EQ(p.variants[1].overrides[2].second, "100");
}

TEST(SweepPlan, RefusesBadPlansNamingTheCulprit) {
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"", "the plan is empty"},
      {"EMAX,NOSUCH\n1,2\n", "column 2: 'NOSUCH' is no plant variable"},
      {"EMAX,FR(2,3)\n1,2\n", "column 2: 'FR(2': a name with a comma must be quoted"},
      {"EMAX,emax\n1,2\n", "'emax' is named twice"},
      {"name,EMAX,name\n1,2,3\n", "a second 'name' column"},
      {"EMAX\n", "no variants"},
      {"EMAX,ES\n1,2\n3\n", "line 3: 1 cells, the header has 2"},
  };
  for (const Case& c : cases) {
    try {
      sweep_plan_from_csv(c.text, "plan.csv");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("plan.csv: ", 0), 0u) << e.what();
    }
  }
}

TEST(SweepPlan, GridIsTheProductFirstAxisSlowest) {
  const SweepPlan p = grid_plan({"EMAX=0.1:0.5:0.1", "NMLSTRG.ES=7,8"});
  ASSERT_EQ(p.variants.size(), 10u);  // 0.1 .. 0.5 is five values despite rounding
  EXPECT_EQ(p.variants[0].overrides[0].second, "0.1");
  EXPECT_EQ(p.variants[0].overrides[1].second, "7");
  EXPECT_EQ(p.variants[1].overrides[1].second, "8");
  EXPECT_EQ(p.variants[5].overrides[0].second, "0.3");
  EXPECT_EQ(p.variants[9].overrides[0].second, "0.5");
  for (const char* bad : {"EMAX", "NOPE=1,2", "EMAX=1:0:1", "EMAX=0:1:0", "EMAX=1,,2", "EMAX=a:2:1"}) {
    EXPECT_THROW(grid_plan({bad}), InputError) << bad;
  }
}

TEST(SweepCsv, FieldsRoundTripThroughTheRecordReader) {
  const std::vector<std::string> fields = {"plain", "FR(2,3)", "say \"hi\"", "two\nlines", ""};
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + csv_field(fields[i]);
  line += '\n';
  std::size_t pos = 0;
  std::vector<std::string> back;
  ASSERT_TRUE(csv_record(line, pos, back));
  EXPECT_EQ(back, fields);
  EXPECT_EQ(pos, line.size());
}

// A sweep's rows are those of single runs of the same plants, whatever the thread count;
// a variant that cannot run is reported and the others go on.
TEST(Sweep, RowsMatchSingleRunsOnAnyThreadCount) {
  const Weather w = Weather::from_text(clear_weather(6), "clear.dat");
  SweepPlan plan = grid_plan({"EMAX=200:1400:300", "PA(28)=0,5"});
  plan.variants[3].overrides[0].second = "-1";           // refused by the range check
  plan.variants[6].overrides.emplace_back("NREPSS", "3");  // a table the EPGS cannot fit
  plan.variants[7].weather = "no-such-weather.csv";
  const Plant base;

  std::vector<std::string> one, many;
  for (unsigned threads : {1u, 8u}) {
    std::vector<std::string>& rows = threads == 1 ? one : many;
    rows.assign(plan.variants.size(), "");
    SweepOptions o;
    o.threads = threads;
    std::map<std::size_t, Status> statuses;
    o.done = [&](std::size_t i, const Result& r) {
      rows[i] = sweep_csv_row(plan, i, r, w.name());
      statuses[i] = r.status;
      if (threads == 1 && r.status == Status::Completed) {
        Plant p = base;
        for (const auto& [n, v] : plan.variants[i].overrides) p.set(n, v);
        const Result s = simulate(p, w);
        EXPECT_EQ(r.annual.net_electricity, s.annual.net_electricity) << i;
        EXPECT_EQ(r.counters.turbine_starts, s.counters.turbine_starts) << i;
        EXPECT_EQ(r.annual.storage_peak_fraction, s.annual.storage_peak_fraction) << i;
      }
    };
    EXPECT_EQ(sweep(base, &w, plan, o), plan.variants.size());
    EXPECT_EQ(statuses[3], Status::InputError);
    EXPECT_EQ(statuses[6], Status::ComponentError);
    EXPECT_EQ(statuses[7], Status::InputError);
    EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                            [](const auto& s) { return s.second == Status::Completed; }),
              7);
  }
  EXPECT_EQ(one, many);
  EXPECT_NE(one[3].find(",input error,"), std::string::npos) << one[3];
  EXPECT_NE(one[6].find(",component error,!!! Run terminated by error !!! | "), std::string::npos) << one[6];
  EXPECT_NE(one[7].find("no-such-weather.csv"), std::string::npos) << one[7];
  const std::string header = sweep_csv_header(plan);
  EXPECT_NE(header.find("net_electricity [MWh(e)]"), std::string::npos);
  EXPECT_NE(header.find(",EMAX,PA(28),weather,"), std::string::npos) << header;
}

TEST(Sweep, StopLetsNoFurtherVariantStart) {
  const Weather w = Weather::from_text(clear_weather(2), "clear.dat");
  const SweepPlan plan = grid_plan({"EMAX=100:2000:100"});
  std::atomic<bool> stop{false};
  SweepOptions o;
  o.threads = 2;
  o.stop = &stop;
  std::size_t seen = 0;
  o.done = [&](std::size_t, const Result&) {
    if (++seen == 3) stop.store(true);
  };
  const std::size_t ran = sweep(Plant(), &w, plan, o);
  EXPECT_EQ(ran, seen);
  EXPECT_LT(ran, 6u);  // at most the one in flight on the other thread finishes
}

}  // namespace
}  // namespace albedra::test

namespace albedra::test {
namespace {

// Runs on one Weather share its sun tables: each run still sees the sun of its own site and
// grid, as a run on a fresh copy of the year does.
TEST(Sweep, SharedSunTablesGiveEachRunItsOwnSite) {
  const std::string text = clear_weather(5);
  const Weather shared = Weather::from_text(text, "clear.dat");
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"ALAT", "34.897"}, {"ALAT", "20"}, {"ALONG", "100"}, {"ZONE", "7"}, {"ALAT", "34.897"}};
  for (const Case& c : cases) {
    Plant p;
    p.set(c.name, std::string_view(c.value));
    Options o;
    o.keep_steps = true;
    const Result a = simulate(p, shared, o);
    const Result b = simulate(p, Weather::from_text(text, "clear.dat"), o);
    ASSERT_EQ(a.status, Status::Completed) << a.message;
    EXPECT_EQ(a.steps.column("sun_elevation"), b.steps.column("sun_elevation")) << c.name << c.value;
    EXPECT_EQ(a.steps.column("sun_azimuth"), b.steps.column("sun_azimuth")) << c.name << c.value;
    EXPECT_EQ(a.annual.net_electricity, b.annual.net_electricity) << c.name << c.value;
  }
  // a different grid on the same year
  Plant hourly;
  hourly.set("DELT", 1.0);
  const std::string htext = clear_weather(5, 1.0);
  const Weather hshared = Weather::from_text(htext, "h.dat");
  const Result a = simulate(hourly, hshared);
  hourly.set("ALAT", 10.0);
  const Result b = simulate(hourly, hshared);
  EXPECT_EQ(b.annual.net_electricity, simulate(hourly, Weather::from_text(htext, "h.dat")).annual.net_electricity);
  EXPECT_NE(a.annual.net_electricity, b.annual.net_electricity);
}

}  // namespace
}  // namespace albedra::test
