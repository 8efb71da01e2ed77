// The optimizer: optima known by construction (test functions and a plant), stepped axes,
// runs that fail, a stop, the same trace on any thread count, and bad requests refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "albedra/optimize.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

// An evaluator of a test function; a point where `fails` is true is a component error.
OptimizeEvaluate function_of(std::function<double(const std::vector<double>&)> f,
                             std::function<bool(const std::vector<double>&)> fails = nullptr) {
  return [f, fails](const std::vector<std::vector<double>>& points, std::vector<Evaluation>& out) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (fails && fails(points[i])) {
        out[i].status = Status::ComponentError;
        out[i].message = "refused here";
      } else {
        out[i].value = f(points[i]);
      }
    }
  };
}

double sq(double v) { return v * v; }

struct Case {
  const char* name;
  std::vector<OptimizeAxis> axes;
  std::function<double(const std::vector<double>&)> f;  // maximized (net_electricity)
  std::vector<double> optimum;
  double tolerance;                  // on every coordinate
  std::size_t max_evaluations;
  std::string global = "grid";
  std::string local = "bobyqa";
};

TEST(Optimize, FindsOptimaKnownByConstruction) {
  const Case cases[] = {
      {.name = "a smooth hill inside the box",
       .axes = {{.name = "sm", .from = 1, .to = 4}, {.name = "h", .from = 2, .to = 18}},
       .f = [](const std::vector<double>& x) { return 100 - sq(x[0] - 2.37) - sq((x[1] - 9.6) / 4); },
       .optimum = {2.37, 9.6}, .tolerance = 0.02, .max_evaluations = 250},
      {.name = "a hill with a tilted valley",
       .axes = {{.name = "sm", .from = 1, .to = 4}, {.name = "h", .from = 2, .to = 18}},
       .f = [](const std::vector<double>& x) { return 50 - sq(x[0] - 1.8) - sq(x[1] / 8 - x[0] / 2 - 0.4) * 10; },
       .optimum = {1.8, 10.4}, .tolerance = 0.05, .max_evaluations = 250},
      {.name = "the best on a corner",
       .axes = {{.name = "a", .from = 0, .to = 1}, {.name = "b", .from = -3, .to = 3}},
       .f = [](const std::vector<double>& x) { return x[0] - 0.1 * x[1]; },
       .optimum = {1, -3}, .tolerance = 1e-9, .max_evaluations = 250},
      {.name = "a higher, narrower peak away from a broad one",
       .axes = {{.name = "a", .from = 0, .to = 10}, {.name = "b", .from = 0, .to = 10}},
       .f = [](const std::vector<double>& x) {
         return 10 * std::exp(-(sq(x[0] - 2) + sq(x[1] - 2)) / 8) + 12 * std::exp(-(sq(x[0] - 7.5) + sq(x[1] - 8)) / 1.5);
       },
       .optimum = {7.5, 8}, .tolerance = 0.05, .max_evaluations = 250},
      {.name = "one axis",
       .axes = {{.name = "a", .from = -1, .to = 1}},
       .f = [](const std::vector<double>& x) { return -sq(x[0] - 0.123); },
       .optimum = {0.123}, .tolerance = 0.005, .max_evaluations = 60},
      {.name = "three axes",
       .axes = {{.name = "a", .from = 0, .to = 1}, {.name = "b", .from = 0, .to = 1}, {.name = "c", .from = 50, .to = 200}},
       .f = [](const std::vector<double>& x) { return -sq(x[0] - 0.3) - sq(x[1] - 0.8) - sq((x[2] - 120) / 150); },
       .optimum = {0.3, 0.8, 120}, .tolerance = 0.01 * 150, .max_evaluations = 450},
      {.name = "a stepped axis: the lattice point nearest the hill's top",
       .axes = {{.name = "sm", .from = 1, .to = 4}, {.name = "h", .from = 2, .to = 18, .step = 0.5}},
       .f = [](const std::vector<double>& x) { return 100 - sq(x[0] - 2.37) - sq((x[1] - 9.6) / 4); },
       .optimum = {2.37, 9.5}, .tolerance = 0.02, .max_evaluations = 250},
      {.name = "every axis stepped",
       .axes = {{.name = "a", .from = 0, .to = 10, .step = 1}, {.name = "b", .from = 0, .to = 100, .step = 5}},
       .f = [](const std::vector<double>& x) { return -sq(x[0] - 6.2) - sq((x[1] - 41) / 10); },
       .optimum = {6, 40}, .tolerance = 0, .max_evaluations = 250},
      {.name = "DIRECT-L, then BOBYQA",
       .axes = {{.name = "sm", .from = 1, .to = 4}, {.name = "h", .from = 2, .to = 18}},
       .f = [](const std::vector<double>& x) { return 100 - sq(x[0] - 2.37) - sq((x[1] - 9.6) / 4); },
       .optimum = {2.37, 9.6}, .tolerance = 0.02, .max_evaluations = 300, .global = "direct"},
      {.name = "COBYLA",
       .axes = {{.name = "sm", .from = 1, .to = 4}, {.name = "h", .from = 2, .to = 18}},
       .f = [](const std::vector<double>& x) { return 100 - sq(x[0] - 2.37) - sq((x[1] - 9.6) / 4); },
       .optimum = {2.37, 9.6}, .tolerance = 0.03, .max_evaluations = 300, .local = "cobyla"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptimizeSpec request;
    request.axes = c.axes;
    request.global = c.global;
    request.local = c.local;
    const OptimizeOutcome o = optimize_with(request, function_of(c.f));
    ASSERT_TRUE(o.found);
    EXPECT_FALSE(o.stopped);
    EXPECT_LE(o.trace.size(), c.max_evaluations);
    const Evaluation& best = o.trace[o.best];
    for (std::size_t a = 0; a < c.optimum.size(); ++a) EXPECT_NEAR(best.x[a], c.optimum[a], c.tolerance) << "axis " << a;
    // the best is the best of the trace, every point in the box and on its lattice, none twice
    std::set<std::vector<double>> seen;
    for (const Evaluation& e : o.trace) {
      EXPECT_LE(e.value, best.value);
      EXPECT_TRUE(seen.insert(e.x).second) << "a point evaluated twice";
      for (std::size_t a = 0; a < c.axes.size(); ++a) {
        EXPECT_GE(e.x[a], c.axes[a].from);
        EXPECT_LE(e.x[a], c.axes[a].to);
        if (c.axes[a].step > 0) {
          const double k = (e.x[a] - c.axes[a].from) / c.axes[a].step;
          EXPECT_NEAR(k, std::round(k), 1e-9) << "off the lattice: " << e.x[a];
        }
      }
    }
    // the landscape covers the first two axes
    EXPECT_EQ(o.xs.size(), 11u);
    EXPECT_EQ(o.values.size(), o.xs.size() * std::max<std::size_t>(o.ys.size(), 1));
  }
}

TEST(Optimize, RunsThatFailAreRecordedAndAvoided) {
  OptimizeSpec request;
  request.axes = {{.name = "a", .from = 0, .to = 1}, {.name = "b", .from = 0, .to = 1}};
  // the unconstrained top (0.9, 0.9) lies where the runs fail
  const auto f = [](const std::vector<double>& x) { return -sq(x[0] - 0.9) - sq(x[1] - 0.9); };
  const auto fails = [](const std::vector<double>& x) { return x[0] + x[1] > 1.5; };
  const OptimizeOutcome o = optimize_with(request, function_of(f, fails));
  ASSERT_TRUE(o.found);
  const Evaluation& best = o.trace[o.best];
  EXPECT_EQ(best.status, Status::Completed);
  EXPECT_LE(best.x[0] + best.x[1], 1.5);
  EXPECT_NEAR(best.x[0] + best.x[1], 1.5, 0.03);  // on the edge of the region that runs
  std::size_t failed = 0;
  for (const Evaluation& e : o.trace) {
    if (e.status != Status::Completed) {
      ++failed;
      EXPECT_EQ(e.message, "refused here");
      EXPECT_TRUE(std::isnan(e.value));
    }
  }
  EXPECT_GT(failed, 0u);
  // NaN in the landscape where the runs failed
  EXPECT_TRUE(std::isnan(o.values.back()));

  // a run that completes without a value (as a plant with no electricity has no LCOE)
  const OptimizeOutcome nan = optimize_with(request, function_of([&](const std::vector<double>& x) {
    return x[0] > 0.8 ? std::numeric_limits<double>::quiet_NaN() : f(x);
  }));
  ASSERT_TRUE(nan.found);
  EXPECT_LE(nan.trace[nan.best].x[0], 0.8);
  EXPECT_NEAR(nan.trace[nan.best].x[0], 0.8, 0.01);
  const auto without = std::find_if(nan.trace.begin(), nan.trace.end(), [](const Evaluation& e) { return e.x[0] > 0.8; });
  ASSERT_NE(without, nan.trace.end());
  EXPECT_EQ(without->status, Status::Completed);
  EXPECT_TRUE(std::isnan(without->value));
  EXPECT_EQ(without->message, "completed without a value of net_electricity");

  // nothing completes: no best, and no refinement from nowhere
  const OptimizeOutcome none = optimize_with(request, function_of(f, [](const std::vector<double>&) { return true; }));
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.trace.size(), 121u);
}

TEST(Optimize, AStopEndsTheSearchWithTheBestSoFar) {
  OptimizeSpec request;
  request.axes = {{.name = "a", .from = 0, .to = 1}, {.name = "b", .from = 0, .to = 1}};
  std::atomic<bool> stop{false};
  OptimizeControl control;
  control.stop = &stop;
  std::size_t batches = 0;
  control.progress = [&](const OptimizeOutcome&) {
    if (++batches == 3) stop.store(true);
  };
  const OptimizeOutcome o =
      optimize_with(request, function_of([](const std::vector<double>& x) { return -sq(x[0] - 0.33) - sq(x[1] - 0.61); }), control);
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(batches, 3u);
  ASSERT_TRUE(o.found);
  EXPECT_GT(o.trace.size(), 121u);
  EXPECT_LT(o.trace.size(), 121u + 4u * 3u);
}

// The weather of a short run, and a plant whose net electricity is highest, by construction,
// at the best mirror reflectivity and the smallest constant parasitic load.
struct ShortYear : ::testing::Test {
  Weather weather = Weather::from_text(clear_weather(6), "clear.dat");
  Plant plant;
};

TEST_F(ShortYear, FindsThePlantsBestCorner) {
  OptimizeSpec request;
  request.axes = {{.name = "RFLCTY", .from = 0.6, .to = 1}, {.name = "PA(13)", .from = 0.5, .to = 3}};
  OptimizeOptions options;
  options.threads = 4;
  const OptimizeOutcome o = optimize(plant, weather, request, options);
  ASSERT_TRUE(o.found);
  const Evaluation& best = o.trace[o.best];
  EXPECT_EQ(best.x, (std::vector<double>{1, 0.5}));
  Plant corner = plant;
  corner.set("RFLCTY", 1.0);
  corner.set("PA(13)", 0.5);
  EXPECT_EQ(best.value, simulate(corner, weather).annual.net_electricity);
  EXPECT_EQ(optimize_plant(plant, request, best.x), corner);
  EXPECT_EQ(evaluate_design(plant, weather, request, best.x), best.value);
  // the landscape falls away from the corner: every value below the best
  for (double v : o.values) EXPECT_LE(v, best.value);
}

TEST_F(ShortYear, DesignQuantitiesSizeThePlantAndCostsPriceIt) {
  OptimizeSpec request;
  request.axes = {{.name = "solar_multiple", .from = 1, .to = 3}, {.name = "storage_hours", .from = 2, .to = 12, .step = 2}};
  request.objective = "lcoe";
  OptimizeOptions options;
  options.threads = 4;
  const OptimizeOutcome o = optimize(plant, weather, request, options);
  ASSERT_TRUE(o.found);
  const Evaluation& best = o.trace[o.best];
  EXPECT_EQ(std::fmod(best.x[1], 2.0), 0.0);
  Design d;
  d.solar_multiple = best.x[0];
  d.storage_hours = best.x[1];
  const Plant sized = plant.design(d);
  EXPECT_EQ(optimize_plant(plant, request, best.x), sized);
  EXPECT_EQ(best.value, simulate(sized, weather).economics->lcoe);
  for (const Evaluation& e : o.trace) EXPECT_GE(e.value, best.value);  // minimized

  // revenue at one price every hour is that price times the net electricity: its best is the
  // plant's best corner, by construction
  auto costs = std::make_shared<Costs>();
  costs->prices.hourly.assign(8760, 50.0);
  costs->prices.hourly_source = "flat.csv";
  OptimizeSpec rev;
  rev.axes = {{.name = "RFLCTY", .from = 0.6, .to = 1}, {.name = "PA(13)", .from = 0.5, .to = 3}};
  rev.objective = "revenue";
  options.run.costs = costs;
  const OptimizeOutcome r = optimize(plant, weather, rev, options);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.trace[r.best].x, (std::vector<double>{1, 0.5}));
  Options with_prices;
  with_prices.costs = costs;
  const Result corner = simulate(optimize_plant(plant, rev, r.trace[r.best].x), weather, with_prices);
  EXPECT_NEAR(r.trace[r.best].value, 50.0 * corner.annual.net_electricity, 1e-6 * r.trace[r.best].value);
}

TEST_F(ShortYear, TheSameInputsGiveTheSameTraceOnAnyThreadCount) {
  OptimizeSpec request;
  request.axes = {{.name = "EMAX", .from = 0, .to = 1500}, {.name = "PTSMAX", .from = 200, .to = 500, .step = 25}};
  request.objective = "net_electricity";
  auto run = [&](unsigned threads) {
    OptimizeOptions options;
    options.threads = threads;
    return optimize(plant, weather, request, options);
  };
  const OptimizeOutcome a = run(1), b = run(8);
  ASSERT_EQ(a.trace.size(), b.trace.size());
  for (std::size_t i = 0; i < a.trace.size(); ++i) {
    EXPECT_EQ(a.trace[i].x, b.trace[i].x) << i;
    EXPECT_EQ(a.trace[i].phase, b.trace[i].phase) << i;
    EXPECT_EQ(a.trace[i].start, b.trace[i].start) << i;
    EXPECT_TRUE(a.trace[i].value == b.trace[i].value || (std::isnan(a.trace[i].value) && std::isnan(b.trace[i].value))) << i;
  }
  EXPECT_EQ(a.best, b.best);
}

TEST_F(ShortYear, BadRequestsAreRefusedBeforeAnythingRuns) {
  struct Bad {
    std::vector<OptimizeAxis> axes;
    std::string objective = "net_electricity";
    std::string message;
  };
  const Bad bad[] = {
      {.axes = {{.name = "NOSUCH", .from = 0, .to = 1}}, .message = "--vary NOSUCH: 'NOSUCH' is no design quantity or plant variable"},
      {.axes = {{.name = "EMAX", .from = 900, .to = 100}}, .message = "--vary EMAX=900:100: the lower bound must be below the upper bound"},
      {.axes = {{.name = "EMAX", .from = 100, .to = 100}}, .message = "the lower bound must be below the upper bound"},
      {.axes = {{.name = "RFLCTY", .from = 0.5, .to = 1.5}}, .message = "--vary RFLCTY=0.5:1.5: "},
      {.axes = {{.name = "EMAX", .from = 0, .to = 10}, {.name = "emax", .from = 0, .to = 5}}, .message = "--vary emax: named twice"},
      {.axes = {{.name = "EMAX", .from = 0, .to = 10, .step = 20}}, .message = "--step EMAX=20: a step above 0 and at most the span 10"},
      {.axes = {{.name = "NDAL", .from = 1, .to = 5}}, .message = "NDAL is an integer"},
      {.axes = {{.name = "EMAX", .from = 0, .to = 10}}, .objective = "profit", .message = "--objective profit: not an objective"},
      {.axes = {}, .message = "--vary: no axis"},
      {.axes = {{.name = "solar_multiple", .from = 0.01, .to = 3}}, .message = "--vary solar_multiple=0.01:3: solar_multiple is accepted from "},
      {.axes = {{.name = "EMAX", .from = 0, .to = 10}}, .objective = "revenue", .message = "--objective revenue needs prices"},
      {.axes = {{.name = "EMAX", .from = 0, .to = 10}}, .objective = "net_value", .message = "--objective net_value needs prices"},
  };
  for (const Bad& b : bad) {
    OptimizeSpec request;
    request.axes = b.axes;
    request.objective = b.objective;
    std::size_t ran = 0;
    OptimizeOptions options;
    options.progress = [&](const OptimizeOutcome&) { ++ran; };
    const std::string e = error_of([&] { optimize(plant, weather, request, options); });
    EXPECT_NE(e.find(b.message), std::string::npos) << e;
    EXPECT_EQ(ran, 0u);
  }
  // a global grid beyond a million points
  OptimizeSpec huge;
  huge.axes = {{.name = "EMAX", .from = 0, .to = 1}, {.name = "RS", .from = 1, .to = 2}, {.name = "FS", .from = 1, .to = 2}};
  huge.grid_points = 101;
  EXPECT_NE(error_of([&] { check_optimize_spec(huge); }).find("more than a million"), std::string::npos);

  // the range the variable accepts is named
  OptimizeSpec request;
  request.axes = {{.name = "RFLCTY", .from = 0.5, .to = 1.5}};
  EXPECT_NE(error_of([&] { check_optimize(plant, request); }).find("0..1"), std::string::npos);
}

}  // namespace
}  // namespace albedra::test
