// One plant-year through the library: the plant and weather into a fresh simulation state,
// the run, and what it produced.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "albedra/errors.h"
#include "api/collector.h"
#include "api/internal.h"
#include "api/run_streams.h"
#include "api/steps_csv.h"
#include "driver/accounting.h"
#include "api/summaries.h"
#include "api/sun_cache.h"
#include "driver/driver.h"
#include "input/plant_checks.h"
#include "input/weather_file.h"
#include "io/energy_log.h"
#include "io/format.h"

namespace albedra {

namespace {

std::string site_text(double lat, double lon, double zone) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "ALAT = %g, ALONG = %g, ZONE = %g", lat, lon, zone);
  return buf;
}

// The plant as this weather asks for it: the site, the step and the run's length where the
// plant leaves them unassigned.
void adapt(PlantValues& v, const WeatherData& w, Result& r) {
  Inputs& in = v.inp;
  const auto given = [&](const char* name) { return v.given[static_cast<std::size_t>(plant_var_index(name))]; };
  if (w.site) {
    const Site& s = *w.site;
    const bool any = given("ALAT") || given("ALONG") || given("ZONE");
    if (!given("ALAT")) in.ALAT = static_cast<float>(s.ALAT);
    if (!given("ALONG")) in.ALONG = static_cast<float>(s.ALONG);
    if (!given("ZONE")) in.ZONE = static_cast<float>(s.ZONE);
    r.site_source = any ? "plant file" : "weather file";
    if (any) {
      const double dlon = std::fabs(std::remainder(D(in.ALONG) - s.ALONG, 360.0));
      if (std::fabs(D(in.ALAT) - s.ALAT) > 0.5 || dlon > 0.5 || D(in.ZONE) != static_cast<float>(s.ZONE)) {
        r.warnings.push_back("the plant's site (" + site_text(in.ALAT, in.ALONG, in.ZONE) +
                             ") differs from the site of the weather file " + w.name + " (" +
                             s.name + ": " + site_text(s.ALAT, s.ALONG, s.ZONE) +
                             "); the plant's site is used");
      } else if (!(given("ALAT") && given("ALONG") && given("ZONE"))) {
        r.site_source = "plant file and weather file";
      }
    }
  } else {
    r.site_source = given("ALAT") || given("ALONG") || given("ZONE") ? "plant file" : "default";
  }
  if (w.step > 0) {
    if (!given("DELT")) {
      in.DELT = static_cast<float>(w.step);
    } else if (in.DELT != static_cast<float>(w.step)) {
      throw InputError("group NMLGEN: variable DELT: DELT = " + shortest(in.DELT) +
                       " h, but the weather file " + w.name + " has steps of " +
                       shortest(static_cast<float>(w.step)) + " h");
    }
  }
  const int32_t per_day = NINT(24.0_r / in.DELT);
  const int32_t days = per_day > 0 ? static_cast<int32_t>(w.year->records() / static_cast<std::size_t>(per_day)) : 0;
  if ((!given("NDAL") || in.NDAL == 0) && days < 366 && days >= 1) {
    in.NDAL = days;
    r.length_source = "weather file";
    r.notes.push_back("the run covers the " + std::to_string(days) + " days of the weather file " + w.name);
  } else {
    r.length_source = given("NDAL") ? "plant file" : "default";
  }
  // a year longer than the run: say what is left unread
  const int32_t run_days = in.NDAL == 0 ? 366 : in.NDAL;
  if (days > run_days) r.notes.push_back(unused_days_note(w.name, run_days, in.NDAL, days));
}

// The warnings of the run into the Result: every kind with its count, and the lines of each
// kind (its first three, then how many more and the last day).
void take_warnings(Result& r, WarningLog& log) {
  for (WarningLog::Kind& k : log.kinds) {
    for (std::string& line : k.lines) r.warnings.push_back(std::move(line));
    if (k.count > k.lines.size()) {
      r.warnings.push_back(std::to_string(k.count - k.lines.size()) + " more: " + k.text +
                           (k.last_day > 0 ? " (the last on day " + std::to_string(k.last_day) + ")" : ""));
    }
    r.warning_kinds.push_back(WarningKind{std::move(k.text), std::move(k.variables), k.count,
                                          k.first_day, k.last_day});
  }
  log.kinds.clear();
}

}  // namespace

const char* status_name(Status s) {
  switch (s) {
    case Status::Completed: return "completed";
    case Status::ComponentError: return "component error";
    case Status::InputError: return "input error";
  }
  return "?";
}


const char* version() { return ALBEDRA_VERSION; }

std::string unused_days_note(const std::string& weather, int32_t run_days, int32_t ndal, int32_t days) {
  return "the run covers days 1 to " + std::to_string(run_days) + " of the " + std::to_string(days) +
         " days of the weather file " + weather + " (NDAL = " + std::to_string(ndal) + "): the last " +
         std::to_string(days - run_days) + (days - run_days == 1 ? " day is" : " days are") + " not used";
}

Result simulate(const Plant& plant, const Weather& weather, const Options& options) {
  const auto t0 = std::chrono::steady_clock::now();
  Result r;
  const WeatherData& w = weather.data();
  r.title = plant.title();
  r.weather_name = w.name;
  r.weather_title = w.title;
  r.weather_format = w.format;
  r.year = w.year->IYEAR;
  r.steps.series = step_series();
  r.daily.series = daily_series();
  r.monthly.series = monthly_series();

  PlantValues v = plant.data().v;
  try {
    if (options.adapt_to_weather) {
      adapt(v, w, r);
    } else {
      r.site_source = "plant file";
      r.length_source = "plant file";
    }
  } catch (const InputError& e) {
    r.status = Status::InputError;
    r.message = plant.source() + ": " + e.what();
    r.plant = plant;
    return r;
  }
  r.plant = plant;
  r.plant.data().v = v;
  r.step = v.inp.DELT;
  const std::shared_ptr<const Costs> costs =
      options.costs ? options.costs : std::make_shared<const Costs>();
  try {
    check_prices_fit(r.plant, costs->prices, v.inp.NDAL == 0 ? 366 : v.inp.NDAL);
  } catch (const InputError& e) {
    r.status = Status::InputError;
    r.message = e.what();
    return r;
  }
  r.site = Site{w.site ? w.site->name : "", v.inp.ALAT, v.inp.ALONG, v.inp.ZONE};

  auto S = std::make_unique<SimState>();
  S->inp = v.inp;
  S->stg.ES = v.ES;
  set_title(*S, plant.title());

  TailBuf prt_buf(options.report);
  ForwardBuf egen_buf(options.energy), trc_buf(options.trace), con_buf(options.console);
  std::ostream prt(&prt_buf), egen(&egen_buf), trc(&trc_buf);
  // a console nobody reads has no buffer: its free-form records are not even formatted
  std::ostream con(options.console != nullptr ? &con_buf : nullptr);
  WeatherFile wf(w.year);
  Io io{egen, trc, prt, con, &wf};
  io.EGEN_ON = options.energy != nullptr;
  WarningLog warnings;
  io.WARNINGS = &warnings;
  SharedSun sun(*w.suns, *w.year, options.keep_steps || options.steps_csv != nullptr);
  io.SUN = &sun;
  for (const std::string& n : r.notes) LIST(io.CON, n.c_str());
  for (const std::string& m : r.warnings) LIST(io.CON, ("WARNING: " + m).c_str());
  for (std::string& m : r.warnings) warnings.add(std::move(m));
  r.warnings.clear();
  for (const std::string& m : plant.data().text_warnings) warnings.add(m);
  // the plant's own warnings are the project's: never in the printed report or the console
  for (PlantWarning& pw : plant_warnings(v)) warnings.add(std::move(pw.text), 0, std::move(pw.variables));

  const int32_t ndal = v.inp.NDAL == 0 ? 366 : v.inp.NDAL;
  const int32_t per_day = NINT(24.0_r / v.inp.DELT);
  std::unique_ptr<EnergyLog> energy_log;
  if (options.energy != nullptr && options.energy_at_end) {
    energy_log = std::make_unique<EnergyLog>(static_cast<std::size_t>(std::clamp(ndal, 1, 366)) *
                                             static_cast<std::size_t>(std::clamp(per_day, 1, MAXGRID)));
    io.EGEN_LOG = energy_log.get();
  }
  std::optional<StepCsvStream> steps_csv;
  if (options.steps_csv != nullptr) steps_csv.emplace(*options.steps_csv, step_series());
  Collector hooks(r, prt_buf, options.keep_steps, steps_csv ? &*steps_csv : nullptr,
                  static_cast<std::size_t>(std::max(ndal, 1)) * static_cast<std::size_t>(std::max(per_day, 1)),
                  static_cast<std::size_t>(std::max(ndal, 1)));
  // no report asked for: the run's start (the plant's echo) is not even formatted
  if (options.report == nullptr) hooks.mute_until_mark(prt);
  if (!costs->prices.hourly.empty()) {
    r.hourly_net.assign(static_cast<std::size_t>(std::max(ndal, 1)) * 24, 0.0);
    hooks.hourly = &r.hourly_net;
  }
  try {
    run_plant_year(*S, io, &hooks);
  } catch (const InputError& e) {
    r.status = Status::InputError;
    const std::string m = e.what();
    r.message = m.rfind("group ", 0) == 0 ? plant.source() + ": " + m : m;
  } catch (const RunTerminated& e) {
    r.status = Status::ComponentError;
    r.message = e.what();
    r.error_records = lines_of(prt_buf.tail());
    prt << ' ' << e.what() << '\n';
    con << e.what() << '\n';
  }
  // the records made before a stop are all the file holds, as when written at once
  if (energy_log) energy_log->write(egen);
  hooks.finish();
  prt.flush();
  egen.flush();
  trc.flush();
  con.flush();

  r.counters.days = static_cast<int32_t>(r.daily.rows());
  r.counters.receiver_starts = S->rcv.IBEGIN4;
  r.counters.turbine_starts = S->trb.NTSTRT;
  r.counters.turbine_starts_completed = S->trb.NTSTCM;
  r.counters.days_not_operated = S->tot.INOP;
  r.counters.days_multiple_starts = S->tot.IMULTI;
  if (hooks.have_annual()) {
    fill_summary(r, hooks.totals(), *S, hooks.annual_values());
    if (r.status == Status::Completed) {
      for (PlantWarning& pw : run_warnings(v, hooks.totals().ESPEAK, r.counters.days, S->fld.EFMAX, S->run.XLRDP)) {
        warnings.add(std::move(pw.text), 0, std::move(pw.variables));
      }
    }
  }
  // the design's warnings are counted with the rest
  if (r.status != Status::InputError) {
    for (std::string& m : design_warnings(r.plant)) warnings.add(std::move(m));
  }
  take_warnings(r, warnings);
  fill_monthly(r);
  if (r.status != Status::InputError) {
    // a run that stopped still reports its plant's design; what needs the year is left out
    r.peak_power_to_fluid = S->tot.PTWFPEAK;
    fill_design(r, *S);
    if (!hooks.have_annual()) {
      r.design.turbine_mwe = S->run.GPDES > 0 ? D(design_parasitics(*S).TNETP) : NAN;
      r.design.specific_yield = NAN;
    }
  }
  if (hooks.have_annual()) {
    if (r.status == Status::Completed) {
      if (r.counters.days < 365 && costs->prices.priced()) {
        r.notes.push_back("economics: the run covers " + std::to_string(r.counters.days) +
                          " days; its revenue and LCOE count them as the year");
      }
      r.economics = evaluate_economics(r, *costs);
    }
  }
  r.run_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return r;
}

}  // namespace albedra
