// The optimizer in process: the LCOE search over solar multiple and storage hours (and the
// turbine's size) of the default plant on a synthetic year, on 15 threads, beside a grid of
// the same two axes at steps of 0.05 and 0.25 h run by the sweep engine; the counters give
// the evaluations and the objective found against the grid's best.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "albedra/optimize.h"
#include "bench_year.h"

namespace {

albedra::OptimizeSpec lcoe_spec(bool turbine) {
  albedra::OptimizeSpec request;
  request.axes = {{.name = "solar_multiple", .from = 1, .to = 4}, {.name = "storage_hours", .from = 2, .to = 18}};
  if (turbine) request.axes.push_back({.name = "turbine_mwe", .from = 50, .to = 200});
  request.objective = "lcoe";
  return request;
}

// The grid's best LCOE of the two axes, once.
double grid_best() {
  static const double best = [] {
    const albedra::SweepPlan plan = albedra::grid_plan({"solar_multiple=1:4:0.05", "storage_hours=2:18:0.25"});
    albedra::SweepOptions o;
    o.threads = 15;
    double b = INFINITY;
    o.done = [&](std::size_t, const albedra::Result& r) {
      if (r.economics && std::isfinite(r.economics->lcoe)) b = std::min(b, r.economics->lcoe);
    };
    albedra::sweep(albedra::Plant(), &bench_year(), plan, o);
    return b;
  }();
  return best;
}

// Argument: 0 two axes, 1 three (the turbine's size added).
void optimize_lcoe(benchmark::State& st) {
  const albedra::OptimizeSpec request = lcoe_spec(st.range(0) != 0);
  const double grid = grid_best();
  albedra::OptimizeOptions options;
  options.threads = 15;
  double value = 0;
  std::size_t evaluations = 0;
  for (auto _ : st) {
    const albedra::OptimizeOutcome o = albedra::optimize(albedra::Plant(), bench_year(), request, options);
    value = o.trace[o.best].value;
    evaluations = o.trace.size();
  }
  st.counters["evaluations"] = static_cast<double>(evaluations);
  st.counters["lcoe"] = value;
  st.counters["grid_best_2axes"] = grid;
  st.counters["gap_pct"] = (value - grid) / grid * 100;
}

// The grid itself, for its time.
void grid_lcoe(benchmark::State& st) {
  const albedra::SweepPlan plan = albedra::grid_plan({"solar_multiple=1:4:0.05", "storage_hours=2:18:0.25"});
  for (auto _ : st) {
    albedra::SweepOptions o;
    o.threads = 15;
    benchmark::DoNotOptimize(albedra::sweep(albedra::Plant(), &bench_year(), plan, o));
  }
  st.counters["evaluations"] = static_cast<double>(plan.variants.size());
}

}  // namespace

BENCHMARK(optimize_lcoe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grid_lcoe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
