// The JSON API of albedra serve: each handler parses the request, calls the library and
// writes the answer.  The checks are the plant's own (Plant::set), so the page, the command
// line and Python refuse the same values with the same words.
#include "cli/serve_api.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#if ALBEDRA_HTML
#include "api/html_assets.h"  // generated at build time from web/ and the npm install
#endif

namespace albedra::serve {

namespace {

using J = nlohmann::ordered_json;

// A request that cannot be answered as asked: its status and the words for it.
struct Refusal {
  int status;
  std::string message;
};

constexpr std::size_t MAX_NESTING = 32;
constexpr std::size_t MAX_SETS = 512;

std::string_view path_of(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

// The nesting of a JSON text, brackets inside strings not counted; stops counting past max.
std::size_t nesting(std::string_view text, std::size_t max) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > max) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

J parse_body(std::string_view body) {
  if (nesting(body, MAX_NESTING) > MAX_NESTING) {
    throw Refusal{400, "the request nests deeper than " + std::to_string(MAX_NESTING) + " levels"};
  }
  try {
    J j = J::parse(body);
    if (!j.is_object()) throw Refusal{400, "the request must be a JSON object"};
    return j;
  } catch (const J::exception& e) {  // a syntax error, or a number beyond a double
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at ...": the words without the tag
    const std::size_t tag = what.find("] ");
    if (what.rfind("[json.exception", 0) == 0 && tag != std::string::npos) what = what.substr(tag + 2);
    throw Refusal{400, "the request is not JSON: " + what};
  }
}

// Keys a request object may hold; any other is refused (a misspelt key must not be ignored).
void only_keys(const J& j, std::initializer_list<std::string_view> keys, std::string_view what) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (std::string_view k : keys) known = known || it.key() == k;
    if (!known) {
      std::string list;
      for (std::string_view k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
      throw Refusal{400, std::string(what) + ": unknown key \"" + it.key() + "\" (it takes " + list + ")"};
    }
  }
}

// One value of "set": a number, or the value list as it would stand in the plant file.
void set_value(Plant& plant, const std::string& name, const J& v) {
  if (v.is_number()) {
    plant.set(name, v.get<double>());
  } else if (v.is_string()) {
    plant.set(name, std::string_view(v.get_ref<const std::string&>()));
  } else {
    throw Refusal{400, "set " + name + ": the value must be a number or a value list as text (\"3*0.5, 2\")"};
  }
}

// What a run request asks for.
struct RunRequest {
  Plant plant;                 // the base plant sized by the design, the variables set on top
  Design design;
  std::vector<std::pair<std::string, std::string>> explicit_values;  // "set", as value texts
  std::shared_ptr<const Costs> costs;
  const Weather* weather = nullptr;
  std::vector<std::string> steps;     // step series to answer (empty: none)
  std::vector<std::string> warnings;  // of the design rules
};

// A value of "set" as the text Plant::set reads, once the plant's own checks have taken it
// (on a scratch plant: the refusal is in their words).
std::string value_text(Plant& scratch, const std::string& name, const J& v) {
  set_value(scratch, name, v);
  if (v.is_string()) return v.get<std::string>();
  const VariableInfo* info = find_variable(name);
  const double x = v.get<double>();
  if (info != nullptr && info->integer) return std::to_string(static_cast<long long>(x));
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, res.ptr);
}

const Weather& weather_named(const Setup& s, const J& j) {
  if (!j.contains("weather") || j["weather"].is_null()) return s.weathers.front().second;
  if (!j["weather"].is_string()) throw Refusal{400, "weather: a name of /api/info's weather list"};
  const std::string& name = j["weather"].get_ref<const std::string&>();
  for (const auto& [n, w] : s.weathers) {
    if (n == name) return w;
  }
  std::string list;
  for (const auto& [n, w] : s.weathers) list += (list.empty() ? "" : ", ") + n;
  throw Refusal{400, "weather: no weather is named \"" + name + "\" (this server has " + list + ")"};
}

RunRequest run_request(const Setup& s, const J& base_costs, const J& j,
                       std::initializer_list<std::string_view> keys) {
  only_keys(j, keys, "request");
  RunRequest r;
  r.weather = &weather_named(s, j);
  if (j.contains("set") && !j["set"].is_null()) {
    const J& set = j["set"];
    if (!set.is_object()) throw Refusal{400, "set: an object of plant variables and values, {\"EMAX\": 1500}"};
    if (set.size() > MAX_SETS) throw Refusal{400, "set: at most " + std::to_string(MAX_SETS) + " variables"};
    Plant scratch = s.plant;
    for (auto it = set.begin(); it != set.end(); ++it) {
      r.explicit_values.emplace_back(it.key(), value_text(scratch, it.key(), it.value()));
    }
  }
  if (j.contains("design") && !j["design"].is_null()) {
    const J& d = j["design"];
    if (!d.is_object()) throw Refusal{400, "design: an object of design quantities, {\"solar_multiple\": 2.4}"};
    for (auto it = d.begin(); it != d.end(); ++it) {
      if (!it.value().is_number()) throw Refusal{400, "design: " + it.key() + ": the value must be a number"};
      set_design_quantity(r.design, it.key(), it.value().get<double>(), "design");
    }
  }
  r.plant = design_with(s.plant, r.design, r.explicit_values, &r.warnings);
  r.costs = s.costs;
  if (j.contains("costs") && !j["costs"].is_null()) {
    const J& c = j["costs"];
    if (!c.is_object()) throw Refusal{400, "costs: an object of the costs file's keys, {\"heliostat_field\": 100}"};
    if (!c.empty()) {
      J merged = base_costs;  // the server's costs, the request's on top
      merged.merge_patch(c);
      auto costs = std::make_shared<Costs>(costs_from_json(merged.dump(), "costs"));
      costs->prices.hourly = s.costs->prices.hourly;
      costs->prices.hourly_source = s.costs->prices.hourly_source;
      r.costs = std::move(costs);
    }
  }
  if (j.contains("steps") && !j["steps"].is_null()) {
    const J& st = j["steps"];
    if (st.is_boolean()) {
      if (st.get<bool>()) {
        for (const SeriesInfo& i : step_series()) r.steps.emplace_back(i.name);
      }
    } else if (st.is_array()) {
      for (const J& n : st) {
        bool known = false;
        for (const SeriesInfo& i : step_series()) known = known || (n.is_string() && n.get_ref<const std::string&>() == i.name);
        if (!known) {
          throw Refusal{400, "steps: " + (n.is_string() ? "no step series is named \"" + n.get<std::string>() + "\"" :
                                                         std::string("series are named by text")) +
                                 " (albedra run --list-series lists them)"};
        }
        r.steps.push_back(n.get<std::string>());
      }
    } else {
      throw Refusal{400, "steps: true, or a list of step series names"};
    }
  }
  return r;
}

// A run that the plant's checks at its start refused is the request's fault.
Result run(const RunRequest& q, Options o) {
  o.costs = q.costs;
  Result r = simulate(q.plant, *q.weather, o);
  if (r.status == Status::InputError) throw Refusal{400, r.message};
  for (const std::string& w : q.warnings) {
    if (std::find(r.warnings.begin(), r.warnings.end(), w) == r.warnings.end()) r.warnings.push_back(w);
  }
  return r;
}

void put_float(std::string& out, double x) {
  const float f = static_cast<float>(x);
  if (!std::isfinite(f)) {
    out += "null";
    return;
  }
  char b[32];
  const auto res = std::to_chars(b, b + sizeof b, f);
  out.append(b, res.ptr);
}

// The step series asked for, columns of the shortest texts of their 32-bit values.
std::string steps_json(const Result& r, const std::vector<std::string>& names) {
  const Table& t = r.steps;
  std::string out;
  out.reserve(t.rows() * names.size() * 7 + 256);
  const int per_day = r.step > 0 ? static_cast<int>(std::lround(24.0 / r.step)) : 0;
  out += "{\"step_h\":";
  put_float(out, r.step);
  out += ",\"per_day\":" + std::to_string(per_day);
  out += ",\"first_day\":" + std::to_string(t.rows() > 0 ? static_cast<long>(t.column("day")[0]) : 0);
  out += ",\"rows\":" + std::to_string(t.rows());
  J units = J::object();
  for (const std::string& n : names) {
    for (const SeriesInfo& s : t.series) {
      if (s.name == n) units[n] = s.unit;
    }
  }
  out += ",\"units\":" + units.dump() + ",\"series\":{";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out += ',';
    out += '"' + names[k] + "\":[";
    const std::vector<double>& col = t.column(names[k]);
    for (std::size_t i = 0; i < col.size(); ++i) {
      if (i > 0) out += ',';
      put_float(out, col[i]);
    }
    out += ']';
  }
  out += "}}";
  return out;
}

Answer json_answer(std::string body) {
  Answer a;
  a.body = std::move(body);
  return a;
}

Answer simulate_answer(const Setup& s, const J& bc, const J& j) {
  const RunRequest q = run_request(s, bc, j, {"design", "set", "costs", "weather", "steps"});
  Options o;
  o.keep_steps = !q.steps.empty();
  const Result r = run(q, o);
  std::string body = "{\"summary\":" + summary_json(r);
  if (!q.steps.empty()) body += ",\"steps\":" + steps_json(r, q.steps);
  body += "}\n";
  return json_answer(std::move(body));
}

Answer plant_answer(const Setup& s, const J& bc, const J& j) {
  const RunRequest q = run_request(s, bc, j, {"design", "set", "costs", "weather"});
  Answer a;
  a.content_type = "text/plain; charset=utf-8";
  a.body = q.plant.to_text();
  a.filename = "ALBNML.DAT";
  return a;
}

Answer summary_file_answer(const Setup& s, const J& bc, const J& j) {
  const RunRequest q = run_request(s, bc, j, {"design", "set", "costs", "weather"});
  Answer a = json_answer(summary_json(run(q, {})));
  a.filename = "summary.json";
  return a;
}

Answer steps_csv_answer(const Setup& s, const J& bc, const J& j) {
  const RunRequest q = run_request(s, bc, j, {"design", "set", "costs", "weather"});
  std::ostringstream csv;
  Options o;
  o.steps_csv = &csv;
  run(q, o);
  Answer a;
  a.content_type = "text/csv; charset=utf-8";
  a.body = std::move(csv).str();
  a.filename = "steps.csv";
  return a;
}

// A design quantity of a plant as the run reports it (null where the plant has none).
J design_value(const Plant& p, const DesignQuantityInfo& q) {
  const double T = p.get("TPFSL"), RS = p.get("RS");
  const std::string_view n = q.name;
  if (n == "solar_multiple") return T > 0 ? J(RS / T) : J(nullptr);
  if (n == "storage_hours") return T > 0 ? J(p.get("EMAX") / T) : J(nullptr);
  if (n == "field_m2_per_mwt") return RS > 0 ? J(p.get("FS") / RS) : J(nullptr);
  try {
    return design_point(p).net_mwe;
  } catch (const InputError&) {
    return nullptr;
  }
}

// The axis of a sweep: {"name": "EMAX", "values": [...]} or {"name", "from", "to", "count"}.
std::pair<std::string, std::vector<double>> sweep_axis(const Setup& s, const J& j) {
  if (!j.contains("axis") || !j["axis"].is_object()) {
    throw Refusal{400, "axis: {\"name\": \"EMAX\", \"from\": 500, \"to\": 3000, \"count\": 25} or {\"name\", \"values\": [...]}"};
  }
  const J& a = j["axis"];
  only_keys(a, {"name", "values", "from", "to", "count"}, "axis");
  if (!a.contains("name") || !a["name"].is_string()) throw Refusal{400, "axis: \"name\" names a plant variable"};
  const std::string name = a["name"].get<std::string>();
  std::vector<double> values;
  auto number = [&](const char* key) {
    if (!a.contains(key) || !a[key].is_number()) throw Refusal{400, std::string("axis: \"") + key + "\" must be a number"};
    const double v = a[key].get<double>();
    if (!std::isfinite(v)) throw Refusal{400, std::string("axis: \"") + key + "\" is not a finite number"};
    return v;
  };
  if (a.contains("values")) {
    if (!a["values"].is_array()) throw Refusal{400, "axis: \"values\" is a list of numbers"};
    if (a["values"].size() > s.max_sweep_points) {
      throw Refusal{400, "axis: at most " + std::to_string(s.max_sweep_points) + " values"};
    }
    for (const J& v : a["values"]) {
      if (!v.is_number()) throw Refusal{400, "axis: \"values\" is a list of numbers"};
      values.push_back(v.get<double>());
    }
  } else {
    const double from = number("from"), to = number("to"), count = number("count");
    if (count != std::floor(count) || count < 2 || count > static_cast<double>(s.max_sweep_points)) {
      throw Refusal{400, "axis: \"count\" is a whole number from 2 to " + std::to_string(s.max_sweep_points)};
    }
    const int n = static_cast<int>(count);
    for (int i = 0; i < n; ++i) values.push_back(from + (to - from) * i / (n - 1));
  }
  if (values.empty()) throw Refusal{400, "axis: no values"};
  return {name, values};
}

Answer sweep_answer(const Setup& s, const J& bc, const J& j, std::chrono::steady_clock::time_point deadline) {
  J base = j;
  base.erase("axis");
  const RunRequest q = run_request(s, bc, base, {"design", "set", "costs", "weather"});
  const auto [name, values] = sweep_axis(s, j);
  // A design quantity re-sizes the plant at each value; a plant variable is set on top.
  const DesignQuantityInfo* quantity = find_design_quantity(name);
  const VariableInfo* info = quantity ? nullptr : find_variable(name);
  if (quantity == nullptr && info == nullptr) {
    Plant probe = q.plant;
    probe.set(name, 0.0);  // the plant's words for a name it does not know
    throw Refusal{400, "axis: no plant variable or design quantity is named " + name};
  }
  J out = J::object();
  out["axis"] = {{"name", quantity ? std::string(quantity->name) : name},
                 {"unit", quantity ? quantity->unit : info->unit},
                 {"current", quantity ? design_value(q.plant, *quantity) : J(q.plant.get(name))}};
  J points = J::array();
  double seconds = 0;
  for (double v : values) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw Refusal{503, "the sweep ran past the server's time limit after " + std::to_string(points.size()) +
                             " of " + std::to_string(values.size()) + " values (ask for fewer)"};
    }
    J p = J::object();
    p["value"] = v;
    Result r;
    try {
      std::vector<std::string> warnings;
      Plant plant = q.plant;
      if (quantity != nullptr) {
        Design d = q.design;
        set_design_quantity(d, name, v, "axis");
        plant = design_with(s.plant, d, q.explicit_values, &warnings);
      } else {
        plant.set(name, v);
      }
      Options o;
      o.costs = q.costs;
      r = simulate(plant, *q.weather, o);
    } catch (const InputError& e) {
      r.status = Status::InputError;
      r.message = e.what();
    }
    seconds += r.run_seconds;
    p["status"] = status_name(r.status);
    p["message"] = r.message;
    for (const HeadlineResult& h : sweep_headline()) {
      const double x = r.status == Status::Completed ? h.value(r) : std::nan("");
      p[h.name] = std::isfinite(x) ? J(x) : J(nullptr);
    }
    points.push_back(std::move(p));
  }
  J units = J::object();
  for (const HeadlineResult& h : sweep_headline()) units[h.name] = h.unit;
  out["units"] = units;
  out["points"] = std::move(points);
  out["run_seconds"] = seconds;
  return json_answer(out.dump(-1, ' ', false, J::error_handler_t::replace) + "\n");
}

bool is_loopback_host(std::string_view host) {
  // host[:port]; an IPv6 literal in brackets
  std::string_view h = host;
  if (!h.empty() && h.front() == '[') {
    const std::size_t end = h.find(']');
    if (end == std::string_view::npos) return false;
    h = h.substr(1, end - 1);
    return h == "::1";
  }
  h = h.substr(0, h.find(':'));
  return h == "127.0.0.1" || h == "localhost";
}

// Only the page this server sent may call it: no cross-origin answers at all.
std::optional<Refusal> refuse_origin(const Request& q) {
  if (q.host.empty()) return Refusal{400, "the request has no Host header"};
  if (q.loopback_only && !is_loopback_host(q.host)) {
    return Refusal{403, "this server answers only requests addressed to 127.0.0.1 or localhost"};
  }
  if (!q.origin.empty() && q.origin != "http://" + std::string(q.host)) {
    return Refusal{403, "cross-origin requests are refused (the page of this server calls it from its own origin)"};
  }
  return std::nullopt;
}

std::string page_html() {
#if ALBEDRA_HTML
  std::string page(html_assets::SERVE_HTML);
  auto put = [&](std::string_view mark, std::string_view what) {
    const std::size_t at = page.find(mark);
    if (at != std::string::npos) page.replace(at, mark.size(), what);
  };
  put("/*@REPORT_STYLE@*/", html_assets::REPORT_CSS);
  put("/*@SERVE_STYLE@*/", html_assets::SERVE_CSS);
  put("/*@ECHARTS@*/", html_assets::ECHARTS_JS);
  put("/*@SERVE_SCRIPT@*/", html_assets::SERVE_JS);
  return page;
#else
  return "<!DOCTYPE html><html lang=\"en\"><meta charset=\"utf-8\"><title>albedra serve</title>"
         "<p>This albedra was built without its page (Node.js and npm were missing); the JSON API "
         "under /api/ works (docs/serve.md).</p></html>\n";
#endif
}

}  // namespace

Answer error_answer(int status, std::string_view message) {
  Answer a;
  a.status = status;
  // the words may quote the request, which need not be UTF-8
  a.body = J{{"error", message}}.dump(-1, ' ', false, J::error_handler_t::replace) + "\n";
  return a;
}

std::string variables_json() {
  J vars = J::array();
  for (const VariableInfo& v : plant_variables()) {
    J e = J::object();
    e["name"] = v.name;
    e["group"] = v.group;
    e["unit"] = v.unit;
    e["range"] = v.range_text;
    // the bounds of "a..b" and "at least a", for a slider
    J lo = nullptr, hi = nullptr;
    const std::string& r = v.range_text;
    const std::size_t dots = r.find("..");
    auto num = [](std::string_view s) -> J {
      double x = 0;
      const auto res = std::from_chars(s.data(), s.data() + s.size(), x);
      return res.ec == std::errc() && res.ptr == s.data() + s.size() ? J(x) : J(nullptr);
    };
    if (dots != std::string::npos) {
      const std::size_t end = r.find(' ', dots);
      lo = num(std::string_view(r).substr(0, dots));
      hi = num(std::string_view(r).substr(dots + 2, end == std::string::npos ? std::string::npos : end - dots - 2));
    } else if (r.rfind("at least ", 0) == 0) {
      lo = num(std::string_view(r).substr(9));
    }
    e["min"] = lo;
    e["max"] = hi;
    e["default"] = v.default_text;
    e["integer"] = v.integer;
    e["dims"] = {v.n1, v.n2};
    e["meaning"] = v.meaning;
    vars.push_back(std::move(e));
  }
  return vars.dump() + "\n";
}

Api::Api(Setup setup) : s_(std::move(setup)) {
  if (s_.weathers.empty()) throw std::invalid_argument("albedra serve needs at least one weather year");
  if (!s_.costs) s_.costs = std::make_shared<const Costs>();
  J w = J::array();
  for (const auto& [name, weather] : s_.weathers) {
    J site = nullptr;
    if (weather.site()) {
      site = {{"name", weather.site()->name}, {"ALAT", weather.site()->ALAT},
              {"ALONG", weather.site()->ALONG}, {"ZONE", weather.site()->ZONE}};
    }
    w.push_back({{"name", name}, {"title", weather.title()}, {"format", weather.format()},
                 {"year", weather.year()}, {"site", site}});
  }
  J info = J::object();
  info["program"] = {{"name", "albedra"}, {"version", version()}};
  info["plant"] = {{"title", s_.plant.title()}, {"source", s_.plant.source()}, {"IDISP", static_cast<int>(s_.plant.get("IDISP"))}};
  info["weather"] = w;
  info["series"] = J::array();
  for (const SeriesInfo& i : step_series()) info["series"].push_back({{"name", i.name}, {"unit", i.unit}, {"meaning", i.meaning}});
  info["headline"] = J::array();
  for (const HeadlineResult& h : sweep_headline()) info["headline"].push_back({{"name", h.name}, {"unit", h.unit}});
  info["design"] = J::array();
  for (const DesignQuantityInfo& q : design_quantities()) {
    info["design"].push_back({{"name", q.name}, {"unit", q.unit}, {"meaning", q.meaning}, {"min", q.min},
                              {"max", q.max}, {"value", design_value(s_.plant, q)}});
  }
  // The main costs, for the page; a request may give any key of the costs file.
  info["costs"] = J::array();
  for (const CostEntry& e : cost_entries()) {
    for (const char* main : {"heliostat_field", "receiver_ref_cost", "storage", "power_block", "fixed_om"}) {
      if (e.key != main) continue;
      info["costs"].push_back({{"name", e.key}, {"unit", e.unit}, {"meaning", e.meaning}, {"min", e.min},
                               {"max", std::isfinite(e.max) ? J(e.max) : J(nullptr)},
                               {"value", (*s_.costs).*(e.member)}, {"source", e.source}});
    }
  }
  info["costs"].push_back({{"name", "finance.fcr"}, {"unit", "1/yr"}, {"meaning", "fixed charge rate"}, {"min", 0.0},
                           {"max", 1.0}, {"value", fixed_charge_rate(s_.costs->finance)}, {"source", ""}});
  if (s_.costs->prices.base_price) {
    info["costs"].push_back({{"name", "prices.base_price"}, {"unit", "$/MWh"},
                             {"meaning", "base price of the tariff periods"}, {"min", -1e5}, {"max", 1e5},
                             {"value", *s_.costs->prices.base_price}, {"source", ""}});
  }
  info["prices"] = s_.costs->prices.hourly.empty() ? J(nullptr) : J(s_.costs->prices.hourly_source);
  info["limits"] = {{"body_bytes", 64 * 1024}, {"sweep_points", s_.max_sweep_points}};
  costs_ = J::parse(costs_json(*s_.costs));
  info_ = info.dump() + "\n";
  variables_ = variables_json();
  page_ = page_html();
}

bool Api::runs(std::string_view method, std::string_view target) {
  const std::string_view p = path_of(target);
  return method == "POST" && (p == "/api/simulate" || p == "/api/summary.json" || p == "/api/steps.csv" ||
                              p == "/api/sweep");
}

Answer Api::handle(const Request& q) const {
  try {
    return route(q);
  } catch (const Refusal& r) {
    return error_answer(r.status, r.message);
  } catch (const InputError& e) {
    return error_answer(400, e.what());
  } catch (const std::bad_alloc&) {
    return error_answer(503, "the server is out of memory for this request");
  } catch (const std::exception& e) {
    return error_answer(500, std::string("the server failed on this request: ") + e.what());
  }
}

Answer Api::route(const Request& q) const {
  if (auto r = refuse_origin(q)) throw *r;
  const std::string_view p = path_of(q.target);
  struct Get {
    std::string_view path;
    const std::string* body;
    const char* type;
  };
  const Get gets[] = {{"/", &page_, "text/html; charset=utf-8"},
                      {"/index.html", &page_, "text/html; charset=utf-8"},
                      {"/api/info", &info_, "application/json"},
                      {"/api/variables", &variables_, "application/json"}};
  for (const Get& g : gets) {
    if (p != g.path) continue;
    if (q.method != "GET") throw Refusal{405, std::string(p) + " answers GET only"};
    Answer a;
    a.content_type = g.type;
    a.body = *g.body;
    return a;
  }
  using Post = Answer (*)(const Setup&, const J&, const J&);
  const std::pair<std::string_view, Post> posts[] = {
      {"/api/simulate", simulate_answer}, {"/api/plant", plant_answer},
      {"/api/summary.json", summary_file_answer}, {"/api/steps.csv", steps_csv_answer},
      {"/api/sweep", nullptr}};
  for (const auto& [path, fn] : posts) {
    if (p != path) continue;
    if (q.method != "POST") throw Refusal{405, std::string(p) + " answers POST only"};
    // A JSON body only: a form or plain text (which another site's page may send without
    // asking) is refused.
    const std::string_view type = q.content_type.substr(0, q.content_type.find(';'));
    if (type != "application/json") throw Refusal{415, "the body must be application/json"};
    const J j = parse_body(q.body);
    return fn != nullptr ? fn(s_, costs_, j) : sweep_answer(s_, costs_, j, q.deadline);
  }
  throw Refusal{404, "no such page: " + std::string(p.substr(0, 200)) + " (the API is under /api/, docs/serve.md)"};
}

}  // namespace albedra::serve
