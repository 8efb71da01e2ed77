// albedra run: a plant-year from any plant file and weather file, with the outputs people
// analyse.
#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

#include "albedra/albedra.h"
#include "cli/design_args.h"
#include "cli/output_set.h"
#include "cli/subcommands.h"

namespace albedra::cli {

namespace {

namespace fs = std::filesystem;

struct RunArgs {
  std::string plant, weather, out = ".";
  std::vector<std::string> sets;  // NAME=VALUE, in order
  bool csv = false, json = false, html = false, no_legacy = false, list_series = false, console = false;
  DesignArgs design;
};

void list_series(std::ostream& out) {
  auto table = [&](const char* title, std::span<const SeriesInfo> s) {
    out << title << '\n';
    for (const SeriesInfo& i : s) {
      std::string head = std::string(i.name) + (i.unit.empty() ? "" : " [" + std::string(i.unit) + "]");
      out << "  " << std::left << std::setw(30) << head << ' ' << i.meaning << '\n';
    }
  };
  table("steps.csv (one row per step):", step_series());
  table("daily.csv (one row per day):", daily_series());
  table("monthly.csv (twelve rows and a year row):", monthly_series());
}

int run(const RunArgs& a, Context& ctx) {
  if (a.list_series) {
    list_series(ctx.out);
    return 0;
  }
  // Inputs first: nothing is written before both are read.
  Plant plant;
  if (!a.plant.empty()) {
    plant = Plant::read(a.plant);
  } else if (fs::is_regular_file("ALBNML.DAT")) {
    plant = Plant::read("ALBNML.DAT");
  } else if (a.sets.empty()) {
    ctx.err << "albedra: no --plant and no ALBNML.DAT here: running the built-in default plant\n";
  }
  // with a design, the values set explicitly go on top of it (they win, with warnings)
  const DesignInputs di = read_design_inputs(a.design);
  std::vector<std::pair<std::string, std::string>> explicit_values;
  for (const std::string& s : a.sets) {
    const std::size_t eq = s.find('=');
    std::string name = s.substr(0, eq);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (eq == std::string::npos || name.empty() || s.find_first_not_of(' ', eq + 1) == std::string::npos) {
      throw UsageError("--set " + s + ": NAME=VALUE expected, as EMAX=1000, PA(28)=0.3 or \"PA=3*0.5, 2\"");
    }
    try {
      if (di.design.empty()) {
        plant.set(name, std::string_view(s).substr(eq + 1));
      } else {
        Plant(plant).set(name, std::string_view(s).substr(eq + 1));  // checked here, set after the design
        explicit_values.emplace_back(name, s.substr(eq + 1));
      }
    } catch (const InputError& e) {
      throw UsageError("--set " + s + ": " + e.what());
    }
  }
  std::vector<std::string> design_notes;
  if (!di.design.empty()) plant = design_with(plant, di.design, explicit_values, &design_notes);
  const std::string wpath = a.weather.empty() ? "ALBWEA77.dat" : a.weather;
  if (a.weather.empty() && !fs::is_regular_file(wpath)) {
    throw UsageError("no --weather and no ALBWEA77.dat here: name a weather file (TMY3, PSM/SAM "
                     "CSV, EPW or the simulator's own format) with --weather FILE");
  }
  const Weather weather = Weather::read(wpath);
  if (a.html && !html_report_available()) {
    throw UsageError("--html: this albedra was built without the HTML report (install nodejs and npm, "
                     "then configure and build again)");
  }
  if (di.costs && di.costs->prices.hourly.empty() && di.costs->prices.base_price) {
    try {
      check_prices_fit(plant, di.costs->prices, 0);
    } catch (const InputError& e) {
      throw UsageError(a.design.costs + ": " + e.what());
    }
  }
  // One writer at a time in the directory; what a killed run left there is removed.
  std::optional<DirLock> lock;
  try {
    check_output_dir(a.out);
    lock.emplace(a.out);
  } catch (const std::runtime_error& e) {
    throw UsageError(std::string("--out: ") + e.what());
  }
  remove_stale_temps(a.out);

  OutputSet files(a.out);
  Options o;
  if (!a.no_legacy) {
    o.report = &files.open("ALBOUT.PRT");
    o.energy = &files.open("EGEN.DAT");
    o.trace = &files.open("DISPAT.TRC");
  }
  if (a.console) o.console = &ctx.out;
  o.keep_steps = a.html;
  if (a.csv) o.steps_csv = &files.open("steps.csv");
  o.energy_at_end = true;
  o.costs = di.costs;
  Result r = simulate(plant, weather, o);
  for (auto it = design_notes.rbegin(); it != design_notes.rend(); ++it) {
    if (std::find(r.warnings.begin(), r.warnings.end(), *it) == r.warnings.end()) r.warnings.insert(r.warnings.begin(), *it);
  }
  for (const std::string& n : r.notes) ctx.err << "albedra: " << n << '\n';
  for (const std::string& w : r.warnings) ctx.err << "albedra: warning: " << w << '\n';
  if (r.status == Status::InputError) {
    files.discard();
    throw UsageError(r.message);
  }
  if (a.csv) {
    write_daily_csv(r, files.open("daily.csv"));
    write_monthly_csv(r, files.open("monthly.csv"));
  }
  if (a.json) files.open("summary.json") << summary_json(r);
  if (a.html) files.open("report.html") << html_report(r);
  std::string message;
  if (!files.commit(message)) throw UsageError(message);

  if (r.status == Status::ComponentError) {
    ctx.err << "albedra: the run stopped: " << r.message << '\n';
    for (const std::string& l : r.error_records) ctx.err << "  " << l << '\n';
    return 1;
  }
  // the title may be the whole 80 characters of the plant file's first line
  std::ostringstream line;
  line << r.title << ": " << r.counters.days << " days" << std::fixed << std::setprecision(1)
       << ", net electricity " << r.annual.net_electricity << " MWh(e), gross "
       << r.annual.gross_electricity << " MWh(e), capacity factor " << std::setprecision(3)
       << r.annual.capacity_factor << '\n';
  ctx.out << line.str();
  return 0;
}

}  // namespace

void add_run(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<RunArgs>();
  CLI::App* sub = app.add_subcommand("run", "Run a plant-year and write its outputs");
  sub->add_option("--plant", a->plant,
                  "plant file (default: ALBNML.DAT here, else the built-in default plant)");
  sub->add_option("--set", a->sets,
                  "NAME=VALUE: a plant variable set on top of the plant file (or the built-in plant), "
                  "named as EMAX, NMLSTRG.EMAX, PA(28) or FR(2,3), the value as the plant file writes "
                  "it (\"PA=3*0.5, 2\"); repeatable")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--weather", a->weather,
                  "weather file: TMY3, PSM/SAM CSV, EPW or the simulator's own (default: ALBWEA77.dat)");
  sub->add_option("--out", a->out, "output directory (default: the current directory)");
  sub->add_flag("--csv", a->csv, "write steps.csv, daily.csv and monthly.csv");
  sub->add_flag("--json", a->json, "write summary.json");
  sub->add_flag("--html", a->html, "write report.html, a self-contained page of charts (opens offline)");
  sub->add_flag("--no-legacy", a->no_legacy, "do not write ALBOUT.PRT, EGEN.DAT and DISPAT.TRC");
  sub->add_flag("--console", a->console, "print the run's console progress lines");
  sub->add_flag("--list-series", a->list_series, "list the series of the CSV files and exit");
  add_design_options(sub, a->design, false);
  sub->callback([a, &ctx] { ctx.status = run(*a, ctx); });
}

}  // namespace albedra::cli
