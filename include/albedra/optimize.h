// The best plant within bounds: a bounded search over design quantities and plant variables
// (by the names Plant::set takes) for the lowest or highest value of an objective of the
// plant-year (its net electricity, LCOE, revenue or net value).
//
//   albedra::OptimizeSpec request;
//   request.axes = {{.name = "solar_multiple", .from = 1, .to = 4},
//                {.name = "storage_hours", .from = 2, .to = 18, .step = 0.5}};
//   request.objective = "lcoe";
//   albedra::OptimizeOutcome o = albedra::optimize(plant, weather, request, {});
//   o.trace[o.best].x  // the best design found
//
// The search is a thin loop over the sweep engine: a global pass (a coarse grid of the box,
// or NLopt's DIRECT-L) proposes points, local refinements (NLopt's BOBYQA, COBYLA,
// Nelder-Mead or Sbplx, one optimizer object per thread) start from the best of them, and
// every batch of points they propose is run by albedra::sweep on many threads.  An axis
// with a step takes only the values FROM + k STEP; the refinement searches the axes
// without one and a compass search on the lattice the axes with one.  The same inputs give
// the same trace, whatever the thread count.
#pragma once

#include <atomic>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "albedra/albedra.h"

namespace albedra {

// One bounded axis of the search.
struct OptimizeAxis {
  std::string name;   // a design quantity ("solar_multiple") or a plant variable as Plant::set
                      // takes it ("RS", "PA(28)"); design quantities size the plant first, the
                      // plant variables are set on top
  double from = 0;    // lower bound
  double to = 0;      // upper bound, above from
  double step = 0;    // > 0: only from + k step (k = 0, 1, ...) up to to; 0: any value
};

// An objective: a number of a completed run, minimized or maximized.
struct ObjectiveInfo {
  const char* name;  // "net_electricity"
  const char* unit;  // "MWh(e)"
  bool maximize;
  bool needs_prices;  // revenue and net value: a price series or tariff prices
  const char* meaning;
  double (*value)(const Result& r);
};
std::span<const ObjectiveInfo> optimize_objectives();
const ObjectiveInfo* find_objective(std::string_view name);

struct OptimizeSpec {
  std::vector<OptimizeAxis> axes;
  // Design quantities not searched: every design is sized with these and its own at once (a
  // turbine's net power depends on the parasitics of the field it is sized with).
  Design design;
  std::string objective = "net_electricity";
  std::string global = "grid";    // "grid" (a coarse grid, run in parallel) or "direct" (DIRECT-L)
  std::string local = "bobyqa";   // "bobyqa", "cobyla", "neldermead", "sbplx" or "none"
  int grid_points = 0;            // grid points per axis (0: 11 for one or two axes, 6 for three,
                                  // 4 for four, 3 beyond); also the landscape's resolution
  int starts = 4;                 // local refinements, from the best local optima of the global pass
  int direct_evaluations = 0;     // budget of DIRECT-L (0: 60 per axis)
  int local_evaluations = 0;      // budget of each local refinement (0: 30 per axis)
  double xtol = 1e-3;             // local convergence: a move below this share of every axis's span
};

// One evaluation of the search.
struct Evaluation {
  std::string phase;             // "grid", "direct", "local", "polish", "landscape"
  int start = -1;                // the local refinement it belongs to (-1: none)
  std::vector<double> x;         // the design, one value per axis
  double value = std::numeric_limits<double>::quiet_NaN();  // the objective (NaN: none, as for a
                                                             // run that did not complete)
  Status status = Status::Completed;
  std::string message;           // what stopped a run that did not complete
  bool ran = true;               // an evaluator sets it false for a point a stop kept from running
};

struct OptimizeOutcome {
  std::vector<Evaluation> trace;  // every evaluation, in the order run
  std::size_t best = 0;           // index of the best evaluation in trace
  bool found = false;             // some evaluation completed with a value of the objective
  bool stopped = false;           // the stop flag ended the search early
  double seconds = 0;             // wall time of the search
  // The landscape: the objective on a coarse grid of the first two axes (the others at the
  // best design's values); values row by row, the second axis varying fastest (NaN where
  // the run did not complete).  One axis: a line, ys empty.
  std::vector<double> xs, ys, values;
};

// What runs a batch of points: fills out[i] (value, status, message) for points[i].
using OptimizeEvaluate = std::function<void(const std::vector<std::vector<double>>& points,
                                            std::vector<Evaluation>& out)>;

struct OptimizeControl {
  const std::atomic<bool>* stop = nullptr;  // when true no further batch starts
  // After each batch, from the calling thread: the trace so far (best set when found).
  std::function<void(const OptimizeOutcome& so_far)> progress;
};

// Checks the request on its own (objective, methods, bounds, steps); throws InputError naming
// the axis or the setting.
void check_optimize_spec(const OptimizeSpec& request);

// The search itself over any evaluator (a plant-year, a cluster, a test function).
OptimizeOutcome optimize_with(const OptimizeSpec& request, const OptimizeEvaluate& evaluate,
                              const OptimizeControl& control = {});

struct OptimizeOptions {
  unsigned threads = 0;                     // sweep threads (0: every core)
  Options run;                              // the options of each run (its costs and prices)
  const std::atomic<bool>* stop = nullptr;
  std::function<void(const OptimizeOutcome& so_far)> progress;
};

// Checks the request on the base plant as well: every axis names a design quantity or a variable
// the plant takes, at both bounds; an objective that needs prices has them (costs: those of
// the runs, null for the defaults, which have none).  Throws InputError naming the axis.
void check_optimize(const Plant& base, const OptimizeSpec& request, const Costs* costs = nullptr);
// The search on a plant and a weather year, its batches run by albedra::sweep.
OptimizeOutcome optimize(const Plant& base, const Weather& weather, const OptimizeSpec& request,
                         const OptimizeOptions& options = {});

// The plan of a batch: one variant per point, the axes as variables (values as text that
// reads back to the same number).
SweepPlan optimize_plan(const OptimizeSpec& request, const std::vector<std::vector<double>>& points);
// The plant of one design.  Throws InputError.
Plant optimize_plant(const Plant& base, const OptimizeSpec& request, std::span<const double> x);
// The objective of a run (NaN unless it completed with a finite value).
double objective_value(const OptimizeSpec& request, const Result& r);
// The objective of one design, as a plain function of a vector (NaN when the run does not
// complete): what scipy.optimize or another optimizer can drive.
double evaluate_design(const Plant& base, const Weather& weather, const OptimizeSpec& request,
                       std::span<const double> x, const Options& options = {});
// One design's evaluation: the value, the status and the message of its run.
Evaluation evaluate_point(const Plant& base, const Weather& weather, const OptimizeSpec& request,
                          std::span<const double> x, const Options& options = {});
// optimize.html: one self-contained page (charts and data inlined, no network) with the
// landscape as a heat map (a line for one axis), the path of the search over it, the
// optimum and the trace.  Throws std::runtime_error when built without the HTML report.
std::string optimize_html(const OptimizeSpec& request, const OptimizeOutcome& o, std::string_view title,
                          std::string_view weather);
// A value as the trace and the plans write it: the shortest text that reads back to it.
std::string optimize_number(double v);

}  // namespace albedra
