// Helpers shared by the tests: a fresh state with string streams, and data paths.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "state/state.h"
#include "io/run_files.h"
#include "albedra/errors.h"

namespace albedra {
class Weather;
}

namespace albedra::test {

// A year of the synthetic weather at the default site (365 days, 15-minute steps), made once.
const Weather& synthetic_year();

// A fresh simulation state (every plant-file default) with in-memory output streams.
struct Fixture {
  SimState S{};
  std::ostringstream egen, trc, prt, con;
  Io io{egen, trc, prt, con, nullptr};
};

// The shared folder beside the repository (project documents, weather data), or empty when
// it is absent: tests that need it skip.
std::filesystem::path shared_dir();

// The albedra program built with the tests.
std::filesystem::path albedra_bin();

// A fresh scratch directory for a whole-run test.
std::filesystem::path scratch_dir(const std::string& name);

// Write text to a file.
void write_file(const std::filesystem::path& p, const std::string& text);
std::string read_file(const std::filesystem::path& p);

}  // namespace albedra::test

namespace albedra::test {

// A whole run of the albedra program in dir (the files already written there): exit
// status, console and error output.
struct RunResult {
  int status = -1;
  std::string console, errors;
};
RunResult run_program(const std::filesystem::path& dir, const std::vector<std::string>& args = {});

// A run of the albedra-weather program built with the tests, in dir.
RunResult run_weather_tool(const std::filesystem::path& dir, const std::vector<std::string>& args);

// A whole run in process (the same as the program without arguments).
RunResult run_in_process(const std::filesystem::path& dir);

// A weather file for the default site: header, then days of 24/delt records built from a
// clear-sky day (DNI [W/m2] by clock hour) with the given wind, temperatures and pressure.
std::string clear_weather(int days, double delt = 0.25, int year = 1977, double wind = 3.0,
                          double dbt = 80.0, double dpt = 40.0, double sp = 28.0);

}  // namespace albedra::test

namespace albedra::test {

// The message of the InputError that f throws, or "" when it throws none.
template <class F>
std::string error_of(F f) {
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The default time grid of 15-minute steps: TIM(K) = 0.25 (K - 1).
void set_grid(SimState& S);

// The four turbine flags ITOFF, ITSTUP, ITRATE, ITDRAT.
void set_flags(SimState& S, int32_t off, int32_t stup, int32_t rate, int32_t drat);

}  // namespace albedra::test
