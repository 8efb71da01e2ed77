// What a plant costs and earns: installed cost by category, O&M, the fixed charge rate,
// LCOE and time-of-delivery revenue, and the costs and price files.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "api/internal.h"

namespace albedra {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double M2_PER_ACRE = 4046.8564224;
constexpr double DEFAULT_FS = 589000;  // the field the tower height rule is stated for [m2]

constexpr std::string_view SAM = "NREL System Advisor Model defaults, 2022 release (2023 ATB); 2022 $";
constexpr std::string_view JUDGMENT = "ALBEDRA rule (docs/economics.md)";

const CostEntry ENTRIES[] = {
    {"site_improvements", "$/m2", 0, INF, "site improvements per m2 of mirror area (FS)", SAM,
     &Costs::site_improvements},
    {"heliostat_field", "$/m2", 0, INF, "heliostat field per m2 of mirror area (FS)", SAM, &Costs::heliostat_field},
    {"tower_fixed", "$", 0, INF, "tower cost C0 of C0*exp(k*H)", SAM, &Costs::tower_fixed},
    {"tower_exponent", "1/m", 0, 1, "tower cost k of C0*exp(k*H)", SAM, &Costs::tower_exponent},
    {"tower_height_ref", "m", 0, 1000, "tower height H of a 589000 m2 field", JUDGMENT, &Costs::tower_height_ref},
    {"tower_height_exponent", "", 0, 1, "tower height H = tower_height_ref*(FS/589000)^exponent", JUDGMENT,
     &Costs::tower_height_exponent},
    {"receiver_ref_cost", "$", 0, INF, "receiver cost C_ref of C_ref*(A/A_ref)^e", SAM, &Costs::receiver_ref_cost},
    {"receiver_ref_area", "m2", 1e-9, INF, "receiver area A_ref of C_ref*(A/A_ref)^e", SAM,
     &Costs::receiver_ref_area},
    {"receiver_exponent", "", 0, 2, "receiver cost exponent e of C_ref*(A/A_ref)^e", SAM,
     &Costs::receiver_exponent},
    {"receiver_flux", "MW(t)/m2", 1e-6, 10, "absorbed power per m2 of receiver at rating: A = RS/flux",
     JUDGMENT, &Costs::receiver_flux},
    {"storage", "$/kWh(t)", 0, INF, "thermal storage per kWh(t) of capacity (EMAX)", SAM, &Costs::storage},
    {"power_block", "$/kW(e)", 0, INF, "power block per kW(e) of gross rating (GPDES)", SAM, &Costs::power_block},
    {"balance_of_plant", "$/kW(e)", 0, INF, "balance of plant per kW(e) of gross rating (GPDES)", SAM,
     &Costs::balance_of_plant},
    {"contingency", "fraction", 0, 1, "contingency, share of the direct cost", SAM, &Costs::contingency},
    {"epc_owner", "fraction", 0, 1, "EPC and owner's cost, share of the direct cost", SAM, &Costs::epc_owner},
    {"land", "$/acre", 0, INF, "land per acre", SAM, &Costs::land},
    {"land_per_mirror_area", "m2/m2", 0, 100, "land area per m2 of mirror area", JUDGMENT,
     &Costs::land_per_mirror_area},
    {"sales_tax", "fraction", 0, 1, "sales tax rate", SAM, &Costs::sales_tax},
    {"sales_tax_base", "fraction", 0, 1, "share of the direct cost the sales tax applies to", SAM,
     &Costs::sales_tax_base},
    {"fixed_om", "$/kW(e)-yr", 0, INF, "fixed O&M per kW(e) of net rating (TNETP) and year", SAM, &Costs::fixed_om},
    {"variable_om", "$/MWh", 0, INF, "variable O&M per MWh(e) of net electricity", SAM, &Costs::variable_om},
};

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string range_text(double lo, double hi) {
  if (hi == INF) return "at least " + num(lo);
  return num(lo) + ".." + num(hi);
}

using J = nlohmann::json;

// A value of the costs file: a number, or an object with a "value".
double value_of(const J& j, const std::string& where, double lo, double hi, bool lo_open = false) {
  const J* v = &j;
  if (j.is_object()) {
    if (!j.contains("value")) throw InputError(where + ": an object without \"value\"");
    v = &j["value"];
  }
  if (!v->is_number()) throw InputError(where + ": not a number (accepted: " + range_text(lo, hi) + ")");
  const double x = v->get<double>();
  if (!std::isfinite(x) || x < lo || x > hi || (lo_open && x == lo)) {
    throw InputError(where + ": " + num(x) + " is outside the accepted range " +
                     (lo_open ? "above " + num(lo) + (hi == INF ? "" : " up to " + num(hi)) : range_text(lo, hi)));
  }
  return x;
}

}  // namespace

std::span<const CostEntry> cost_entries() { return ENTRIES; }

Costs costs_from_json(std::string_view text, std::string_view name) {
  const std::string file(name);
  J j;
  try {
    j = J::parse(text.begin(), text.end());
  } catch (const J::parse_error& e) {
    throw InputError(file + ": not a JSON costs file: " + e.what());
  }
  if (!j.is_object()) throw InputError(file + ": the costs file must hold one JSON object");
  Costs c;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const std::string where = file + ": key \"" + key + "\"";
    if (key == "format" || key == "format_version" || key == "dollar_year" || key == "source" ||
        key == "note") {
      continue;
    }
    if (key == "finance") {
      if (!it->is_object()) throw InputError(where + ": must be an object");
      Finance& f = c.finance;
      for (auto fi = it->begin(); fi != it->end(); ++fi) {
        const std::string fw = file + ": key \"finance." + fi.key() + "\"";
        const std::string& k = fi.key();
        if (k == "fcr") {
          if (fi->is_null() || (fi->is_object() && fi->contains("value") && (*fi)["value"].is_null())) {
            f.fcr.reset();
          } else {
            f.fcr = value_of(*fi, fw, 0, 1, true);
          }
        } else if (k == "real_discount_rate") {
          f.real_discount_rate = value_of(*fi, fw, -0.5, 1);
        } else if (k == "lifetime_years") {
          f.lifetime_years = value_of(*fi, fw, 1, 100);
        } else if (k == "tax_rate") {
          f.tax_rate = value_of(*fi, fw, 0, 0.99);
        } else if (k == "inflation") {
          f.inflation = value_of(*fi, fw, -0.5, 1);
        } else if (k == "itc") {
          f.itc = value_of(*fi, fw, 0, 1);
        } else if (k == "depreciation") {
          const J& a = fi->is_object() && fi->contains("value") ? (*fi)["value"] : *fi;
          if (!a.is_array() || a.empty() || a.size() > 100) {
            throw InputError(fw + ": a list of 1 to 100 yearly fractions of CAPEX");
          }
          f.depreciation.clear();
          double sum = 0;
          for (std::size_t i = 0; i < a.size(); ++i) {
            f.depreciation.push_back(value_of(a[i], fw + "[" + std::to_string(i) + "]", 0, 1));
            sum += f.depreciation.back();
          }
          if (std::fabs(sum - 1) > 1e-6) {
            throw InputError(fw + ": the yearly fractions sum to " + num(sum) + ", not 1");
          }
        } else if (k != "unit" && k != "source" && k != "note") {
          throw InputError(fw + ": no such key (fcr, real_discount_rate, lifetime_years, tax_rate, "
                           "inflation, itc, depreciation)");
        }
      }
      continue;
    }
    if (key == "prices") {
      if (!it->is_object()) throw InputError(where + ": must be an object");
      Prices& p = c.prices;
      for (auto pi = it->begin(); pi != it->end(); ++pi) {
        const std::string pw = file + ": key \"prices." + pi.key() + "\"";
        const std::string& k = pi.key();
        if (k == "base_price") {
          if (pi->is_null() || (pi->is_object() && pi->contains("value") && (*pi)["value"].is_null())) {
            p.base_price.reset();
          } else {
            p.base_price = value_of(*pi, pw, -1e5, 1e5);
          }
        } else if (k == "period_factors") {
          const J& a = pi->is_object() && pi->contains("value") ? (*pi)["value"] : *pi;
          if (!a.is_array() || a.size() != 3) {
            throw InputError(pw + ": three factors (on-peak, mid-peak, off-peak)");
          }
          for (std::size_t i = 0; i < 3; ++i) p.period_factors[i] = value_of(a[i], pw + "[" + std::to_string(i) + "]", 0, 100);
        } else if (k != "unit" && k != "source" && k != "note") {
          throw InputError(pw + ": no such key (base_price, period_factors)");
        }
      }
      continue;
    }
    const CostEntry* e = nullptr;
    for (const CostEntry& x : ENTRIES) {
      if (x.key == key) e = &x;
    }
    if (e == nullptr) throw InputError(where + ": no such cost (albedra costs prints every key)");
    c.*(e->member) = value_of(*it, where, e->min, e->max);
  }
  return c;
}

Costs read_costs(const std::filesystem::path& path) {
  return costs_from_json(read_text_file(path, "costs file"), path.string());
}

std::string costs_json(const Costs& c) {
  nlohmann::ordered_json j;
  j["format"] = "albedra-costs";
  j["format_version"] = 1;
  j["dollar_year"] = 2022;
  j["source"] = std::string(SAM);
  j["note"] = "each value may be a number or this object; a key left out keeps its default";
  for (const CostEntry& e : ENTRIES) {
    nlohmann::ordered_json v;
    v["value"] = c.*(e.member);
    v["unit"] = std::string(e.unit);
    v["meaning"] = std::string(e.meaning);
    v["source"] = std::string(e.source);
    j[std::string(e.key)] = v;
  }
  const Finance& f = c.finance;
  nlohmann::ordered_json fin;
  fin["note"] = "fcr: the fixed charge rate, or null to compute it from the other values";
  fin["fcr"] = f.fcr ? nlohmann::ordered_json(*f.fcr) : nlohmann::ordered_json(nullptr);
  fin["real_discount_rate"] = f.real_discount_rate;
  fin["lifetime_years"] = f.lifetime_years;
  fin["tax_rate"] = f.tax_rate;
  fin["inflation"] = f.inflation;
  fin["itc"] = f.itc;
  fin["depreciation"] = f.depreciation;
  fin["source"] = "NREL ATB fixed-charge-rate method; 5-year MACRS, tax rate 26.5 %, inflation 2.5 %";
  j["finance"] = fin;
  const Prices& p = c.prices;
  nlohmann::ordered_json pr;
  pr["note"] = "base_price [$/MWh] times the factor of each tariff period of the value-maximizing "
               "dispatch (on-peak, mid-peak, off-peak); null: no revenue unless --prices gives an "
               "hourly series";
  pr["base_price"] = p.base_price ? nlohmann::ordered_json(*p.base_price) : nlohmann::ordered_json(nullptr);
  pr["period_factors"] = p.period_factors;
  pr["source"] = "published time-of-delivery test factors of periods 1 to 3 (2.064, 1.2, 1.0)";
  j["prices"] = pr;
  return j.dump(2) + "\n";
}

std::vector<double> prices_from_text(std::string_view text, std::string_view name) {
  const std::string file(name);
  std::vector<double> out;
  std::size_t p = 0;
  int line = 0;
  bool first = true;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    std::string_view l = text.substr(p, e - p);
    p = e + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    const std::size_t b = l.find_first_not_of(" \t");
    if (b == std::string_view::npos) continue;
    // the last field of a CSV line
    std::string_view f = l.substr(b);
    if (const std::size_t comma = f.rfind(','); comma != std::string_view::npos) f = f.substr(comma + 1);
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t' || f.front() == '"')) f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t' || f.back() == '"')) f.remove_suffix(1);
    double v = 0;
    const char* s = f.data();
    if (!f.empty() && *s == '+') ++s;
    const auto r = std::from_chars(s, f.data() + f.size(), v);
    const bool ok = !f.empty() && r.ec == std::errc() && r.ptr == f.data() + f.size() && std::isfinite(v);
    if (!ok) {
      const bool header = first && l.find_first_of("0123456789") == std::string_view::npos;
      if (header) {
        first = false;
        continue;
      }
      throw InputError(file + ": line " + std::to_string(line) + ": '" + std::string(f) +
                       "' is not a price in $/MWh");
    }
    if (std::fabs(v) > 1e5) {
      throw InputError(file + ": line " + std::to_string(line) + ": " + num(v) +
                       " $/MWh is outside the accepted range -100000..100000");
    }
    first = false;
    out.push_back(v);
  }
  if (out.size() != 8760 && out.size() != 8784) {
    throw InputError(file + ": " + std::to_string(out.size()) +
                     " hourly prices; a year has 8760 (8784 in a leap year), one a line in $/MWh");
  }
  return out;
}

std::vector<double> read_prices(const std::filesystem::path& path) {
  return prices_from_text(read_text_file(path, "price file"), path.string());
}

CostBasis cost_basis(const Plant& plant) {
  const DesignPoint dp = design_point(plant);
  CostBasis b;
  b.mirror_area = plant.get("FS");
  b.receiver_mwt = plant.get("RS");
  b.storage_mwht = plant.get("EMAX");
  b.gross_mwe = dp.gross_mwe;
  b.net_mwe = dp.net_mwe;
  return b;
}

InstalledCost installed_cost(const CostBasis& b, const Costs& c) {
  InstalledCost k;
  k.site = c.site_improvements * b.mirror_area;        // 16 $/m2: SAM 2022 defaults, 2022 $
  k.field = c.heliostat_field * b.mirror_area;         // 127 $/m2: SAM 2022 defaults, 2022 $
  // tower height from the field's size (a judgment: the model has no tower)
  k.tower_height = c.tower_height_ref * std::pow(b.mirror_area / DEFAULT_FS, c.tower_height_exponent);
  k.tower = c.tower_fixed * std::exp(c.tower_exponent * k.tower_height);  // 3.0 M$, 0.0113/m: SAM 2022
  // receiver area from its rating at a stated flux (a judgment: the model has no receiver area)
  k.receiver_area = b.receiver_mwt / c.receiver_flux;
  k.receiver = c.receiver_ref_cost * std::pow(k.receiver_area / c.receiver_ref_area, c.receiver_exponent);
  k.storage = c.storage * b.storage_mwht * 1000.0;                // 22 $/kWh(t): SAM 2022
  k.power_block = c.power_block * b.gross_mwe * 1000.0;           // 1,040 $/kW(e) gross: SAM 2022
  k.balance_of_plant = c.balance_of_plant * b.gross_mwe * 1000.0; // 290 $/kW(e) gross: SAM 2022
  k.direct = k.site + k.field + k.tower + k.receiver + k.storage + k.power_block + k.balance_of_plant;
  k.contingency = c.contingency * k.direct;                 // 7 % of direct: SAM 2022
  k.epc_owner = c.epc_owner * k.direct;                     // 13 % of direct: SAM 2022
  k.land_acres = b.mirror_area * c.land_per_mirror_area / M2_PER_ACRE;
  k.land = c.land * k.land_acres;                           // 10,000 $/acre: SAM 2022
  k.sales_tax = c.sales_tax * c.sales_tax_base * k.direct;  // 5 % on 80 % of direct: SAM 2022
  k.total = k.direct + k.contingency + k.epc_owner + k.land + k.sales_tax;
  return k;
}

std::vector<std::pair<std::string, double>> InstalledCost::by_category() const {
  return {{"site", site},
          {"field", field},
          {"tower", tower},
          {"receiver", receiver},
          {"storage", storage},
          {"power_block", power_block},
          {"balance_of_plant", balance_of_plant},
          {"contingency", contingency},
          {"epc_owner", epc_owner},
          {"land", land},
          {"sales_tax", sales_tax}};
}

double fixed_om(const CostBasis& b, const Costs& c) { return c.fixed_om * b.net_mwe * 1000.0; }

double capital_recovery_factor(double wacc, double years) {
  if (wacc == 0) return 1.0 / years;
  return wacc / (1.0 - std::pow(1.0 + wacc, -years));
}

double depreciation_present_value(const Finance& f) {
  const double nominal = (1.0 + f.real_discount_rate) * (1.0 + f.inflation) - 1.0;
  double pv = 0;
  for (std::size_t i = 0; i < f.depreciation.size(); ++i) {
    pv += f.depreciation[i] / std::pow(1.0 + nominal, static_cast<double>(i + 1));
  }
  return pv;
}

double fixed_charge_rate(const Finance& f) {
  if (f.fcr) return *f.fcr;
  const double crf = capital_recovery_factor(f.real_discount_rate, f.lifetime_years);
  const double pvd = depreciation_present_value(f);
  const double profin = (1.0 - f.tax_rate * pvd * (1.0 - f.itc / 2.0) - f.itc) / (1.0 - f.tax_rate);
  return crf * profin;
}

double lcoe(double capex, double fcr, double fixed_om_per_year, double variable_om, double aep) {
  if (!(aep > 0)) return NaN;
  return (fcr * capex + fixed_om_per_year) / aep + variable_om;
}

double revenue_periods(double base_price, const std::array<double, 3>& factors,
                       const std::array<double, 3>& net_by_period) {
  double s = 0;
  for (int i = 0; i < 3; ++i) s += net_by_period[i] * factors[i];
  return base_price * s;
}

double revenue_hourly(std::span<const double> hourly_net, std::span<const double> prices) {
  double s = 0;
  const std::size_t n = std::min(hourly_net.size(), prices.size());
  for (std::size_t h = 0; h < n; ++h) s += hourly_net[h] * prices[h];
  return s;
}

void check_prices_fit(const Plant& plant, const Prices& p, int32_t days) {
  if (!p.hourly.empty()) {
    const std::size_t hours = static_cast<std::size_t>(std::max(days, 0)) * 24;
    if (hours > p.hourly.size()) {
      throw InputError(p.hourly_source + ": " + std::to_string(p.hourly.size()) + " hourly prices, but the run has " +
                       std::to_string(days) + " days (" + std::to_string(hours) + " hours)");
    }
    return;
  }
  if (p.base_price && plant.get("IDISP") != 1) {
    throw InputError("key \"prices.base_price\": tariff-period prices need the value-maximizing dispatch "
                     "(IDISP = 1); give an hourly price series (--prices FILE) for the go/no-go dispatch");
  }
}

Economics evaluate_economics(const Result& r, const Costs& c) {
  Economics e;
  CostBasis b;
  b.mirror_area = r.plant.get("FS");
  b.receiver_mwt = r.plant.get("RS");
  b.storage_mwht = r.plant.get("EMAX");
  b.gross_mwe = r.design.gross_mwe;
  b.net_mwe = r.design.turbine_mwe;
  e.capex = installed_cost(b, c);
  e.fcr = fixed_charge_rate(c.finance);
  e.fixed_om = fixed_om(b, c);
  e.variable_om = c.variable_om;
  e.aep = r.annual.net_electricity;
  e.lcoe = lcoe(e.capex.total, e.fcr, e.fixed_om, e.variable_om, e.aep);
  const Prices& p = c.prices;
  if (!p.hourly.empty()) {
    e.revenue = revenue_hourly(r.hourly_net, p.hourly);
    e.price_basis = "hourly series " + p.hourly_source;
  } else if (p.base_price) {
    if (r.plant.get("IDISP") != 1) check_prices_fit(r.plant, p, r.counters.days);
    std::array<double, 3> net{0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
      static const char* const COLS[] = {"net_on_peak", "net_mid_peak", "net_off_peak"};
      for (double x : r.daily.column(COLS[i])) net[i] += x;
    }
    e.revenue = revenue_periods(*p.base_price, p.period_factors, net);
    e.price_basis = "tariff periods";
    std::array<double, 3> by{};
    for (std::size_t i = 0; i < 3; ++i) by[i] = revenue_periods(*p.base_price, p.period_factors, {i == 0 ? net[0] : 0, i == 1 ? net[1] : 0, i == 2 ? net[2] : 0});
    e.period_revenue = by;
  }
  if (e.revenue) e.net_value = *e.revenue - (e.fcr * e.capex.total + e.fixed_om + e.variable_om * e.aep);
  return e;
}

}  // namespace albedra
