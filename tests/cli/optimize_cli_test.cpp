// albedra optimize as a program: its outputs, the same trace on any thread count, bad
// requests refused before anything is written, Ctrl-C writing the best so far.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

namespace fs = std::filesystem;

fs::path setup(const std::string& name, int days = 6) {
  const fs::path dir = scratch_dir(name);
  write_file(dir / "weather.dat", clear_weather(days));
  return dir;
}

std::vector<std::string> args(const std::string& out, std::vector<std::string> more = {}) {
  std::vector<std::string> a = {"optimize", "--vary", "EMAX=0:1500", "--vary", "PTSMAX=200:500",
                                "--step", "PTSMAX=25", "--weather", "weather.dat", "--out", out, "-q"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

TEST(OptimizeCli, WritesTheSearchAndTheBestPlantsOwnOutputs) {
  const fs::path dir = setup("optimize_outputs");
  const RunResult r = run_program(dir, args("o", {"-j", "4"}));
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.console.rfind("best net_electricity ", 0), 0u) << r.console;

  const std::vector<std::string> trace = lines_of(read_file(dir / "o" / "trace.csv"));
  ASSERT_GT(trace.size(), 122u);
  EXPECT_EQ(trace[0], "evaluation,phase,start,EMAX,PTSMAX,net_electricity [MWh(e)],status,message");
  EXPECT_EQ(trace[1].rfind("0,grid,,0,200,", 0), 0u) << trace[1];
  EXPECT_NE(trace[1].find(",completed,"), std::string::npos) << trace[1];

  const nlohmann::json best = nlohmann::json::parse(read_file(dir / "o" / "best.json"));
  EXPECT_EQ(best["objective"]["name"], "net_electricity");
  EXPECT_EQ(best["objective"]["sense"], "maximize");
  EXPECT_EQ(best["evaluations"].get<std::size_t>(), trace.size() - 1);
  EXPECT_FALSE(best["stopped"].get<bool>());
  EXPECT_GE(best["seconds"].get<double>(), 0.0);
  // the best evaluation's row holds the design and the value best.json gives
  const std::size_t at = best["evaluation"].get<std::size_t>();
  const std::string row = trace[at + 1];
  const double emax = best["design"]["EMAX"].get<double>(), ptsmax = best["design"]["PTSMAX"].get<double>();
  EXPECT_EQ(row.rfind(std::to_string(at) + ",", 0), 0u);
  EXPECT_NE(row.find("," + shortest(static_cast<float>(best["value"].get<double>())) + ",completed"), std::string::npos) << row;
  EXPECT_EQ(std::fmod(ptsmax - 200, 25), 0.0);

  // the plant file of the best reads back to the base plant with the design set
  Plant expected;
  expected.set("EMAX", emax);
  expected.set("PTSMAX", ptsmax);
  EXPECT_EQ(Plant::from_text(best["plant"].get<std::string>()), expected);
  EXPECT_EQ(Plant::read(dir / "o" / "best" / "ALBNML.DAT"), expected);
  for (const char* f : {"ALBOUT.PRT", "EGEN.DAT", "DISPAT.TRC", "steps.csv", "daily.csv", "monthly.csv", "summary.json"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / "o" / "best" / f)) << f;
  }
  const nlohmann::json summary = nlohmann::json::parse(read_file(dir / "o" / "best" / "summary.json"));
  EXPECT_EQ(static_cast<float>(summary["annual"]["net_electricity"]["value"].get<double>()),
            static_cast<float>(best["value"].get<double>()));

  // the landscape: the first two axes on an 11 by 11 grid
  const std::vector<std::string> land = lines_of(read_file(dir / "o" / "landscape.csv"));
  ASSERT_EQ(land.size(), 1u + 11u * 11u);
  EXPECT_EQ(land[0], "EMAX,PTSMAX,net_electricity [MWh(e)]");
  EXPECT_EQ(land[1].rfind("0,200,", 0), 0u);
  EXPECT_EQ(land[121].rfind("1500,500,", 0), 0u);
  if (html_report_available()) {
    const std::string page = read_file(dir / "o" / "optimize.html");
    EXPECT_NE(page.find("echarts"), std::string::npos);
    EXPECT_EQ(page.find("src=\"http"), std::string::npos);  // nothing fetched
    EXPECT_TRUE(fs::is_regular_file(dir / "o" / "best" / "report.html"));
  }
}

// A size not searched: every point is sized with it, as the plant of albedra run --design.
TEST(OptimizeCli, TheDesignNotSearchedSizesEveryPoint) {
  const fs::path dir = setup("optimize_design");
  const RunResult r = run_program(dir, {"optimize", "--vary", "solar_multiple=1.5:3", "--design", "turbine_mwe=150,storage_hours=6",
                                        "--objective", "lcoe", "--weather", "weather.dat", "--out", "o", "-q",
                                        "--grid-points", "4", "--local", "none"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const nlohmann::json best = nlohmann::json::parse(read_file(dir / "o" / "best.json"));
  Design d;
  d.turbine_mwe = 150;
  d.storage_hours = 6;
  d.solar_multiple = best["design"]["solar_multiple"].get<double>();
  EXPECT_EQ(Plant::read(dir / "o" / "best" / "ALBNML.DAT"), Plant().design(d));
  EXPECT_EQ(lines_of(read_file(dir / "o" / "trace.csv")).size(), 1u + 4u);
}

TEST(OptimizeCli, TheSameInputsGiveTheSameTrace) {
  const fs::path dir = setup("optimize_same");
  ASSERT_EQ(run_program(dir, args("j1", {"-j", "1"})).status, 0);
  ASSERT_EQ(run_program(dir, args("j8", {"-j", "8"})).status, 0);
  EXPECT_EQ(read_file(dir / "j1" / "trace.csv"), read_file(dir / "j8" / "trace.csv"));
  EXPECT_EQ(read_file(dir / "j1" / "landscape.csv"), read_file(dir / "j8" / "landscape.csv"));
}

TEST(OptimizeCli, BadRequestsAreRefusedBeforeAnythingIsWritten) {
  const fs::path dir = setup("optimize_bad");
  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<std::string> w = {"--weather", "weather.dat", "--out", "out"};
  auto with = [&](std::vector<std::string> a) {
    a.insert(a.begin(), "optimize");
    a.insert(a.end(), w.begin(), w.end());
    return a;
  };
  const Bad bad[] = {
      {.args = with({"--vary", "NOSUCH=0:1"}), .message = "'NOSUCH' is no design quantity or plant variable"},
      {.args = with({"--vary", "EMAX=900:100"}), .message = "the lower bound must be below the upper bound"},
      {.args = with({"--vary", "RFLCTY=0.5:1.5"}), .message = "--vary RFLCTY=0.5:1.5"},
      {.args = with({"--vary", "EMAX=0:x"}), .message = "--vary EMAX=0:x: 'x' is not a number"},
      {.args = with({"--vary", "EMAX"}), .message = "expected NAME=FROM:TO"},
      {.args = with({"--vary", "EMAX=0:100", "--step", "RS=5"}), .message = "--step RS=5: 'RS' is not an axis"},
      {.args = with({"--vary", "EMAX=0:100", "--objective", "profit"}), .message = "--objective profit: not an objective"},
      {.args = with({"--vary", "EMAX=0:100", "--local", "newton"}), .message = "--local newton"},
      {.args = with({"--vary", "solar_multiple=0:4"}), .message = "solar_multiple is accepted from"},
      {.args = with({"--vary", "solar_multiple=1:4", "--objective", "revenue"}), .message = "needs prices"},
      {.args = with({"--vary", "EMAX=0:100", "--prices", "missing.csv"}), .message = "missing.csv"},
      {.args = with({"--vary", "solar_multiple=1:3", "--design", "solar_multiple=2"}), .message = "solar_multiple is also a fixed design quantity"},
      {.args = with({"--vary", "solar_multiple=1:3", "--design", "turbine_mwe=-4"}), .message = "turbine_mwe"},
      {.args = {"optimize", "--vary", "EMAX=0:100", "--weather", "missing.dat", "--out", "out"}, .message = "missing.dat"},
  };
  for (const Bad& b : bad) {
    const RunResult r = run_program(dir, b.args);
    EXPECT_EQ(r.status, 2) << b.message;
    EXPECT_NE(r.errors.find(b.message), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "out")) << b.message;
  }
}

// Whether the process runs the program and has its own Ctrl-C handler in place (the caught
// signals in /proc: before the exec the child is still a copy of this test).
bool catches_sigint(pid_t pid, const fs::path& bin) {
  std::error_code ec;
  if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != fs::canonical(bin, ec)) return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
  }
  return false;
}

TEST(OptimizeCli, CtrlCWritesTheBestSoFar) {
  const fs::path dir = setup("optimize_interrupt", 60);
  // a fine grid on one thread: long enough to be interrupted in its first batch
  std::vector<std::string> a = args("part", {"-j", "1", "--grid-points", "60"});
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    const std::string bin = albedra_bin().string();
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  // interrupt once the handler is in place (a signal before it would kill the program), and
  // the first batch has begun: it is set up within microseconds of the handler
  for (int k = 0; k < 6000 && !catches_sigint(pid, albedra_bin()); ++k) usleep(5000);
  usleep(100000);
  kill(pid, SIGINT);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 130);
  const nlohmann::json best = nlohmann::json::parse(read_file(dir / "part" / "best.json"));
  EXPECT_TRUE(best["stopped"].get<bool>());
  EXPECT_TRUE(best["design"].is_object());
  EXPECT_TRUE(fs::is_regular_file(dir / "part" / "best" / "summary.json"));
  // part of the grid it was running when interrupted
  const std::size_t rows = lines_of(read_file(dir / "part" / "trace.csv")).size() - 1;
  EXPECT_GT(rows, 0u);
  EXPECT_LT(rows, 60u * 13u);
  EXPECT_EQ(best["evaluations"].get<std::size_t>(), rows);
}

}  // namespace
}  // namespace albedra::test
