// Sweeps: plans from CSV or a grid, the variants on many threads over shared weather years,
// and the rows of results.csv.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "api/internal.h"

namespace albedra {

namespace {

std::string lower(std::string_view s) { return ascii_lower(s); }

std::string trim(std::string_view s) { return trim_blanks(s); }

// The shortest text that reads back to the same double; empty for a value that is not finite.
std::string number(double v) {
  if (!std::isfinite(v)) return {};
  // the results are 32-bit values: their shortest text
  if (std::fabs(v) <= std::numeric_limits<float>::max()) return shortest(static_cast<float>(v));
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, static_cast<std::size_t>(r.ptr - buf));
}

// The headline results of results.csv and of the Python sweep, each the value of the shortest
// text of its 32-bit value (as summary.json has it).
const HeadlineResult HEADLINE[] = {
    {"net_electricity", "MWh(e)", [](const Result& r) { return shortest_value(r.annual.net_electricity); }},
    {"gross_electricity", "MWh(e)", [](const Result& r) { return shortest_value(r.annual.gross_electricity); }},
    {"capacity_factor", "fraction", [](const Result& r) { return shortest_value(r.annual.capacity_factor); }},
    {"field_efficiency", "fraction", [](const Result& r) { return shortest_value(r.efficiency.field); }},
    {"receiver_efficiency", "fraction", [](const Result& r) { return shortest_value(r.efficiency.receiver); }},
    {"piping_efficiency", "fraction", [](const Result& r) { return shortest_value(r.efficiency.piping); }},
    {"storage_efficiency", "fraction", [](const Result& r) { return shortest_value(r.efficiency.storage); }},
    {"epgs_efficiency", "fraction", [](const Result& r) { return shortest_value(r.efficiency.epgs); }},
    {"overall_efficiency", "fraction", [](const Result& r) { return shortest_value(r.efficiency.overall); }},
    {"turbine_starts", "count", [](const Result& r) -> double { return shortest_value(r.counters.turbine_starts); }},
    {"receiver_starts", "count", [](const Result& r) -> double { return shortest_value(r.counters.receiver_starts); }},
    {"hours_rated", "h", [](const Result& r) { return shortest_value(r.annual.hours_rated); }},
    {"hours_derated", "h", [](const Result& r) { return shortest_value(r.annual.hours_derated); }},
    {"field_limit_loss", "MWh(t)", [](const Result& r) { return shortest_value(r.annual.field_limit_loss); }},
    {"storage_peak_fraction", "fraction", [](const Result& r) { return shortest_value(r.annual.storage_peak_fraction); }},
    {"days", "count", [](const Result& r) -> double { return shortest_value(r.counters.days); }},
    {"turbine_mwe", "MW(e)", [](const Result& r) { return shortest_value(r.design.turbine_mwe); }},
    {"solar_multiple", "ratio", [](const Result& r) { return shortest_value(r.design.solar_multiple); }},
    {"delivered_solar_multiple", "ratio", [](const Result& r) { return shortest_value(r.design.delivered_solar_multiple); }},
    {"storage_hours", "h", [](const Result& r) { return shortest_value(r.design.storage_hours); }},
    {"mirror_area", "m2", [](const Result& r) { return shortest_value(r.design.mirror_area); }},
    {"specific_yield", "kWh(e)/m2", [](const Result& r) { return shortest_value(r.design.specific_yield); }},
    {"capex", "$", [](const Result& r) { return r.economics ? shortest_value(r.economics->capex.total) : NAN; }},
    {"lcoe", "$/MWh", [](const Result& r) { return r.economics ? shortest_value(r.economics->lcoe) : NAN; }},
    {"revenue", "$/yr",
     [](const Result& r) { return r.economics && r.economics->revenue ? shortest_value(*r.economics->revenue) : NAN; }},
    {"net_value", "$/yr",
     [](const Result& r) { return r.economics && r.economics->net_value ? shortest_value(*r.economics->net_value) : NAN; }},
};

// The values of a grid axis: "FROM:TO:STEP" or "v1,v2,...".
std::vector<std::string> axis_values(const std::string& axis, const std::string& name,
                                     const std::string& axis_text) {
  std::vector<std::string> out;
  if (axis_text.find(':') != std::string::npos && axis_text.find(',') == std::string::npos) {
    double v[3];
    std::size_t p = 0;
    for (int k = 0; k < 3; ++k) {
      const std::size_t e = k < 2 ? axis_text.find(':', p) : axis_text.size();
      if (e == std::string::npos) throw InputError("--grid " + axis + ": FROM:TO:STEP needs three numbers");
      const std::string t = trim(std::string_view(axis_text).substr(p, e - p));
      const auto r = std::from_chars(t.data(), t.data() + t.size(), v[k]);
      if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v[k])) {
        throw InputError("--grid " + axis + ": '" + t + "' is not a number");
      }
      p = e + 1;
    }
    if (v[2] <= 0 || v[1] < v[0]) {
      throw InputError("--grid " + axis + ": FROM:TO:STEP needs FROM <= TO and STEP > 0");
    }
    const double n = std::floor((v[1] - v[0]) / v[2] * (1 + 1e-12) + 1e-9);
    if (n >= 1e6) throw InputError("--grid " + axis + ": more than a million values");
    for (int k = 0; k <= static_cast<int>(n); ++k) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.12g", v[0] + k * v[2]);
      out.push_back(buf);
    }
  } else {
    std::size_t p = 0;
    for (;;) {
      const std::size_t e = std::min(axis_text.find(',', p), axis_text.size());
      const std::string t = trim(std::string_view(axis_text).substr(p, e - p));
      if (t.empty()) throw InputError("--grid " + axis + ": an empty value");
      out.push_back(t);
      if (e == axis_text.size()) break;
      p = e + 1;
    }
  }
  (void)name;
  return out;
}

}  // namespace

std::span<const HeadlineResult> sweep_headline() { return HEADLINE; }

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool csv_record(std::string_view text, std::size_t& pos, std::vector<std::string>& fields) {
  bool open_quote = false;
  return csv_record(text, pos, fields, open_quote);
}

bool csv_record(std::string_view text, std::size_t& pos, std::vector<std::string>& fields,
                bool& open_quote) {
  open_quote = false;
  fields.clear();
  if (pos >= text.size()) return false;
  std::string cur;
  bool quoted = false;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (quoted) {
      if (c == '"') {
        if (pos < text.size() && text[pos] == '"') {
          cur += '"';
          ++pos;
        } else {
          quoted = false;
        }
      } else {
        cur += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(cur));
      cur.clear();
    } else if (c == '\n') {
      break;
    } else if (c != '\r') {
      cur += c;
    }
  }
  open_quote = quoted;
  fields.push_back(std::move(cur));
  return true;
}

SweepPlan sweep_plan_from_csv(std::string_view text, std::string_view name) {
  const std::string file(name);
  SweepPlan plan;
  std::size_t pos = 0, counted = 0;
  int line_ends = 0;  // in text[0, counted)
  std::vector<std::string> cells;
  // blank lines and lines starting with '#' are skipped; line is that of the record's start
  auto next = [&](int& line) {
    for (;;) {
      line_ends += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                               text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
      counted = pos;
      line = line_ends + 1;
      bool open_quote = false;
      if (!csv_record(text, pos, cells, open_quote)) return false;
      if (open_quote) {
        throw InputError(file + ": line " + std::to_string(line) +
                         ": a quote opened on this line is not closed (the file ends inside it)");
      }
      if (cells.size() == 1 && trim(cells[0]).empty()) continue;
      if (!cells.empty() && !cells[0].empty() && cells[0][0] == '#') continue;
      return true;
    }
  };
  int line = 0;
  if (!next(line)) throw InputError(file + ": the plan is empty: its first line must name the columns");
  int name_col = -1, weather_col = -1;
  std::vector<int> var_col;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const std::string h = trim(cells[c]);
    const std::string where = file + ": line " + std::to_string(line) + ": column " + std::to_string(c + 1);
    if (h.empty()) throw InputError(where + ": an empty column name");
    const std::string l = lower(h);
    if (l == "name" || l == "weather") {
      int& col = l == "name" ? name_col : weather_col;
      if (col >= 0) throw InputError(where + ": a second '" + l + "' column");
      col = static_cast<int>(c);
      continue;
    }
    if ((h.find('(') == std::string::npos) != (h.find(')') == std::string::npos)) {
      throw InputError(where + ": '" + h + "': a name with a comma must be quoted, as \"FR(2,3)\"");
    }
    if (find_variable(h) == nullptr && find_design_quantity(h) == nullptr) {
      throw InputError(where + ": '" + h + "' is no plant variable or design quantity" + nearest_hint(h));
    }
    for (const std::string& v : plan.variables) {
      if (lower(v) == l) throw InputError(where + ": '" + h + "' is named twice");
    }
    plan.variables.push_back(h);
    var_col.push_back(static_cast<int>(c));
  }
  plan.has_weather = weather_col >= 0;
  const std::size_t ncol = cells.size();
  while (next(line)) {
    if (cells.size() != ncol) {
      throw InputError(file + ": line " + std::to_string(line) + ": " + std::to_string(cells.size()) +
                       " cells, the header has " + std::to_string(ncol));
    }
    Variant v;
    if (name_col >= 0) v.name = trim(cells[static_cast<std::size_t>(name_col)]);
    if (weather_col >= 0) v.weather = trim(cells[static_cast<std::size_t>(weather_col)]);
    for (std::size_t k = 0; k < var_col.size(); ++k) {
      v.overrides.emplace_back(plan.variables[k], trim(cells[static_cast<std::size_t>(var_col[k])]));
    }
    plan.variants.push_back(std::move(v));
  }
  if (plan.variants.empty()) throw InputError(file + ": the plan has no variants (no row below the header)");
  return plan;
}

SweepPlan read_sweep_plan(const std::filesystem::path& path) {
  return sweep_plan_from_csv(read_text_file(path, "sweep plan"), path.string());
}

SweepPlan grid_plan(const std::vector<std::string>& axes) {
  SweepPlan plan;
  std::vector<std::vector<std::string>> values;
  for (const std::string& a : axes) {
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos) throw InputError("--grid " + a + ": expected NAME=FROM:TO:STEP or NAME=v1,v2,...");
    const std::string name = trim(std::string_view(a).substr(0, eq));
    if (find_variable(name) == nullptr && find_design_quantity(name) == nullptr) {
      throw InputError("--grid " + a + ": '" + name + "' is no plant variable or design quantity" +
                       nearest_hint(name));
    }
    for (const std::string& v : plan.variables) {
      if (lower(v) == lower(name)) throw InputError("--grid " + a + ": '" + name + "' is named twice");
    }
    plan.variables.push_back(name);
    values.push_back(axis_values(a, name, a.substr(eq + 1)));
  }
  if (axes.empty()) throw InputError("--grid: no axis");
  double total = 1;
  for (const auto& v : values) total *= static_cast<double>(v.size());
  if (total > 1e7) throw InputError("--grid: more than ten million variants");
  std::vector<std::size_t> k(values.size(), 0);
  for (;;) {
    Variant v;
    for (std::size_t a = 0; a < values.size(); ++a) v.overrides.emplace_back(plan.variables[a], values[a][k[a]]);
    plan.variants.push_back(std::move(v));
    std::size_t a = values.size();
    while (a > 0) {
      --a;
      if (++k[a] < values[a].size()) break;
      k[a] = 0;
      if (a == 0) return plan;
    }
  }
}

Plant variant_plant(const Plant& base, const Design& design, const Variant& v,
                    std::vector<std::string>* warnings) {
  Design d = design;
  std::vector<std::pair<std::string, std::string>> plain;
  for (const auto& [name, value] : v.overrides) {
    if (trim(value).empty()) continue;  // an empty cell leaves the plant's value
    if (find_design_quantity(name) == nullptr) {
      plain.emplace_back(name, value);
      continue;
    }
    const std::string t = trim(value);
    double x = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) {
      throw InputError("design quantity " + name + " = '" + t + "': not a number");
    }
    set_design_quantity(d, name, x, "design quantity");
  }
  return design_with(base, d, plain, warnings);
}

std::size_t sweep(const Plant& base, const Weather* weather, const SweepPlan& plan,
                  const SweepOptions& options) {
  std::vector<std::size_t> todo = options.only;
  if (todo.empty()) {
    todo.resize(plan.variants.size());
    for (std::size_t i = 0; i < todo.size(); ++i) todo[i] = i;
  }
  // Every weather file once, before the runs.
  std::map<std::string, Weather> years;
  std::map<std::string, std::string> unreadable;
  for (std::size_t i : todo) {
    const std::string& w = plan.variants.at(i).weather;
    if (w.empty() || years.count(w) != 0 || unreadable.count(w) != 0) continue;
    try {
      years.emplace(w, Weather::read(w));
    } catch (const InputError& e) {
      unreadable.emplace(w, e.what());
    }
  }

  unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(todo.size(), 1)));
  std::atomic<std::size_t> next{0}, ran{0};
  std::mutex done_mutex;

  auto run_one = [&](std::size_t i) {
    const Variant& v = plan.variants[i];
    Result r;
    r.title = base.title();
    const Weather* w = weather;
    if (!v.weather.empty()) {
      auto it = years.find(v.weather);
      w = it == years.end() ? nullptr : &it->second;
    }
    Plant p = base;
    std::vector<std::string> design_notes;
    try {
      if (w == nullptr) {
        auto u = unreadable.find(v.weather);
        throw InputError(u != unreadable.end() ? u->second : std::string("no weather file for this variant"));
      }
      p = variant_plant(base, options.design, v, &design_notes);
    } catch (const InputError& e) {
      r.status = Status::InputError;
      r.message = e.what();
      w = nullptr;
    }
    Options o = options.run;
    if (w != nullptr) {
      if (options.before) options.before(i, o);
      r = simulate(p, *w, o);
      for (std::string& n : design_notes) {
        if (std::find(r.warnings.begin(), r.warnings.end(), n) == r.warnings.end()) r.warnings.push_back(std::move(n));
      }
    }
    if (options.after) options.after(i, r);
    if (options.done) {
      std::lock_guard<std::mutex> lock(done_mutex);
      options.done(i, r);
    }
  };
  auto worker = [&] {
    for (;;) {
      if (options.stop != nullptr && options.stop->load()) return;
      const std::size_t k = next.fetch_add(1);
      if (k >= todo.size()) return;
      run_one(todo[k]);
      ran.fetch_add(1);
    }
  };
  if (threads <= 1) {
    worker();
  } else {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
  }
  return ran.load();
}

std::string sweep_csv_header(const SweepPlan& plan) {
  std::string h = "index,name";
  for (const std::string& v : plan.variables) {
    h += ',';
    h += csv_field(v);
  }
  h += ",weather,status,message,warnings";
  for (const HeadlineResult& c : HEADLINE) {
    h += ',';
    h += csv_field(std::string(c.name) + " [" + c.unit + "]");
  }
  h += '\n';
  return h;
}

std::string sweep_csv_row(const SweepPlan& plan, std::size_t i, const Result& r,
                          std::string_view default_weather) {
  const Variant& v = plan.variants.at(i);
  // one line a row: a reader of the journal tells a complete row by its line end
  auto cell = [](std::string text) {
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return csv_field(text);
  };
  std::string row = std::to_string(i);
  row += ',';
  row += cell(v.name);
  for (std::size_t k = 0; k < plan.variables.size(); ++k) {
    row += ',';
    row += cell(k < v.overrides.size() ? v.overrides[k].second : std::string());
  }
  row += ',';
  row += cell(std::string(v.weather.empty() ? default_weather : std::string_view(v.weather)));
  row += ",";
  row += status_name(r.status);
  std::string message = r.message;
  for (const std::string& l : r.error_records) {
    message += " | ";
    message += trim(l);
  }
  row += ',';
  row += cell(message);
  std::string warnings;
  for (const std::string& w : r.warnings) {
    const std::string t = trim(w);
    if (t.empty()) continue;
    if (!warnings.empty()) warnings += " | ";
    warnings += t;
  }
  row += ',';
  row += cell(warnings);
  for (const HeadlineResult& c : HEADLINE) {
    row += ",";
    if (r.status == Status::Completed) row += number(c.value(r));
  }
  row += '\n';
  return row;
}

}  // namespace albedra
