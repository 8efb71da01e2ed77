// report.html: one self-contained page of a run (charts inlined, data embedded), and the
// reader that makes a Result again from a finished run's summary.json and steps.csv.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/html_page.h"
#include "api/internal.h"

#if ALBEDRA_HTML
#include "api/html_assets.h"  // generated at build time from web/ and the npm install
#endif

namespace albedra {

namespace {

using J = nlohmann::ordered_json;

J number(double x) {
  if (std::isnan(x) || std::isinf(x)) return nullptr;
  return shortest_value(x);
}

// A value rounded to `decimals` places, in its shortest form ("0", "12.3", "-4").
void put_rounded(std::string& out, double x, int decimals) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  char b[48];
  int n = std::snprintf(b, sizeof b, "%.*f", decimals, x);
  if (decimals > 0) {
    while (n > 0 && b[n - 1] == '0') --n;
    if (n > 0 && b[n - 1] == '.') --n;
  }
  std::string_view s(b, static_cast<std::size_t>(n));
  if (s == "-0") s = "0";
  out += s;
}

// The step series the charts use, and the places each keeps.
struct ChartSeries {
  const char* name;
  int decimals;
};
constexpr ChartSeries STEP_SERIES[] = {
    {"net_power", 1},          {"power_to_fluid", 1},     {"power_to_storage", 1},
    {"power_from_storage", 1}, {"power_to_turbine", 1},   {"stored_energy", 0},
    {"gross_power", 1},        {"parasitic_power", 2},     {"daily_charged_parasitic", 2},
};

bool has_column(const Table& t, std::string_view name) {
  for (const SeriesInfo& s : t.series) {
    if (s.name == name) return true;
  }
  return false;
}

// The steps as {"per_day":N,"first_day":D,"units":{...},"series":{name:[...]}}, compactly.
std::string steps_json(const Result& r) {
  const Table& t = r.steps;
  if (t.rows() == 0 || r.step <= 0) return "null";
  std::string out;
  out.reserve(t.rows() * 30);
  const int per_day = static_cast<int>(std::lround(24.0 / r.step));
  out += "{\"per_day\":" + std::to_string(per_day);
  out += ",\"first_day\":" + std::to_string(static_cast<long>(t.column("day")[0]));
  out += ",\"rows\":" + std::to_string(t.rows());
  // steps whose stored energy is below zero, counted before the series are rounded for the page
  const std::vector<double>& es = t.column("stored_energy");
  out += ",\"stored_below_zero\":" + std::to_string(std::count_if(es.begin(), es.end(), [](double x) { return x < 0; }));
  J units = J::object();
  for (const ChartSeries& c : STEP_SERIES) {
    for (const SeriesInfo& s : t.series) {
      if (s.name == c.name) units[c.name] = s.unit;
    }
  }
  out += ",\"units\":" + units.dump();
  out += ",\"series\":{";
  bool first = true;
  auto put = [&](const char* name, int decimals) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += "\":[";
    const std::vector<double>& col = t.column(name);
    for (std::size_t i = 0; i < col.size(); ++i) {
      if (i > 0) out += ',';
      put_rounded(out, col[i], decimals);
    }
    out += ']';
  };
  for (const ChartSeries& c : STEP_SERIES) put(c.name, c.decimals);
  // The tariff periods only on value-maximizing runs (they are 0 otherwise).
  if (has_column(t, "tariff_period")) {
    const std::vector<double>& tp = t.column("tariff_period");
    bool any = false;
    for (double x : tp) any = any || x != 0;
    if (any) put("tariff_period", 0);
  }
  out += "}}";
  return out;
}

J table_json(const Table& t) {
  J cols = J::array();
  for (std::size_t c = 0; c < t.series.size(); ++c) {
    J vals = J::array();
    for (double x : t.columns[c]) vals.push_back(number(x));
    cols.push_back({{"name", t.series[c].name}, {"unit", t.series[c].unit}, {"values", vals}});
  }
  return cols;
}

// Everything the page shows but the steps.
J page_data(const Result& r) {
  J j;
  j["program"] = std::string("albedra ") + version();
  j["status"] = status_name(r.status);
  j["message"] = r.message;
  j["error_records"] = r.error_records;
  j["warnings"] = r.warnings;
  j["title"] = r.title;
  j["weather"] = {{"name", r.weather_name}, {"title", r.weather_title},
                  {"format", r.weather_format}, {"year", r.year}, {"step_h", number(r.step)}};
  j["site"] = {{"name", r.site.name}, {"ALAT", number(r.site.ALAT)}, {"ALONG", number(r.site.ALONG)},
               {"ZONE", r.site.ZONE}, {"source", r.site_source}};
  const Annual& a = r.annual;
  j["annual"] = {{"net_electricity", number(a.net_electricity)},
                 {"gross_electricity", number(a.gross_electricity)},
                 {"parasitics", number(a.parasitics)},
                 {"capacity_factor", number(a.capacity_factor)},
                 {"dni_on_field", number(a.dni_on_field)},
                 {"turbine_net_power", number(r.turbine_net_power)}};
  const Efficiency& e = r.efficiency;
  j["efficiency"] = {{"field", number(e.field)},     {"receiver", number(e.receiver)},
                     {"piping", number(e.piping)},   {"storage", number(e.storage)},
                     {"epgs", number(e.epgs)},       {"overall", number(e.overall)}};
  j["counters"] = {{"turbine_starts", r.counters.turbine_starts},
                   {"receiver_starts", r.counters.receiver_starts},
                   {"days", r.counters.days}};
  J cascade = J::array();
  for (const Stage& s : r.cascade) {
    cascade.push_back({{"name", s.name}, {"energy", number(s.energy)}, {"loss_name", s.loss_name},
                       {"loss", number(s.loss)}});
  }
  j["cascade"] = cascade;
  J losses = J::array();
  for (const Loss& l : r.losses) {
    losses.push_back({{"stage", l.stage}, {"name", l.name}, {"key", l.key}, {"energy", number(l.energy)}});
  }
  j["losses"] = losses;
  j["monthly"] = table_json(r.monthly);
  const DesignSummary& ds = r.design;
  j["design"] = {{"turbine_mwe", number(ds.turbine_mwe)},
                 {"gross_mwe", number(ds.gross_mwe)},
                 {"solar_multiple", number(ds.solar_multiple)},
                 {"delivered_solar_multiple", number(ds.delivered_solar_multiple)},
                 {"storage_hours", number(ds.storage_hours)},
                 {"mirror_area", number(ds.mirror_area)},
                 {"specific_yield", number(ds.specific_yield)}};
  if (r.economics) {
    const Economics& ec = *r.economics;
    J by = J::array();
    for (const auto& [name, cost] : ec.capex.by_category()) by.push_back({{"name", name}, {"cost", number(cost)}});
    const auto opt = [](const std::optional<double>& x) { return x ? number(*x) : J(nullptr); };
    j["economics"] = {{"capex", number(ec.capex.total)}, {"capex_by_category", by},
                      {"fcr", number(ec.fcr)},           {"fixed_om", number(ec.fixed_om)},
                      {"variable_om", number(ec.variable_om)}, {"aep", number(ec.aep)},
                      {"lcoe", number(ec.lcoe)},         {"revenue", opt(ec.revenue)},
                      {"net_value", opt(ec.net_value)},  {"price_basis", ec.price_basis}};
  } else {
    j["economics"] = nullptr;
  }
  if (r.economics && r.economics->period_revenue) {
    const auto& v = *r.economics->period_revenue;
    j["tariff_value"] = {{"on-peak", number(v[0])}, {"mid-peak", number(v[1])}, {"off-peak", number(v[2])}};
  }
  return j;
}

// ---- reading a finished run -------------------------------------------------------------

double get_number(const nlohmann::json& j) { return j.is_number() ? j.get<double>() : NAN; }

double annual_value(const nlohmann::json& annual, const char* key) {
  if (!annual.contains(key)) return NAN;
  return get_number(annual[key].value("value", nlohmann::json()));
}

Table read_steps(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::string line;
  if (!f || !std::getline(f, line)) throw InputError(file.string() + ": cannot read it (or it is empty)");
  // The header: "name [unit]" per column; the file's columns found by name.
  std::vector<int> to_series;  // file column -> series index, -1 unused
  std::span<const SeriesInfo> series = step_series();
  std::vector<bool> seen(series.size(), false);
  {
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) {
      if (!cell.empty() && cell.back() == '\r') cell.pop_back();
      const std::size_t b = cell.find(" [");
      const std::string name = cell.substr(0, b);
      int idx = -1;
      for (std::size_t i = 0; i < series.size(); ++i) {
        if (series[i].name == name) idx = static_cast<int>(i);
      }
      if (idx >= 0) seen[static_cast<std::size_t>(idx)] = true;
      to_series.push_back(idx);
    }
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (!seen[i]) {
      throw InputError(file.string() + ": no column " + std::string(series[i].name) +
                       " in its header (written by another version of albedra?)");
    }
  }
  Table t;
  t.series = series;
  t.columns.assign(series.size(), {});
  std::size_t lineno = 1;
  while (std::getline(f, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const char* p = line.data();
    const char* end = p + line.size();
    std::size_t col = 0;
    while (true) {
      const char* q = std::find(p, end, ',');
      if (col >= to_series.size()) throw InputError(file.string() + ": line " + std::to_string(lineno) + ": too many values");
      double x = NAN;
      if (std::string_view(p, static_cast<std::size_t>(q - p)) != "NaN") {
        const auto res = std::from_chars(p, q, x);
        if (res.ec != std::errc() || res.ptr != q) {
          throw InputError(file.string() + ": line " + std::to_string(lineno) + ": not a number in column " +
                           std::to_string(col + 1));
        }
      }
      if (to_series[col] >= 0) t.columns[static_cast<std::size_t>(to_series[col])].push_back(x);
      ++col;
      if (q == end) break;
      p = q + 1;
    }
    if (col != to_series.size()) {
      throw InputError(file.string() + ": line " + std::to_string(lineno) + ": " + std::to_string(col) +
                       " values, the header has " + std::to_string(to_series.size()));
    }
  }
  return t;
}

}  // namespace

bool html_report_available() { return ALBEDRA_HTML != 0; }

std::string html_report(const Result& r) {
#if ALBEDRA_HTML
  const std::string data = page_data(r).dump(-1, ' ', false, J::error_handler_t::replace);
  std::string all = data.substr(0, data.size() - 1) + ",\"steps\":" + steps_json(r) + "}";
  const std::string title = r.title.empty() ? "ALBEDRA run" : r.title;
  return assemble_page(html_assets::REPORT_HTML, "report template", html_assets::REPORT_JS, all, title,
                       " - ALBEDRA report");
#else
  (void)r;
  (void)&steps_json;
  (void)&page_data;
  throw std::runtime_error("this albedra was built without the HTML report (install nodejs and npm, "
                           "then configure and build again)");
#endif
}

Result read_result(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw InputError(dir.string() + " is not a directory");
  const fs::path sj = dir / "summary.json", sc = dir / "steps.csv";
  const bool have_json = fs::is_regular_file(sj, ec), have_csv = fs::is_regular_file(sc, ec);
  if (!have_json || !have_csv) {
    std::string missing = !have_json && !have_csv ? "summary.json and steps.csv"
                          : !have_json            ? "summary.json"
                                                  : "steps.csv";
    throw InputError(dir.string() + " has no " + missing + " of a finished run (albedra run --json --csv writes them)");
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(read_text_file(sj, "summary file"));
  } catch (const nlohmann::json::exception& e) {
    throw InputError(sj.string() + ": not JSON: " + e.what());
  }
  if (!j.is_object() || j.value("format", "") != "albedra-summary") {
    throw InputError(sj.string() + ": not an albedra summary (no \"format\": \"albedra-summary\")");
  }
  if (j.value("format_version", 0) > SUMMARY_FORMAT) {
    throw InputError(sj.string() + ": summary format version " + std::to_string(j.value("format_version", 0)) +
                     " is newer than this albedra reads (" + std::to_string(SUMMARY_FORMAT) + ")");
  }
  Result r;
  try {
    const std::string status = j.value("status", "");
    if (status == "completed") r.status = Status::Completed;
    else if (status == "component error") r.status = Status::ComponentError;
    else throw InputError(sj.string() + ": the run did not finish (status \"" + status + "\")");
    r.message = j.value("message", "");
    r.error_records = j.value("error_records", std::vector<std::string>{});
    r.warnings = j.value("warnings", std::vector<std::string>{});
    r.notes = j.value("notes", std::vector<std::string>{});
    r.title = j.value("title", "");
    const nlohmann::json& w = j.at("weather");
    r.weather_name = w.value("name", "");
    r.weather_title = w.value("title", "");
    r.weather_format = w.value("format", "");
    r.year = w.value("year", 0);
    r.step = w.value("step_h", 0.0);
    r.site_source = w.value("site_source", "");
    r.length_source = w.value("length_source", "");
    if (w.contains("site")) {
      const nlohmann::json& s = w["site"];
      r.site.name = s.value("name", "");
      r.site.ALAT = s.value("ALAT_deg", 0.0);
      r.site.ALONG = s.value("ALONG_deg_west", 0.0);
      r.site.ZONE = s.value("ZONE_h", 0.0);
    }
    r.plant.set_title(r.title);
    const nlohmann::json& an = j.at("annual");
    Annual& a = r.annual;
    a.dni_on_field = annual_value(an, "dni_on_field");
    a.outage_loss = annual_value(an, "outage_loss");
    a.energy_to_field = annual_value(an, "energy_to_field");
    a.energy_to_receiver = annual_value(an, "energy_to_receiver");
    a.energy_to_fluid = annual_value(an, "energy_to_fluid");
    a.energy_after_piping = annual_value(an, "energy_after_piping");
    a.energy_to_storage = annual_value(an, "energy_to_storage");
    a.energy_from_storage = annual_value(an, "energy_from_storage");
    a.energy_to_turbine = annual_value(an, "energy_to_turbine");
    a.gross_electricity = annual_value(an, "gross_electricity");
    a.net_electricity = annual_value(an, "net_electricity");
    a.parasitics = annual_value(an, "parasitics");
    a.field_limit_loss = annual_value(an, "field_limit_loss");
    a.defocused = annual_value(an, "defocused");
    a.hours_receiver = annual_value(an, "hours_receiver");
    a.hours_rated = annual_value(an, "hours_rated");
    a.hours_derated = annual_value(an, "hours_derated");
    a.capacity_factor = annual_value(an, "capacity_factor");
    a.storage_peak_fraction = annual_value(an, "storage_peak_fraction");
    r.turbine_net_power = annual_value(an, "turbine_net_power");
    const nlohmann::json& ef = j.at("efficiency").at("annual");
    Efficiency& e = r.efficiency;
    e.field = get_number(ef.value("field", nlohmann::json()));
    e.receiver = get_number(ef.value("receiver", nlohmann::json()));
    e.piping = get_number(ef.value("piping", nlohmann::json()));
    e.storage = get_number(ef.value("storage", nlohmann::json()));
    e.epgs = get_number(ef.value("epgs", nlohmann::json()));
    e.overall = get_number(ef.value("overall", nlohmann::json()));
    const nlohmann::json& c = j.at("counters");
    r.counters.receiver_starts = c.value("receiver_starts", 0);
    r.counters.turbine_starts = c.value("turbine_starts", 0);
    r.counters.turbine_starts_completed = c.value("turbine_starts_completed", 0);
    r.counters.days_not_operated = c.value("days_not_operated", 0);
    r.counters.days_multiple_starts = c.value("days_multiple_starts", 0);
    r.counters.days = c.value("days", 0);
    for (const nlohmann::json& s : j.value("loss_cascade", nlohmann::json::array())) {
      r.cascade.push_back({s.value("stage", ""), get_number(s.value("energy_MWh", nlohmann::json())),
                           get_number(s.value("efficiency", nlohmann::json())), s.value("loss", ""),
                           get_number(s.value("loss_MWh", nlohmann::json()))});
    }
    for (const nlohmann::json& l : j.value("losses", nlohmann::json::array())) {
      r.losses.push_back({l.value("stage", ""), l.value("name", ""), l.value("key", ""),
                          get_number(l.value("energy_MWh", nlohmann::json()))});
    }
    r.monthly.series = monthly_series();
    r.monthly.columns.assign(r.monthly.series.size(), {});
    for (const nlohmann::json& row : j.at("monthly").at("rows")) {
      for (std::size_t k = 0; k < r.monthly.series.size(); ++k) {
        const std::string name(r.monthly.series[k].name);
        r.monthly.columns[k].push_back(row.contains(name) ? get_number(row[name]) : NAN);
      }
    }
    if (j.contains("design") && j["design"].is_object()) {
      const nlohmann::json& dj = j["design"];
      DesignSummary& d = r.design;
      d.turbine_mwe = annual_value(dj, "turbine_mwe");
      d.gross_mwe = annual_value(dj, "gross_mwe");
      d.solar_multiple = annual_value(dj, "solar_multiple");
      d.delivered_solar_multiple = annual_value(dj, "delivered_solar_multiple");
      d.storage_hours = annual_value(dj, "storage_hours");
      d.mirror_area = annual_value(dj, "mirror_area");
      d.field_m2_per_mwt = annual_value(dj, "field_m2_per_mwt");
      d.specific_yield = annual_value(dj, "specific_yield");
    }
    if (j.contains("economics") && j["economics"].is_object()) {
      const nlohmann::json& x = j["economics"];
      Economics ec;
      const auto num = [&](const char* k) { return x.contains(k) ? get_number(x[k]) : NAN; };
      ec.capex.total = num("capex");
      ec.capex.direct = num("direct_cost");
      ec.capex.tower_height = num("tower_height_m");
      ec.capex.receiver_area = num("receiver_area_m2");
      ec.capex.land_acres = num("land_acres");
      const nlohmann::json by = x.value("capex_by_category", nlohmann::json::object());
      const auto cat = [&](const char* k) { return by.contains(k) ? get_number(by[k]) : NAN; };
      ec.capex.site = cat("site");
      ec.capex.field = cat("field");
      ec.capex.tower = cat("tower");
      ec.capex.receiver = cat("receiver");
      ec.capex.storage = cat("storage");
      ec.capex.power_block = cat("power_block");
      ec.capex.balance_of_plant = cat("balance_of_plant");
      ec.capex.contingency = cat("contingency");
      ec.capex.epc_owner = cat("epc_owner");
      ec.capex.land = cat("land");
      ec.capex.sales_tax = cat("sales_tax");
      ec.fcr = num("fcr");
      ec.fixed_om = num("fixed_om");
      ec.variable_om = num("variable_om");
      ec.aep = num("aep");
      ec.lcoe = num("lcoe");
      if (x.contains("revenue") && x["revenue"].is_number()) ec.revenue = x["revenue"].get<double>();
      if (x.contains("net_value") && x["net_value"].is_number()) ec.net_value = x["net_value"].get<double>();
      ec.price_basis = x.value("price_basis", "");
      if (x.contains("revenue_by_period") && x["revenue_by_period"].is_object()) {
        const nlohmann::json& p = x["revenue_by_period"];
        const auto at = [&](const char* k) { return p.contains(k) ? get_number(p[k]) : NAN; };
        ec.period_revenue = std::array<double, 3>{at("on_peak"), at("mid_peak"), at("off_peak")};
      }
      r.economics = ec;
    }
    r.run_seconds = j.value("run_seconds", 0.0);
  } catch (const nlohmann::json::exception& e) {
    throw InputError(sj.string() + ": " + e.what());
  }
  r.steps = read_steps(sc);
  return r;
}

void fill_marker(std::string& page, std::string_view marker, std::string_view text, std::string_view what) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) throw std::logic_error(std::string(what) + ": no marker " + std::string(marker));
  page.replace(at, marker.size(), text);
}

std::string script_safe(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 64);
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '<' && i + 1 < s.size() && s[i + 1] == '/') out += '\\';
  }
  return out;
}

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

#if ALBEDRA_HTML
std::string assemble_page(std::string_view tmpl, std::string_view what, std::string_view script,
                          std::string_view data, std::string_view title, std::string_view suffix) {
  std::string page(tmpl);
  // Markers replaced last-first so that no inserted text is searched for a marker.
  fill_marker(page, "/*@ALBEDRA_SCRIPT@*/", script_safe(script), what);
  fill_marker(page, "/*@ALBEDRA_DATA@*/", script_safe(data), what);
  fill_marker(page, "/*@ECHARTS@*/", script_safe(html_assets::ECHARTS_JS), what);
  fill_marker(page, "/*@ALBEDRA_STYLE@*/", std::string(html_assets::REPORT_CSS), what);
  fill_marker(page, "@ALBEDRA_TITLE@", html_escape(title) + std::string(suffix), what);
  return page;
}
#endif

}  // namespace albedra
