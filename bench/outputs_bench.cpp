// What the outputs people analyse cost on top of a plant-year: simulate() with nothing kept,
// with the legacy files, and with the step series written as CSV and the summary as JSON.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "albedra/albedra.h"
#include "weather/weather_tool.h"

namespace {

struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const albedra::Weather& year() {
  static const albedra::Weather w = albedra::Weather::from_text(
      albedra::weather::legacy_text(albedra::weather::synth_series(34.897, 117.022, 8, 1977), 1977,
                                    "BENCHMARK YEAR", 0.25),
      "ALBWEA77.dat");
  return w;
}

albedra::Plant plant() {
  albedra::Plant p;
  p.set("NDAL", 365.0);
  return p;
}

void api_year(benchmark::State& st) {
  const albedra::Plant p = plant();
  for (auto _ : st) benchmark::DoNotOptimize(albedra::simulate(p, year()).annual.net_electricity);
}

void api_year_legacy(benchmark::State& st) {
  const albedra::Plant p = plant();
  NullBuf nb;
  std::ostream null(&nb);
  albedra::Options o;
  o.report = o.energy = o.trace = o.console = &null;
  for (auto _ : st) benchmark::DoNotOptimize(albedra::simulate(p, year(), o).annual.net_electricity);
}

void api_year_legacy_csv_json(benchmark::State& st) {
  const albedra::Plant p = plant();
  NullBuf nb;
  std::ostream null(&nb);
  albedra::Options o;
  o.report = o.energy = o.trace = o.console = &null;
  o.keep_steps = true;
  for (auto _ : st) {
    const albedra::Result r = albedra::simulate(p, year(), o);
    albedra::write_steps_csv(r, null);
    albedra::write_daily_csv(r, null);
    albedra::write_monthly_csv(r, null);
    benchmark::DoNotOptimize(albedra::summary_json(r).size());
  }
}

}  // namespace

BENCHMARK(api_year)->Unit(benchmark::kMillisecond);
BENCHMARK(api_year_legacy)->Unit(benchmark::kMillisecond);
BENCHMARK(api_year_legacy_csv_json)->Unit(benchmark::kMillisecond);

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
