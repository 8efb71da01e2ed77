// What the outputs people analyse cost on top of a plant-year: simulate() with nothing kept,
// with the legacy files, and with the step series written as CSV and the summary as JSON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <streambuf>

#include "albedra/albedra.h"
#include "bench_year.h"

namespace {

struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const albedra::Weather& year() { return bench_year(); }

albedra::Plant plant() {
  albedra::Plant p;
  p.set("NDAL", 365.0);
  return p;
}

void api_year(benchmark::State& st) {
  const albedra::Plant p = plant();
  for (auto _ : st) benchmark::DoNotOptimize(albedra::simulate(p, year()).annual.net_electricity);
}

// The legacy outputs written (and thrown away) as `albedra run` writes them.
albedra::Options legacy_to(std::ostream& null) {
  albedra::Options o;
  o.report = o.energy = o.trace = o.console = &null;
  o.energy_at_end = true;
  return o;
}

void api_year_legacy(benchmark::State& st) {
  const albedra::Plant p = plant();
  NullBuf nb;
  std::ostream null(&nb);
  const albedra::Options o = legacy_to(null);
  for (auto _ : st) benchmark::DoNotOptimize(albedra::simulate(p, year(), o).annual.net_electricity);
}

void api_year_legacy_csv_json(benchmark::State& st) {
  const albedra::Plant p = plant();
  NullBuf nb;
  std::ostream null(&nb);
  albedra::Options o = legacy_to(null);
  o.steps_csv = &null;  // as albedra run --csv writes it: while the run goes on
  for (auto _ : st) {
    const albedra::Result r = albedra::simulate(p, year(), o);
    albedra::write_daily_csv(r, null);
    albedra::write_monthly_csv(r, null);
    benchmark::DoNotOptimize(albedra::summary_json(r).size());
  }
}

}  // namespace

// On a shared machine the fastest repetition is the steadiest figure: "min" beside the median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(api_year)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(api_year_legacy)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(api_year_legacy_csv_json)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

namespace {
void csv_steps_only(benchmark::State& st) {
  const albedra::Plant p = plant();
  NullBuf nb;
  std::ostream null(&nb);
  albedra::Options o;
  o.keep_steps = true;
  const albedra::Result r = albedra::simulate(p, year(), o);
  for (auto _ : st) albedra::write_steps_csv(r, null);
}
void json_only(benchmark::State& st) {
  const albedra::Result r = albedra::simulate(plant(), year());
  for (auto _ : st) benchmark::DoNotOptimize(albedra::summary_json(r).size());
}
void keep_steps_only(benchmark::State& st) {
  const albedra::Plant p = plant();
  albedra::Options o;
  o.keep_steps = true;
  for (auto _ : st) benchmark::DoNotOptimize(albedra::simulate(p, year(), o).annual.net_electricity);
}
}  // namespace
BENCHMARK(csv_steps_only)->Unit(benchmark::kMillisecond);
BENCHMARK(json_only)->Unit(benchmark::kMillisecond);
BENCHMARK(keep_steps_only)->Unit(benchmark::kMillisecond);

namespace {
// The whole `albedra run` command on a default plant-year, as a user runs it: the legacy
// outputs alone, and with --csv --json.
void run_program(benchmark::State& st, bool csv_json) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("albedra-bench-run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "ALBWEA77.dat") << bench_year_text();
    std::ofstream(dir / "ALBNML.DAT")
        << "BENCHMARK: DEFAULT PLANT\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / "
           "&NMLPIPE / &NMLTRBN / &NMLSTRG /\n&DISPATCH / &PRNTOUT NDAL=365 / &PRSTIC /\n";
  }
  const std::string bin = (fs::path(ALBEDRA_BINARY_DIR_BENCH) / "albedra").string();
  const std::string plant = (dir / "ALBNML.DAT").string(), weather = (dir / "ALBWEA77.dat").string();
  const std::string out = (dir / "out").string();
  for (auto _ : st) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(127);
      if (csv_json) {
        execl(bin.c_str(), bin.c_str(), "run", "--plant", plant.c_str(), "--weather", weather.c_str(),
              "--out", out.c_str(), "--csv", "--json", static_cast<char*>(nullptr));
      } else {
        execl(bin.c_str(), bin.c_str(), "run", "--plant", plant.c_str(), "--weather", weather.c_str(),
              "--out", out.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) st.SkipWithError("albedra run failed");
  }
  fs::remove_all(dir);
}
}  // namespace
BENCHMARK_CAPTURE(run_program, legacy, false)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(run_program, csv_json, true)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
