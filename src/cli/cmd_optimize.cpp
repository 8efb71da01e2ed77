// albedra optimize: the best design within bounds, with the evidence (every evaluation, a
// landscape of the objective, the best plant's own outputs).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "albedra/optimize.h"
#include "cli/output_set.h"
#include "cli/subcommands.h"

namespace albedra::cli {

namespace {

namespace fs = std::filesystem;

// Set by SIGINT: no further batch starts; the best so far is written.
std::atomic<bool> g_stop{false};
extern "C" void on_optimize_sigint(int) { g_stop.store(true); }

struct OptimizeArgs {
  std::string plant, weather, out, objective = "net_electricity", global = "grid", local = "bobyqa";
  std::string costs, prices, design;
  std::vector<std::string> vary, steps;
  unsigned threads = 0;
  int grid_points = 0, starts = 4;
  bool quiet = false;
};

double parse_number(const std::string& text, const std::string& where) {
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  while (used < text.size() && text[used] == ' ') ++used;
  if (text.empty() || used != text.size() || !std::isfinite(v)) {
    throw UsageError(where + ": '" + text + "' is not a number");
  }
  return v;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t p = 0;
  for (;;) {
    const std::size_t e = s.find(sep, p);
    out.push_back(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
    if (e == std::string::npos) return out;
    p = e + 1;
  }
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

OptimizeSpec parse_spec(const OptimizeArgs& a) {
  OptimizeSpec request;
  for (const std::string& v : a.vary) {
    const std::size_t eq = v.find('=');
    const std::string where = "--vary " + v;
    if (eq == std::string::npos || eq == 0) throw UsageError(where + ": expected NAME=FROM:TO (or NAME=FROM:TO:STEP)");
    const std::vector<std::string> parts = split(v.substr(eq + 1), ':');
    if (parts.size() != 2 && parts.size() != 3) throw UsageError(where + ": expected NAME=FROM:TO (or NAME=FROM:TO:STEP)");
    OptimizeAxis axis;
    axis.name = v.substr(0, eq);
    axis.from = parse_number(parts[0], where);
    axis.to = parse_number(parts[1], where);
    if (parts.size() == 3) axis.step = parse_number(parts[2], where);
    request.axes.push_back(axis);
  }
  for (const std::string& s : a.steps) {
    const std::size_t eq = s.find('=');
    const std::string where = "--step " + s;
    if (eq == std::string::npos || eq == 0) throw UsageError(where + ": expected NAME=STEP");
    const std::string name = s.substr(0, eq);
    OptimizeAxis* axis = nullptr;
    for (OptimizeAxis& x : request.axes) {
      if (upper(x.name) == upper(name)) axis = &x;
    }
    if (axis == nullptr) throw UsageError(where + ": '" + name + "' is not an axis (--vary " + name + "=FROM:TO)");
    axis->step = parse_number(s.substr(eq + 1), where);
    if (axis->step <= 0) throw UsageError(where + ": the step must be above 0");
  }
  request.objective = a.objective;
  request.global = a.global;
  request.local = a.local;
  request.grid_points = a.grid_points;
  request.starts = a.starts;
  return request;
}

std::string design_text(const OptimizeSpec& request, const std::vector<double>& x) {
  std::string s;
  for (std::size_t i = 0; i < request.axes.size(); ++i) {
    s += (i > 0 ? ", " : "") + request.axes[i].name + "=" + optimize_number(x[i]);
  }
  return s;
}

std::string value_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string trace_csv(const OptimizeSpec& request, const OptimizeOutcome& o) {
  const ObjectiveInfo& obj = *find_objective(request.objective);
  std::string t = "evaluation,phase,start";
  for (const OptimizeAxis& a : request.axes) t += "," + csv_field(a.name);
  t += "," + csv_field(std::string(obj.name) + " [" + obj.unit + "]") + ",status,message\n";
  for (std::size_t i = 0; i < o.trace.size(); ++i) {
    const Evaluation& e = o.trace[i];
    t += std::to_string(i) + "," + e.phase + "," + (e.start >= 0 ? std::to_string(e.start) : "");
    for (double x : e.x) t += "," + optimize_number(x);
    std::string message = e.message;
    for (char& c : message) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    t += "," + optimize_number(e.value) + "," + status_name(e.status) + "," + csv_field(message) + "\n";
  }
  return t;
}

std::string landscape_csv(const OptimizeSpec& request, const OptimizeOutcome& o) {
  const ObjectiveInfo& obj = *find_objective(request.objective);
  std::string t = csv_field(request.axes[0].name);
  if (!o.ys.empty()) t += "," + csv_field(request.axes[1].name);
  t += "," + csv_field(std::string(obj.name) + " [" + obj.unit + "]") + "\n";
  const std::size_t ny = o.ys.empty() ? 1 : o.ys.size();
  for (std::size_t i = 0; i < o.xs.size(); ++i) {
    for (std::size_t j = 0; j < ny; ++j) {
      t += optimize_number(o.xs[i]);
      if (!o.ys.empty()) t += "," + optimize_number(o.ys[j]);
      const std::size_t k = i * ny + j;
      t += "," + (k < o.values.size() ? optimize_number(o.values[k]) : std::string()) + "\n";
    }
  }
  return t;
}

// Progress on stderr: a line redrawn on a terminal, else a line every few seconds.
class OptimizeProgress {
 public:
  OptimizeProgress(std::ostream& err, bool tty, bool quiet, const OptimizeSpec& request)
      : err_(err), tty_(tty), quiet_(quiet), spec_(request), last_(clock::now()) {}
  void tick(const OptimizeOutcome& o, bool final = false) {
    if (quiet_ || o.trace.empty()) return;
    const auto now = clock::now();
    const std::string& phase = o.trace.back().phase;
    const double since = std::chrono::duration<double>(now - last_).count();
    if (!final && phase == phase_ && since < (tty_ ? 0.1 : 2.0)) return;
    phase_ = phase;
    last_ = now;
    std::string line = "albedra: optimize: " + std::to_string(o.trace.size()) + " evaluations (" + phase + ")";
    if (o.found) {
      line += ", best " + spec_.objective + " " + value_text(o.trace[o.best].value) + " at " +
              design_text(spec_, o.trace[o.best].x);
    }
    if (tty_) {
      err_ << "\r\033[K" << line;
      if (final) err_ << '\n';
    } else {
      err_ << line << '\n';
    }
    err_.flush();
  }

 private:
  using clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool tty_, quiet_;
  const OptimizeSpec& spec_;
  std::string phase_;
  clock::time_point last_;
};

int run_optimize(const OptimizeArgs& a, Context& ctx) {
  // Everything is read and checked before anything runs or is written.
  if (a.out.empty()) throw UsageError("optimize needs --out DIR");
  Plant base;
  if (!a.plant.empty()) {
    base = Plant::read(a.plant);
  } else if (fs::is_regular_file("ALBNML.DAT")) {
    base = Plant::read("ALBNML.DAT");
  }
  // --design: the quantities not searched, sized with each design's own
  OptimizeSpec request = parse_spec(a);
  if (!a.design.empty()) request.design = parse_design(a.design, "--design");
  std::shared_ptr<const Costs> costs;
  if (!a.costs.empty() || !a.prices.empty()) {
    auto c = std::make_shared<Costs>(a.costs.empty() ? Costs::defaults() : read_costs(a.costs));
    if (!a.prices.empty()) {
      c->prices.hourly = read_prices(a.prices);
      c->prices.hourly_source = a.prices;
    }
    costs = std::move(c);
  }
  check_optimize(base, request, costs.get());
  const std::string wpath = a.weather.empty() ? "ALBWEA77.dat" : a.weather;
  if (a.weather.empty() && !fs::is_regular_file(wpath)) {
    throw UsageError("no --weather and no ALBWEA77.dat here: name a weather file with --weather FILE");
  }
  const Weather weather = Weather::read(wpath);
  try {
    check_output_dir(a.out);
  } catch (const std::runtime_error& e) {
    throw UsageError(std::string("--out: ") + e.what());
  }
  const fs::path dir = a.out;

  const bool tty = &ctx.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  OptimizeProgress progress(ctx.err, tty, a.quiet, request);
  OptimizeOptions oo;
  oo.threads = a.threads;
  oo.run.costs = costs;
  oo.progress = [&](const OptimizeOutcome& o) { progress.tick(o); };
  g_stop.store(false);
  oo.stop = &g_stop;
  struct sigaction sa {}, old {};
  sa.sa_handler = on_optimize_sigint;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old);
  const OptimizeOutcome o = optimize(base, weather, request, oo);
  sigaction(SIGINT, &old, nullptr);
  progress.tick(o, true);

  const ObjectiveInfo& obj = *find_objective(request.objective);
  OutputSet files(dir);
  files.open("trace.csv") << trace_csv(request, o);
  files.open("landscape.csv") << landscape_csv(request, o);
  nlohmann::json best;
  best["format"] = 1;
  best["objective"] = {{"name", obj.name}, {"unit", obj.unit}, {"sense", obj.maximize ? "maximize" : "minimize"}};
  nlohmann::json axes = nlohmann::json::array();
  for (const OptimizeAxis& x : request.axes) {
    axes.push_back({{"name", x.name}, {"from", x.from}, {"to", x.to}, {"step", x.step}});
  }
  best["axes"] = axes;
  best["method"] = {{"global", request.global}, {"local", request.local}, {"starts", request.starts}};
  best["weather"] = weather.name();
  best["fixed_design"] = design_text(request.design);
  best["costs"] = a.costs.empty() ? nlohmann::json(nullptr) : nlohmann::json(a.costs);
  best["prices"] = a.prices.empty() ? nlohmann::json(nullptr) : nlohmann::json(a.prices);
  best["evaluations"] = o.trace.size();
  std::size_t completed = 0;
  for (const Evaluation& e : o.trace) completed += e.status == Status::Completed ? 1 : 0;
  best["completed"] = completed;
  best["seconds"] = o.seconds;
  best["stopped"] = o.stopped;
  Plant best_plant = base;
  if (o.found) {
    const Evaluation& b = o.trace[o.best];
    nlohmann::json design;
    for (std::size_t i = 0; i < request.axes.size(); ++i) design[request.axes[i].name] = b.x[i];
    best["design"] = design;
    best["value"] = b.value;
    best["evaluation"] = o.best;
    best_plant = optimize_plant(base, request, b.x);
    best["plant"] = best_plant.to_text();
  } else {
    best["design"] = nullptr;
    best["value"] = nullptr;
  }
  files.open("best.json") << best.dump(2) << '\n';
  if (html_report_available()) files.open("optimize.html") << optimize_html(request, o, base.title(), weather.name());

  // The best plant's own outputs.
  std::unique_ptr<OutputSet> own;
  if (o.found) {
    const fs::path bdir = dir / "best";
    std::error_code ec;
    fs::create_directories(bdir, ec);
    own = std::make_unique<OutputSet>(bdir);
    own->open("ALBNML.DAT") << best_plant.to_text();
    Options ro;
    ro.report = &own->open("ALBOUT.PRT");
    ro.energy = &own->open("EGEN.DAT");
    ro.trace = &own->open("DISPAT.TRC");
    ro.keep_steps = true;
    ro.energy_at_end = true;
    ro.costs = costs;
    const Result r = simulate(best_plant, weather, ro);
    if (!a.quiet) {
      for (const std::string& w : r.warnings) ctx.err << "albedra: warning: best design: " << w << '\n';
    }
    write_steps_csv(r, own->open("steps.csv"));
    write_daily_csv(r, own->open("daily.csv"));
    write_monthly_csv(r, own->open("monthly.csv"));
    own->open("summary.json") << summary_json(r);
    if (html_report_available()) own->open("report.html") << html_report(r);
  }
  std::string message;
  if (own && !own->commit(message)) throw UsageError(message);
  if (!files.commit(message)) throw UsageError(message);

  if (!o.found) {
    ctx.err << "albedra: optimize: no evaluation completed (see the status and message columns of "
            << (dir / "trace.csv").string() << ")\n";
    return 1;
  }
  char line[120];
  std::snprintf(line, sizeof line, " (%zu evaluations, %.2f s)\n", o.trace.size(), o.seconds);
  ctx.out << "best " << obj.name << " " << value_text(o.trace[o.best].value) << " " << obj.unit << " at "
          << design_text(request, o.trace[o.best].x) << line;
  if (o.stopped) {
    ctx.err << "albedra: optimize interrupted: the best so far is in " << (dir / "best.json").string() << '\n';
    return 130;
  }
  return 0;
}

}  // namespace

void add_optimize(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<OptimizeArgs>();
  CLI::App* sub = app.add_subcommand(
      "optimize",
      "Search bounded plant variables for the best value of an objective: a global pass, local\n"
      "refinements, every batch run on many threads.  DIR gets trace.csv, best.json, best/,\n"
      "landscape.csv and optimize.html.  Exit status: 0 found, 1 no evaluation completed, 2 a\n"
      "usage or input error (nothing run), 130 interrupted (Ctrl-C: the best so far is written).");
  sub->add_option("--vary", a->vary,
                  "NAME=FROM:TO (repeatable): a bounded axis; NAME a design quantity (solar_multiple, "
                  "storage_hours, turbine_mwe, field_m2_per_mwt) or a plant variable as Plant::set takes it")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--step", a->steps, "NAME=STEP (repeatable): the axis takes only FROM + k STEP")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::string objectives;
  for (const ObjectiveInfo& o : optimize_objectives()) {
    objectives += std::string(objectives.empty() ? "" : ", ") + o.name + (o.maximize ? " (max)" : " (min)");
  }
  sub->add_option("--objective", a->objective, "what to optimize: " + objectives + "; default net_electricity");
  sub->add_option("--plant", a->plant, "base plant file (default: ALBNML.DAT here, else the default plant)");
  sub->add_option("--design", a->design,
                  "size the base plant by the quantities not searched, as turbine_mwe=150 (the others "
                  "keep the plant's own)");
  sub->add_option("--costs", a->costs,
                  "costs, finance and tariff prices as JSON (albedra costs prints the defaults to edit)");
  sub->add_option("--prices", a->prices,
                  "hourly price series: one value per hour of the year in $/MWh, local standard time");
  sub->add_option("--weather", a->weather, "weather file (default: ALBWEA77.dat here)");
  sub->add_option("--out", a->out, "output directory")->required();
  sub->add_option("-j,--jobs", a->threads, "worker threads (default: every core)");
  sub->add_option("--global", a->global, "global pass: grid (default, run in parallel) or direct (NLopt DIRECT-L)");
  sub->add_option("--local", a->local, "local refinement: bobyqa (default), cobyla, neldermead, sbplx or none");
  sub->add_option("--grid-points", a->grid_points,
                  "grid points per axis of the global pass and the landscape (default 11 for two axes)");
  sub->add_option("--starts", a->starts, "local refinements, from the best local optima of the global pass (default 4)");
  sub->add_flag("-q,--quiet", a->quiet, "no progress on stderr");
  sub->callback([a, &ctx] { ctx.status = run_optimize(*a, ctx); });
}

}  // namespace albedra::cli
