#include "support/test_support.h"

#include "albedra/albedra.h"
#include "weather/weather_tool.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace albedra::test {

std::filesystem::path shared_dir() {
  if (const char* env = std::getenv("ALBEDRA_SHARED")) return env;
  std::filesystem::path p = std::filesystem::path(ALBEDRA_SOURCE_DIR).parent_path() / "shared";
  if (std::filesystem::exists(p / "weather")) return p;
  return {};
}

std::filesystem::path albedra_bin() {
  if (const char* env = std::getenv("ALBEDRA_BIN")) return env;
  return std::filesystem::path(ALBEDRA_BINARY_DIR) / "albedra";
}

std::filesystem::path scratch_dir(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(ALBEDRA_BINARY_DIR) / "scratch" / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  f << text;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const Weather& synthetic_year() {
  static const Weather w = Weather::from_text(
      weather::legacy_text(weather::synth_series(34.897, 117.022, 8, 1977), 1977, "SYNTHETIC TEST YEAR", 0.25),
      "ALBWEA77.dat");
  return w;
}

}  // namespace albedra::test

#include <cmath>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/commands.h"

namespace albedra::test {

namespace {

RunResult run_binary(const std::string& bin, const std::filesystem::path& dir,
                     const std::vector<std::string>& args) {
  RunResult r;
  const std::filesystem::path out = dir / "console.out", err = dir / "console.err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.console = read_file(out);
  r.errors = read_file(err);
  return r;
}

}  // namespace

RunResult run_program(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return run_binary(albedra_bin().string(), dir, args);
}

RunResult run_weather_tool(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return run_binary((std::filesystem::path(ALBEDRA_BINARY_DIR) / "albedra-weather").string(), dir, args);
}

RunResult run_in_process(const std::filesystem::path& dir) {
  RunResult r;
  std::ostringstream con, err;
  r.status = ALBEDRA(dir, con, err);
  r.console = con.str();
  r.errors = err.str();
  return r;
}

std::string clear_weather(int days, double delt, int year, double wind, double dbt, double dpt,
                          double sp) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%4d %-75s\n", year, "CLEAR TEST DAYS");
  std::string s = buf;
  const int n = static_cast<int>(std::lround(24.0 / delt));
  for (int d = 0; d < days; ++d) {
    for (int r = 1; r <= n; ++r) {
      const double h = r * delt;
      // a plain clear day: 0 before 6 and after 18, a sine hump of 950 W/m2 at noon
      const double dni = (h > 6.0 && h < 18.0) ? 950.0 * std::sin((h - 6.0) / 12.0 * 3.14159265358979) : 0.0;
      std::snprintf(buf, sizeof buf, "%.1f 270 %.2f %.1f %.2f %.1f\n", dni, wind, dpt, sp, dbt);
      s += buf;
    }
  }
  return s;
}

}  // namespace albedra::test

namespace albedra::test {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void set_grid(SimState& S) {
  for (int32_t K = 1; K <= S.run.NSTEP; ++K) S.run.TIM[K] = 0.25f * static_cast<float>(K - 1);
}

void set_flags(SimState& S, int32_t off, int32_t stup, int32_t rate, int32_t drat) {
  S.trb.ITOFF = off;
  S.trb.ITSTUP = stup;
  S.trb.ITRATE = rate;
  S.trb.ITDRAT = drat;
}

}  // namespace albedra::test
