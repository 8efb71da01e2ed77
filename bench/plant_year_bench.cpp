// A whole default plant-year (365 days at 15-minute steps, print level 0): in process, and
// as the whole program.  Reports peak memory of the program run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "albedra/albedra.h"
#include "api/sun_cache.h"
#include "driver/driver.h"
#include "input/weather_file.h"
#include "bench_year.h"

namespace {

namespace fs = std::filesystem;

const char* const PLANT_GONOGO =
    "BENCHMARK: DEFAULT PLANT, GO/NO-GO DISPATCH\n"
    "&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN / &NMLSTRG /\n"
    "&DISPATCH / &PRNTOUT NDAL=365 / &PRSTIC /\n";
const char* const PLANT_VMAX =
    "BENCHMARK: DEFAULT PLANT, VALUE-MAXIMIZING DISPATCH\n"
    "&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN / &NMLSTRG /\n"
    "&DISPATCH IDISP=1 / &PRNTOUT NDAL=365 / &PRSTIC /\n";

const std::string& weather_text() { return bench_year_text(); }

// A null stream buffer: the outputs are formatted but not kept.
struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void year_in_process(benchmark::State& st, const char* plant) {
  NullBuf nb;
  std::ostream null(&nb);
  for (auto _ : st) {
    auto S = std::make_unique<albedra::SimState>();
    albedra::WeatherFile wf = albedra::WeatherFile::from_text(weather_text(), "ALBWEA77.dat");
    albedra::Io io{null, null, null, null, &wf};
    albedra::run_plant_year(*S, io, plant, "ALBNML.DAT");
    benchmark::DoNotOptimize(S->tot.YGPFT);
  }
}

void year_program(benchmark::State& st, const char* plant) {
  const fs::path dir = fs::temp_directory_path() / ("albedra-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "ALBWEA77.dat") << weather_text();
  std::ofstream(dir / "ALBNML.DAT") << plant;
  const std::string bin = (fs::path(ALBEDRA_BINARY_DIR_BENCH) / "albedra").string();
  long peak_kb = 0;
  for (auto _ : st) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(127);
      execl(bin.c_str(), bin.c_str(), dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) st.SkipWithError("albedra failed");
    peak_kb = std::max(peak_kb, ru.ru_maxrss);
  }
  st.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
  fs::remove_all(dir);
}

// The yardstick of the whole program: gzip -1 compressing the same weather file to nothing.
void gzip_weather(benchmark::State& st) {
  const fs::path dir = fs::temp_directory_path() / ("albedra-bench-gzip-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "ALBWEA77.dat").string();
  std::ofstream(file) << weather_text();
  for (auto _ : st) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(127);
      execlp("gzip", "gzip", "-1", "-c", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) st.SkipWithError("gzip failed");
  }
  fs::remove_all(dir);
}

// The library call albedra::simulate() of a default plant-year (the call the Python package
// makes), with and without the step series kept.
void year_api(benchmark::State& st, bool keep_steps) {
  const albedra::Weather w = albedra::Weather::from_text(weather_text(), "ALBWEA77.dat");
  const albedra::Plant plant;
  albedra::Options o;
  o.keep_steps = keep_steps;
  for (auto _ : st) {
    albedra::Result r = albedra::simulate(plant, w, o);
    benchmark::DoNotOptimize(r.annual.net_electricity);
  }
}

// The parts of a run before its days: reading the weather text into its records, and the
// sun table (with the field efficiencies) made from the weather's header.
void weather_parse(benchmark::State& st) {
  for (auto _ : st) {
    auto y = albedra::WeatherYear::parse(weather_text(), "ALBWEA77.dat");
    benchmark::DoNotOptimize(y->records());
  }
}

void sun_table(benchmark::State& st) {
  const albedra::Plant plant;
  for (auto _ : st) benchmark::DoNotOptimize(albedra::sun_table_for(plant, weather_text()));
}

}  // namespace

BENCHMARK(weather_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(sun_table)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(year_api, steps, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(year_api, no_steps, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(year_in_process, gonogo, PLANT_GONOGO)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(year_in_process, value_max, PLANT_VMAX)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(year_program, gonogo, PLANT_GONOGO)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(year_program, value_max, PLANT_VMAX)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(gzip_weather)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
