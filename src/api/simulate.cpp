// One plant-year through the library: the plant and weather into a fresh simulation state,
// the run, and what it produced.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <streambuf>
#include <memory>
#include <utility>
#include <ostream>
#include <sstream>

#include "api/internal.h"
#include "api/steps_csv.h"
#include "driver/driver.h"
#include "field/field.h"
#include "io/errors.h"
#include "io/energy_log.h"
#include "io/format.h"

namespace albedra {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A stream buffer that forwards to another (or to none) and keeps what was written since
// the last mark, for the error records of a run that stops.
class TailBuf : public std::streambuf {
 public:
  explicit TailBuf(std::ostream* to) : to_(to ? to->rdbuf() : nullptr) { tail_.reserve(4096); }
  void mark() { tail_.clear(); }
  const std::string& tail() const { return tail_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (to_ != nullptr) to_->sputn(s, n);
    if (tail_.size() < 65536) tail_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override { return to_ != nullptr ? to_->pubsync() : 0; }

 private:
  std::streambuf* to_;
  std::string tail_;
};

// Forwards to another stream buffer, or discards.
class ForwardBuf : public std::streambuf {
 public:
  explicit ForwardBuf(std::ostream* to) : to_(to ? to->rdbuf() : nullptr) {}

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof() && to_ != nullptr) to_->sputc(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (to_ != nullptr) to_->sputn(s, n);
    return n;
  }
  int sync() override { return to_ != nullptr ? to_->pubsync() : 0; }

 private:
  std::streambuf* to_;
};

// The weather year's shared sun table for this run's site and grid.
class SharedSun : public SunSource {
 public:
  SharedSun(SunCache& cache, const WeatherYear& year) : cache_(cache), year_(year) {}
  const SunTable* table(const SimState& S) override {
    if (looked_) return found_;
    looked_ = true;
    const int32_t per_day = S.run.NSTEP - 1;
    if (per_day <= 0) return nullptr;
    const int32_t days =
        static_cast<int32_t>(std::min<std::size_t>(year_.records() / static_cast<std::size_t>(per_day), 366));
    // A table of fewer days serves a run of fewer days (beyond its days a run computes the
    // sun itself).
    const int32_t needed = S.inp.NDAL >= 1 ? std::min(days, S.inp.NDAL) : days;
    std::lock_guard<std::mutex> lock(cache_.m);
    for (const auto& t : cache_.tables) {
      if (t->days >= needed && t->fits(S)) return found_ = t.get();
    }
    if (days < 1 || cache_.tables.size() >= 16) return nullptr;
    cache_.tables.push_back(sun_table_of(S, days));
    return found_ = cache_.tables.back().get();
  }

 private:
  SunCache& cache_;
  const WeatherYear& year_;
  bool looked_ = false;
  const SunTable* found_ = nullptr;
};

using StepGetter = double (*)(const SimState&);

struct StepSeries {
  SeriesInfo info;
  StepGetter get;
};

double receiver_state(const SimState& S) { return receiver_mode(S.rcv); }

double turbine_state(const SimState& S) {
  const int32_t mode = turbine_mode(S.trb);
  return mode == TurbineMode::NONE ? TurbineMode::OFF : mode;
}

// The tariff period of the step of grid point K: 1 on-peak, 2 mid-peak, 3 off-peak (by the
// middle of the step); 0 without the value-maximizing dispatch.
double tariff_period(const SimState& S) {
  if (S.inp.IDISP != 1) return 0;
  const int32_t d = std::min(std::max(S.drv.NDA, 1), 366);
  const double t = D(S.run.TIM[S.drv.K]) - 0.5 * S.inp.DELT;
  const auto& P = S.dsp.TPER;
  if (P(d, 1) <= t && t < P(d, 4)) return 1;
  if (P(d, 2) <= t && t < P(d, 5)) return 2;
  return 3;
}

// Every parasitic load of the step, as booked [MW(e)].
double booked_parasitic(const SimState& S) { return D(S.stp.PAR) / S.inp.DELT / 1000.0; }

// The day's last step carries the day's stow and dry-cooling energies, booked as a power over
// that step in place of its balance-of-plant load (the dry cooling) and, on a day the
// receiver started, of its solar-plant load (the stow).
bool charges_the_day(const SimState& S) { return S.drv.K == S.run.NSTEP && S.drv.ISCHED != 1; }

// The day's stow and dry-cooling energies over the last step [MW(e)]; 0 on the other steps.
double daily_charged_parasitic(const SimState& S) {
  if (!charges_the_day(S)) return 0;
  const double kwh = D(S.stp.BOPPAR) + (S.rcv.NRSTRT > 0 ? D(S.stp.SPPAR) : 0.0);
  return kwh / S.inp.DELT / 1000.0;
}

// The step's own parasitic loads [MW(e)]: every load but the day's charges.
double parasitic_power(const SimState& S) {
  if (!charges_the_day(S)) return booked_parasitic(S);
  const double kwh = D(S.stp.TPPAR) + D(S.stp.PMPAR) + D(S.stp.SDPAR) + (S.rcv.NRSTRT > 0 ? 0.0 : D(S.stp.SPPAR));
  return kwh / S.inp.DELT / 1000.0;
}

constexpr StepSeries STEP_SERIES[] = {
    {{"day", "", "day of the run, from 1"}, [](const SimState& S) -> double { return S.drv.NDA; }},
    {{"hour", "h", "clock time at the end of the step, local standard time"},
     [](const SimState& S) -> double { return S.run.TIM[S.drv.K]; }},
    {{"dni", "W/m2", "direct normal insolation (0 while the sun is down)"},
     [](const SimState& S) -> double { return D(S.day.DNI[S.drv.K]) * 1000.0; }},
    {{"sun_elevation", "deg", "sun elevation above the horizon"},
     [](const SimState& S) -> double { return S.day.EL[S.drv.K]; }},
    {{"sun_azimuth", "deg", "sun azimuth from due south, west positive"},
     [](const SimState& S) -> double { return S.day.AZ[S.drv.K]; }},
    {{"wind_speed", "m/s", "wind speed"}, [](const SimState& S) -> double { return S.day.WS[S.drv.K]; }},
    {{"dry_bulb", "F", "dry-bulb temperature"},
     [](const SimState& S) -> double { return S.day.DBT[S.drv.K]; }},
    {{"wet_bulb", "F", "wet-bulb temperature"},
     [](const SimState& S) -> double { return S.day.WBT[S.drv.K]; }},
    {{"field_efficiency", "fraction", "field efficiency with reflectivity and wind derate"},
     [](const SimState& S) -> double { return S.day.EF[S.drv.K]; }},
    {{"power_on_receiver", "MW(t)", "power incident on the receiver (PTR)"},
     [](const SimState& S) -> double { return S.day.PTR[S.drv.K]; }},
    {{"power_to_fluid", "MW(t)", "power to the working fluid (PTWF)"},
     [](const SimState& S) -> double { return S.stp.PTWF; }},
    {{"power_after_piping", "MW(t)", "power in the working fluid after piping (PWF)"},
     [](const SimState& S) -> double { return S.stp.PWF; }},
    {{"power_to_storage", "MW(t)", "power to storage (PTS)"},
     [](const SimState& S) -> double { return S.stp.PTS; }},
    {{"power_from_storage", "MW(t)", "power from storage to the turbine (PFS)"},
     [](const SimState& S) -> double { return S.stp.PFS; }},
    {{"power_to_turbine", "MW(t)", "thermal power to the turbine (PTT)"},
     [](const SimState& S) -> double { return S.stp.PTT; }},
    {{"stored_energy", "MWh(t)", "stored energy at the end of the step (ES)"},
     [](const SimState& S) -> double { return S.stg.ES; }},
    {{"gross_power", "MW(e)", "gross electric power (GPFT)"},
     [](const SimState& S) -> double { return S.stp.GPFT; }},
    {{"parasitic_power", "MW(e)", "parasitic power of the step's own loads, the step's mean"}, parasitic_power},
    {{"daily_charged_parasitic", "MW(e)",
      "the day's stow and dry-cooling energies, charged on its last step as a power over that step"},
     daily_charged_parasitic},
    {{"net_power", "MW(e)", "net electric power: gross less both parasitic columns"},
     [](const SimState& S) -> double { return D(S.stp.GPFT) - booked_parasitic(S); }},
    {{"defocused_receiver", "MW(t)", "power above what the receiver can use, defocused (SPTR)"},
     [](const SimState& S) -> double { return S.stp.SPTR; }},
    {{"defocused_storage", "MW(t)", "incident power defocused because storage is full (SUPTR)"},
     [](const SimState& S) -> double { return S.stp.SUPTR; }},
    {{"discarded_storage", "MW(t)", "power to storage discarded (SPTS)"},
     [](const SimState& S) -> double { return S.stp.SPTS; }},
    {{"receiver_state", "", "receiver: 0 off, 1 start-up, 2 hold, 3 running"}, receiver_state},
    {{"turbine_state", "", "turbine: 0 off, 1 starting, 2 rated, 3 derated"}, turbine_state},
    {{"forced_outage", "", "1 on a forced-outage day"},
     [](const SimState& S) -> double { return S.drv.IFORC; }},
    {{"scheduled_outage", "", "1 on a scheduled-outage day"},
     [](const SimState& S) -> double { return S.drv.ISCHED; }},
    {{"tariff_period", "", "value-maximizing dispatch: 1 on-peak, 2 mid-peak, 3 off-peak (0 otherwise)"},
     tariff_period},
    {{"forecast_dni", "W/m2", "value-maximizing dispatch: forecast insolation of the step (0 otherwise)"},
     [](const SimState& S) -> double {
       return S.inp.IDISP == 1 ? D(S.day.SUNAP[S.drv.K]) * 1000.0 : 0.0;
     }},
};
constexpr std::size_t NSTEPSERIES = std::size(STEP_SERIES);

const std::vector<SeriesInfo>& step_infos() {
  static const std::vector<SeriesInfo> v = [] {
    std::vector<SeriesInfo> out;
    for (const StepSeries& s : STEP_SERIES) out.push_back(s.info);
    return out;
  }();
  return v;
}

// The daily columns; the monthly table sums them (the stored energy is the month's last).
enum DailyColumn {
  D_DAY, D_MONTH, D_DNI, D_OUTAGE, D_PTR, D_PTWF, D_PWF, D_PTS, D_PFS, D_PTT, D_GROSS,
  D_PARASITIC, D_NET, D_NET_ON, D_NET_MID, D_NET_OFF, D_FIELD_LIMIT, D_DEFOCUS, D_HRS_RCV,
  D_HRS_RATED, D_HRS_DERATED, D_RCV_STARTS, D_TRB_STARTS, D_ES_END, NDAILY
};

const SeriesInfo DAILY_INFO[NDAILY] = {
    {"day", "", "day of the run, from 1"},
    {"month", "", "month of the day, 1 to 12"},
    {"energy_on_field", "MWh(t)", "insolation on the field (DDNI), outage days excluded"},
    {"outage_loss", "MWh(t)", "insolation on the field lost to an outage day (EOUTAGE)"},
    {"energy_to_receiver", "MWh(t)", "energy incident on the receiver (DPTR)"},
    {"energy_to_fluid", "MWh(t)", "energy to the working fluid (DPTWF)"},
    {"energy_after_piping", "MWh(t)", "energy in the working fluid after piping (DPWF)"},
    {"energy_to_storage", "MWh(t)", "energy to storage (DPTS)"},
    {"energy_from_storage", "MWh(t)", "energy from storage to the turbine (DPFS)"},
    {"energy_to_turbine", "MWh(t)", "thermal energy to the turbine (DPTT)"},
    {"gross_electricity", "MWh(e)", "gross electricity (DGPFT)"},
    {"parasitics", "MWh(e)", "parasitic energy (DPARN)"},
    {"net_electricity", "MWh(e)", "net electricity (DPFT)"},
    {"net_on_peak", "MWh(e)", "net electricity in on-peak steps (value-maximizing dispatch)"},
    {"net_mid_peak", "MWh(e)", "net electricity in mid-peak steps (value-maximizing dispatch)"},
    {"net_off_peak", "MWh(e)", "net electricity in off-peak steps (value-maximizing dispatch)"},
    {"field_limit_loss", "MWh(t)", "energy lost to the field's operating limits (DPWRLS)"},
    {"defocused_storage", "MWh(t)", "energy defocused because storage was full (DSUPTR)"},
    {"hours_receiver", "h", "hours of receiver operation (DRCVHR)"},
    {"hours_rated", "h", "hours of turbine operation at rated output (DRTRHR)"},
    {"hours_derated", "h", "hours of turbine operation below rated output (DDTRHR)"},
    {"receiver_starts", "", "receiver starts of the day"},
    {"turbine_starts", "", "turbine starts begun in the day"},
    {"stored_energy_end", "MWh(t)", "stored energy at the end of the day"},
};

const std::vector<SeriesInfo>& monthly_infos() {
  static const std::vector<SeriesInfo> v = [] {
    std::vector<SeriesInfo> out(std::begin(DAILY_INFO), std::end(DAILY_INFO));
    out[0] = SeriesInfo{"month", "", "month, 1 to 12"};
    out[1] = SeriesInfo{"days", "", "days run in the month"};
    return out;
  }();
  return v;
}

int month_of(int32_t day, int32_t ndays) {
  static constexpr int LEN[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t d = day;
  for (int m = 0; m < 12; ++m) {
    const int len = LEN[m] + (m == 1 && ndays == 366 ? 1 : 0);
    if (d <= len) return m + 1;
    d -= len;
  }
  return 12;
}

// The Result's side of a run: the step series, the daily rows, the annual values.
class Collector : public RunHooks {
 public:
  Collector(Result& r, TailBuf& prt, bool keep_steps, StepCsvStream* csv, std::size_t steps,
            std::size_t days)
      : r_(r), prt_(prt), keep_steps_(keep_steps), csv_(csv) {
    if (keep_steps_) {
      r_.steps.columns.assign(NSTEPSERIES, std::vector<double>(steps));
      for (std::size_t i = 0; i < NSTEPSERIES; ++i) cols_[i] = r_.steps.columns[i].data();
      capacity_ = steps;
    }
    r_.daily.columns.assign(NDAILY, {});
    for (auto& c : r_.daily.columns) c.reserve(days);
  }

  void mark() override { prt_.mark(); }

  void step_end(const SimState& S) override {
    // Every getter is a constant: the calls are made in line, once a step for both outputs,
    // into a local row first (its stores cannot touch the state, so what two series share is
    // computed once).
    if ((keep_steps_ && n_ < capacity_) || csv_ != nullptr) {
      double row[NSTEPSERIES];
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((row[I] = STEP_SERIES[I].get(S)), ...);
      }(std::make_index_sequence<NSTEPSERIES>{});
      if (keep_steps_ && n_ < capacity_) {
        for (std::size_t i = 0; i < NSTEPSERIES; ++i) cols_[i][n_] = row[i];
        ++n_;
      }
      if (csv_ != nullptr) {
        float* to = csv_->next_row();
        for (std::size_t i = 0; i < NSTEPSERIES; ++i) to[i] = static_cast<float>(row[i]);
      }
    }
    peak_ptwf = std::max(peak_ptwf, static_cast<double>(S.stp.PTWF));
    if (hourly != nullptr) {
      // the step's net energy to the hour its middle falls in
      const double mid = D(S.run.TIM[S.drv.K]) - 0.5 * S.inp.DELT;
      const auto h = static_cast<std::size_t>(std::max(S.drv.NDA - 1, 0)) * 24 +
                     static_cast<std::size_t>(std::clamp(mid, 0.0, 23.999999));
      if (h < hourly->size()) (*hourly)[h] += D(S.inp.DELT) * S.stp.GPFT - D(S.stp.PAR) * 0.001;
    }
    if (S.inp.IDISP == 1) {
      const double net = D(S.inp.DELT) * S.stp.GPFT - D(S.stp.PAR) * 0.001;
      const int p = static_cast<int>(tariff_period(S));
      period_net_[p == 1 ? 0 : p == 2 ? 1 : 2] += net;
    }
  }

  void day_end(const SimState& S) override {
    const Totals& t = S.tot;
    auto& c = r_.daily.columns;
    c[D_DAY].push_back(S.drv.NDA);
    c[D_MONTH].push_back(month_of(S.drv.NDA, S.run.NDAYS));
    c[D_DNI].push_back(t.DDNI);
    c[D_OUTAGE].push_back(t.EOUTAGE);
    c[D_PTR].push_back(t.DPTR);
    c[D_PTWF].push_back(t.DPTWF);
    c[D_PWF].push_back(t.DPWF);
    c[D_PTS].push_back(t.DPTS);
    c[D_PFS].push_back(t.DPFS);
    c[D_PTT].push_back(t.DPTT);
    c[D_GROSS].push_back(t.DGPFT);
    c[D_PARASITIC].push_back(t.DPARN);
    c[D_NET].push_back(t.DPFT);
    c[D_NET_ON].push_back(period_net_[0]);
    c[D_NET_MID].push_back(period_net_[1]);
    c[D_NET_OFF].push_back(period_net_[2]);
    c[D_FIELD_LIMIT].push_back(t.DPWRLS);
    c[D_DEFOCUS].push_back(t.DSUPTR);
    c[D_HRS_RCV].push_back(t.DRCVHR);
    c[D_HRS_RATED].push_back(t.DRTRHR);
    c[D_HRS_DERATED].push_back(t.DDTRHR);
    c[D_RCV_STARTS].push_back(S.rcv.NRSTRT);
    c[D_TRB_STARTS].push_back(S.trb.NTSTRT - turbine_starts_);
    c[D_ES_END].push_back(S.stg.ES);
    turbine_starts_ = S.trb.NTSTRT;
    period_net_[0] = period_net_[1] = period_net_[2] = 0;
    totals_ = t;
  }

  void annual(const SimState& S, const AnnualValues& a) override {
    annual_ = a;
    have_annual_ = true;
    (void)S;
  }

  // The step columns cut to the steps run (no reallocation).
  void finish() {
    if (csv_ != nullptr) csv_->finish();
    if (keep_steps_) {
      for (auto& c : r_.steps.columns) c.resize(n_);
    }
  }
  double peak_ptwf = 0;                     // largest PTWF of the run [MW(t)]
  std::vector<double>* hourly = nullptr;    // net energy by hour of the run [MWh(e)], or none
  const Totals& totals() const { return totals_; }  // as the yearly tabulation prints them
  bool have_annual() const { return have_annual_; }
  const AnnualValues& annual_values() const { return annual_; }

 private:
  Result& r_;
  TailBuf& prt_;
  bool keep_steps_;
  StepCsvStream* csv_;
  double* cols_[NSTEPSERIES] = {};
  std::size_t n_ = 0, capacity_ = 0;
  double period_net_[3] = {0, 0, 0};
  int32_t turbine_starts_ = 0;
  Totals totals_{};
  AnnualValues annual_{};
  bool have_annual_ = false;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    const std::size_t b = line.find_first_not_of(" 01");
    if (b != std::string::npos && line.find_first_not_of(' ', 1) != std::string::npos) out.push_back(line);
    p = e + 1;
  }
  return out;
}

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
  if (days > run_days) {
    r.notes.push_back("the run covers days 1 to " + std::to_string(run_days) + " of the " + std::to_string(days) +
                      " days of the weather file " + w.name + " (NDAL = " + std::to_string(in.NDAL) + "): the last " +
                      std::to_string(days - run_days) + (days - run_days == 1 ? " day is" : " days are") +
                      " not used");
  }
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

double ratio(double a, double b) { return b == 0 ? NaN : a / b; }

void fill_summary(Result& r, const Totals& y, const SimState& S, const AnnualValues& a) {
  Annual& an = r.annual;
  const Totals& t = S.tot;  // after the hold correction, as the plant summary uses them
  an.dni_on_field = D(y.YEOUTAGE) + y.YDNI;
  an.insolation = D(y.YIRR) * 1000.0;
  an.outage_loss = y.YEOUTAGE;
  an.energy_to_field = y.YDNI;
  an.energy_to_receiver = y.YPTR;
  an.energy_to_fluid = y.YPTWF;
  an.energy_after_piping = y.YPWF;
  an.energy_to_storage = y.YPTS;
  an.energy_from_storage = y.YPFS;
  an.energy_to_turbine = y.YPTT;
  an.gross_electricity = y.YGPFT;
  an.net_electricity = y.YPFT;
  an.parasitics = y.YPARN;
  an.field_limit_loss = y.YPWRLS;
  an.defocused = y.YSUPTR;
  an.hours_receiver = y.YRCVHR;
  an.hours_rated = y.YRTRHR;
  an.hours_derated = y.YDTRHR;
  r.turbine_net_power = a.dp.TNETP;
  an.capacity_factor = ratio(y.YPFT, D(a.dp.TNETP) * 24.0 * r.counters.days);
  an.storage_peak_fraction = ratio(y.ESPEAK, S.inp.EMAX);

  const Efficiencies& e = a.e;
  r.efficiency = Efficiency{e.field, e.receiver, e.piping, e.storage, e.epgs, e.overall,
                            e.d_field, e.d_receiver, e.d_piping, e.d_epgs};

  const SummaryBoxes& b = a.boxes;
  struct S_ {
    const char* name;
    double energy;
    const char* loss;
  };
  const double reflected = D(t.YDNI) - b.refloss;
  const S_ stages[] = {
      {"total insolation", b.total, ""},
      {"available energy", t.YDNI, "outage"},
      {"reflected energy", reflected, "reflectivity"},
      {"redirected energy", b.redirected, "cosine, shadowing, blocking, spillage, transmission"},
      {"receiver incident energy", b.incident, "defocused for storage"},
      {"energy to working fluid", t.YPTWF, "receiver"},
      {"energy to storage", t.YPWF, "piping"},
      {"energy to turbine", t.YPFS, "storage"},
      {"gross electricity", t.YGPFT, "EPGS"},
      {"net electricity", t.YPFT, "auxiliary energy"},
  };
  r.cascade.clear();
  for (std::size_t i = 0; i < std::size(stages); ++i) {
    Stage st;
    st.name = stages[i].name;
    st.energy = stages[i].energy;
    st.loss_name = stages[i].loss;
    st.efficiency = i == 0 ? 1.0 : ratio(stages[i].energy, stages[i - 1].energy);
    st.loss = i == 0 ? 0.0 : stages[i - 1].energy - stages[i].energy;
    r.cascade.push_back(st);
  }
  struct L_ {
    const char* stage;
    const char* name;
    const char* key;
    double energy;
  };
  const L_ losses[] = {
      {"available energy", "outage losses", "YEOUTAGE", t.YEOUTAGE},
      {"redirected energy", "reflectivity loss", "", b.refloss},
      {"redirected energy", "cosine, shadowing, blocking, spillage, transmission", "", b.geoloss},
      {"receiver incident energy", "defocus heliostats, storage full", "YSUPTR", t.YSUPTR},
      {"receiver absorbed energy", "receiver minimum flow", "YPLRMF", t.YPLRMF},
      {"receiver absorbed energy", "surplus energy to receiver, defocused", "YSPTR", t.YSPTR},
      {"receiver absorbed energy", "absorptance", "", b.absloss},
      {"receiver absorbed energy", "thermal loss (radiation and convection)", "", b.thermloss},
      {"receiver absorbed energy", "receiver start-up", "YRSTRT", t.YRSTRT},
      {"energy to storage", "piping losses", "", b.pipeloss},
      {"energy to turbine", "charging HX start", "YCSTRT", t.YCSTRT},
      {"energy to turbine", "loss from charging HX", "YTPLDC", t.YTPLDC},
      {"energy to turbine", "tank loss", "YTNKLOS", t.YTNKLOS},
      {"energy to turbine", "steam generator start-up", "YESTRT", t.YESTRT},
      {"energy to turbine", "loss from steam generator", "YTPLDD", t.YTPLDD},
      {"gross energy", "turbine sync loss", "YTSTRT", t.YTSTRT},
      {"gross energy", "Rankine loss (approx.)", "YRANKLOS", t.YRANKLOS},
      {"net energy output", "balance of plant", "YBOPPAR", t.YBOPPAR},
      {"net energy output", "turbine plant", "YTPPAR", t.YTPPAR},
      {"net energy output", "solar plant", "YSPPAR", t.YSPPAR},
      {"net energy output", "overnight", "YPMPAR", t.YPMPAR},
      {"net energy output", "shutdown", "YSDPAR", t.YSDPAR},
  };
  r.losses.clear();
  for (const L_& l : losses) r.losses.push_back(Loss{l.stage, l.name, l.key, l.energy});
}

// The design quantities of the plant as run.
void fill_design(Result& r, const SimState& S) {
  const Inputs& in = S.inp;
  DesignSummary& d = r.design;
  d.turbine_mwe = r.turbine_net_power;
  d.gross_mwe = S.run.GPDES;
  d.solar_multiple = ratio(in.RS, in.TPFSL);
  d.delivered_solar_multiple = ratio(r.peak_power_to_fluid, in.TPFSL);
  d.storage_hours = ratio(in.EMAX, in.TPFSL);
  d.mirror_area = in.FS;
  d.field_m2_per_mwt = ratio(in.FS, in.RS);
  d.specific_yield = ratio(r.annual.net_electricity * 1000.0, in.FS);
}

void fill_monthly(Result& r) {
  // column 0 the month, column 1 the days run in it, then the daily columns
  r.monthly.series = monthly_series();
  r.monthly.columns.assign(NDAILY, std::vector<double>(12, 0.0));
  const Table& d = r.daily;
  for (int m = 0; m < 12; ++m) r.monthly.columns[0][m] = m + 1;
  for (std::size_t i = 0; i < d.rows(); ++i) {
    const int m = static_cast<int>(d.columns[D_MONTH][i]) - 1;
    r.monthly.columns[1][m] += 1;
    for (int c = D_DNI; c < NDAILY; ++c) {
      if (c == D_ES_END) {
        r.monthly.columns[c][m] = d.columns[c][i];
      } else {
        r.monthly.columns[c][m] += d.columns[c][i];
      }
    }
  }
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

std::span<const SeriesInfo> step_series() { return step_infos(); }
std::span<const SeriesInfo> daily_series() { return DAILY_INFO; }
std::span<const SeriesInfo> monthly_series() { return monthly_infos(); }

const std::vector<double>& Table::column(std::string_view name) const {
  for (std::size_t i = 0; i < series.size() && i < columns.size(); ++i) {
    if (series[i].name == name) return columns[i];
  }
  throw std::out_of_range("no column " + std::string(name));
}

const char* version() { return ALBEDRA_VERSION; }

namespace {
// The scratch state with the site, year and grid of the plant on the weather text's header,
// and the days of the table; null when the header holds no year or the step no grid.
std::unique_ptr<SimState> sun_state(const Plant& plant, std::string_view weather_text, int32_t& days) {
  const Inputs& in = plant.data().v.inp;
  if (in.IFLAGP == 1) return nullptr;
  auto S = std::make_unique<SimState>();
  S->inp = in;
  if (!header_year(weather_text, S->run.IYEAR) || !TIMEGRID(S->run, in.DELT)) return nullptr;
  days = in.NDAL >= 1 ? std::min(in.NDAL, 366) : 366;
  return S;
}
}  // namespace

std::shared_ptr<const SunTable> sun_table_of(const SimState& S, int32_t days) {
  auto t = std::make_shared<SunTable>(SUNTABLE(S, days));
  // With the sun, the field efficiency of every grid point for this plant's field, where
  // EFFIC neither warns nor stops (elsewhere the run asks EFFIC itself).
  const Inputs& in = S.inp;
  t->EF.assign(t->EL.size(), NAN);  // NaN: not made
  t->NX = in.NX;
  t->NY = in.NY;
  t->ELR = in.ELR;
  t->AZR = in.AZR;
  t->FR = in.FR;
  t->RFLCTY = in.RFLCTY;
  auto T = std::make_unique<SimState>();
  T->inp = in;
  std::ostringstream quiet;
  Io io{quiet, quiet, quiet, quiet, nullptr};
  for (std::size_t k = 0; k < t->EL.size(); ++k) {
    const float EL = t->EL[k], AZ = t->AZ[k];
    if (!(EL > 0.0f && EL <= 89.5f && std::fabs(AZ) <= 130.0f)) continue;
    const auto before = quiet.tellp();
    try {
      const float EF = EFFIC(*T, io, AZ, EL, in.RFLCTY);
      if (quiet.tellp() == before) t->EF[k] = EF;
    } catch (const RunTerminated&) {
      break;  // no fit: the run stops there itself
    }
  }
  return t;
}

std::shared_ptr<const SunTable> sun_table_for(const Plant& plant, std::string_view weather_text) {
  int32_t days = 0;
  const auto S = sun_state(plant, weather_text, days);
  if (!S) return nullptr;
  return sun_table_of(*S, days);
}

void offer_sun_table(const Weather& weather, std::shared_ptr<const SunTable> table) {
  if (!table) return;
  SunCache& c = *weather.data().suns;
  std::lock_guard<std::mutex> lock(c.m);
  c.tables.push_back(std::move(table));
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
  std::ostream prt(&prt_buf), egen(&egen_buf), trc(&trc_buf), con(&con_buf);
  WeatherFile wf(w.year);
  Io io{egen, trc, prt, con, &wf};
  io.EGEN_ON = options.energy != nullptr;
  WarningLog warnings;
  io.WARNINGS = &warnings;
  SharedSun sun(*w.suns, *w.year);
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
  if (!costs->prices.hourly.empty()) {
    r.hourly_net.assign(static_cast<std::size_t>(std::max(ndal, 1)) * 24, 0.0);
    hooks.hourly = &r.hourly_net;
  }
  try {
    SIMULATE(*S, io, &hooks);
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
  take_warnings(r, warnings);
  fill_monthly(r);
  if (hooks.have_annual()) {
    r.peak_power_to_fluid = hooks.peak_ptwf;
    fill_design(r, *S);
    for (std::string& m : design_warnings(r.plant)) r.warnings.push_back(std::move(m));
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
