// Sweeps of the default plant: plant-years a minute on 1 and on many threads, and the memory
// a worker thread adds (peak resident size over the weather year already read, per thread).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "albedra/albedra.h"
#include "bench_year.h"

namespace {

// Peak resident size [MB] (VmHWM), and its reset to the present size.
double peak_mb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Arguments: threads, variants.  The variants step the storage size (default plant otherwise).
void sweep_default_plant(benchmark::State& st) {
  const unsigned threads = static_cast<unsigned>(st.range(0));
  const std::size_t n = static_cast<std::size_t>(st.range(1));
  const albedra::Weather& w = bench_year();
  const albedra::SweepPlan plan =
      albedra::grid_plan({"EMAX=1000:" + std::to_string(1000 + n - 1) + ":1"});
  const albedra::Plant base;
  reset_peak();
  const double before = peak_mb();
  std::size_t years = 0;
  for (auto _ : st) {
    albedra::SweepOptions o;
    o.threads = threads;
    double sum = 0;
    o.done = [&](std::size_t, const albedra::Result& r) { sum += r.annual.net_electricity; };
    years += albedra::sweep(base, &w, plan, o);
    benchmark::DoNotOptimize(sum);
  }
  st.counters["plant_years_per_min"] =
      benchmark::Counter(static_cast<double>(years) * 60.0, benchmark::Counter::kIsRate);
  st.counters["MB_per_thread"] = (peak_mb() - before) / threads;
}

}  // namespace

BENCHMARK(sweep_default_plant)
    ->Args({1, 60})
    ->Args({4, 400})
    ->Args({8, 1000})
    ->Args({15, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
