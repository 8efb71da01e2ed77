// read_result: a finished run's summary.json and steps.csv give back the Result the run had.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra {
namespace {

namespace fs = std::filesystem;

// A short run written as albedra run --json --csv would write it.
struct WrittenRun {
  Result r;
  fs::path dir;
};
WrittenRun write_run(const std::string& name) {
  WrittenRun w;
  w.dir = test::scratch_dir(name);
  Options o;
  o.keep_steps = true;
  w.r = simulate(Plant(), Weather::from_text(test::clear_weather(4), "clear.dat"), o);
  std::ofstream(w.dir / "summary.json") << summary_json(w.r);
  std::ofstream(w.dir / "steps.csv") << [&] { std::ostringstream s; write_steps_csv(w.r, s); return s.str(); }();
  return w;
}

// Equal as the files carry them: steps as 32-bit reals, the summary's values as doubles.
void expect_same(double a, double b, const std::string& what) {
  if (std::isnan(a)) {
    EXPECT_TRUE(std::isnan(b)) << what;
  } else {
    EXPECT_EQ(static_cast<float>(a), static_cast<float>(b)) << what;
  }
}

TEST(ReadResult, GivesBackTheRunsFiguresAndSteps) {
  const WrittenRun w = write_run("read_result_back");
  const Result back = read_result(w.dir);
  const Result& r = w.r;
  EXPECT_EQ(back.status, r.status);
  EXPECT_EQ(back.title, r.title);
  EXPECT_EQ(back.weather_name, r.weather_name);
  EXPECT_EQ(back.year, r.year);
  EXPECT_EQ(back.step, r.step);
  expect_same(back.annual.net_electricity, r.annual.net_electricity, "net electricity");
  expect_same(back.annual.gross_electricity, r.annual.gross_electricity, "gross electricity");
  expect_same(back.annual.capacity_factor, r.annual.capacity_factor, "capacity factor");
  expect_same(back.efficiency.overall, r.efficiency.overall, "overall efficiency");
  EXPECT_EQ(back.counters.turbine_starts, r.counters.turbine_starts);
  EXPECT_EQ(back.counters.receiver_starts, r.counters.receiver_starts);
  ASSERT_EQ(back.cascade.size(), r.cascade.size());
  ASSERT_EQ(back.losses.size(), r.losses.size());
  for (std::size_t i = 0; i < r.losses.size(); ++i) {
    EXPECT_EQ(back.losses[i].name, r.losses[i].name);
    expect_same(back.losses[i].energy, r.losses[i].energy, r.losses[i].name);
  }
  ASSERT_EQ(back.monthly.rows(), r.monthly.rows());
  expect_same(back.monthly.column("net_electricity")[0], r.monthly.column("net_electricity")[0], "January");
  ASSERT_EQ(back.steps.rows(), r.steps.rows());
  ASSERT_GT(r.steps.rows(), 0u);
  for (const char* name : {"net_power", "stored_energy", "power_to_fluid", "day"}) {
    for (std::size_t i = 0; i < r.steps.rows(); i += 7) {
      expect_same(back.steps.column(name)[i], r.steps.column(name)[i], std::string(name) + " row " + std::to_string(i));
    }
  }
}

// What is wrong with a folder, named in the message.
TEST(ReadResult, NamesWhatIsMissingOrWrong) {
  const WrittenRun w = write_run("read_result_bad");
  const std::string summary = test::read_file(w.dir / "summary.json");
  const std::string steps = test::read_file(w.dir / "steps.csv");
  const std::string header = steps.substr(0, steps.find('\n'));
  struct Case {
    const char* name;
    std::string summary, steps;  // "" = no such file
    const char* message;
  };
  const Case cases[] = {
      {"nothing", "", "", "no summary.json and steps.csv"},
      {"no steps", summary, "", "no steps.csv"},
      {"no summary", "", steps, "no summary.json"},
      {"not JSON", "{", steps, "not JSON"},
      {"another JSON", "{\"a\": 1}", steps, "not an albedra summary"},
      {"a column missing", summary, "day,hour [h]\n1,0.25\n", "no column dni"},
      {"a short row", summary, header + "\n1,2,3\n", "line 2: 3 values"},
      {"not a number", summary, header + "\n" + std::string("x") + steps.substr(header.size() + 2, steps.find('\n', header.size() + 1) - header.size() - 2) + "\n", "line 2: not a number in column 1"},
  };
  for (const Case& c : cases) {
    const fs::path dir = test::scratch_dir(std::string("read_result_case_") + c.name);
    if (!c.summary.empty()) test::write_file(dir / "summary.json", c.summary);
    if (!c.steps.empty()) test::write_file(dir / "steps.csv", c.steps);
    try {
      read_result(dir);
      ADD_FAILURE() << c.name << ": read";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace albedra
