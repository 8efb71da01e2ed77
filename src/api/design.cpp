// Design quantities: a plant sized by its turbine, solar multiple, storage hours and field
// density, every tied variable moved by one rule beside its reason.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "api/internal.h"
#include "driver/accounting.h"
#include "albedra/errors.h"
#include "power/epgs.h"

namespace albedra {

namespace {

constexpr double DEFAULT_FS = 589000;  // mirror area the default field efficiency table describes [m2]

std::string lower(std::string_view s) { return ascii_lower(s); }

// design text also loses a trailing line end
std::string trim(std::string_view s) { return trim_blanks(s, " \t\r\n"); }

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, std::fabs(v) >= 1e5 && std::fabs(v) < 1e15 ? "%.0f" : "%.6g", v);
  return buf;
}

const DesignQuantityInfo QUANTITIES[] = {
    {"turbine_mwe", "MW(e)", "net electric power at design (TNETP)", 0.1, 5000, &Design::turbine_mwe},
    {"solar_multiple", "", "receiver rating over the turbine's full-load thermal power (RS/TPFSL)", 0.1,
     10, &Design::solar_multiple},
    {"storage_hours", "h", "storage capacity over the turbine's full-load thermal power (EMAX/TPFSL)",
     0, 100, &Design::storage_hours},
    {"field_m2_per_mwt", "m2/MW(t)", "mirror area per MW(t) of receiver rating (FS/RS)", 100, 20000,
     &Design::field_m2_per_mwt},
};

// The sizes a design asks for, and the factors of each against the plant it starts from.
struct Sizing {
  double TPFSL, RS, EMAX, FS;  // the new sizes
  double kT, kR, kE;           // against the plant's own TPFSL, RS, EMAX
  double kSM;                  // new solar multiple over the plant's own
};

double get(const Plant& p, const std::string& name) { return p.get(name); }

void put(Plant& p, const std::string& name, double value) { p.set(name, value); }

// name = base value times k, for one element or every element of an array
void scale(Plant& p, const Plant& base, const std::string& name, double k) {
  put(p, name, get(base, name) * k);
}
void scale_range(Plant& p, const Plant& base, const char* array, int from, int to, double k) {
  for (int i = from; i <= to; ++i) scale(p, base, std::string(array) + "(" + std::to_string(i) + ")", k);
}

// One tied variable: what it moves with, whether the plant rules decide it or an engineer's
// judgment, why, and how.
struct Rule {
  const char* variables;  // "PFSMAX"
  const char* quantity;   // "turbine", "solar multiple", "storage hours", "field"
  bool judgment;          // true: the plant rules are silent, this is an engineering choice
  const char* reason;
  void (*apply)(Plant& p, const Plant& base, const Sizing& s, std::vector<std::string>& w);
};

void nothing(Plant&, const Plant&, const Sizing&, std::vector<std::string>&) {}

const Rule RULES[] = {
    // --- turbine size, k_T = TPFSL/TPFSL of the plant
    {"TPFSL", "turbine", false, "solved so that the design net power TNETP is turbine_mwe",
     [](Plant& p, const Plant&, const Sizing& s, std::vector<std::string>&) { put(p, "TPFSL", s.TPFSL); }},
    {"GPDES, TNETP", "turbine", false,
     "computed by the program from TPFSL, the EPGS table and the design parasitics", nothing},
    {"REPSS, TMFS, TSTUR, PSTFR, PA(30)", "turbine", false,
     "fractions of full load or hours per hour: unchanged", nothing},
    {"DLF, CLF, REFPC", "turbine", false,
     "unchanged: the train losses scale themselves with (PFSMAX/REFPC)^0.3333 and (PTSMAX/REFPC)^0.3333",
     nothing},
    {"PFSMAX", "turbine", true,
     "the extraction train is sized with the turbine (x k_T), never below TPFSL so that storage can "
     "run the turbine at full load",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       put(p, "PFSMAX", std::max(get(b, "PFSMAX") * s.kT, s.TPFSL));
     }},
    {"PWARMD, ESTDR, PFSMIN", "turbine", true,
     "the steam generator's warm-up power and energy and its smallest output grow with its size (x k_T)",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       scale(p, b, "PWARMD", s.kT);
       scale(p, b, "ESTDR", s.kT);
       scale(p, b, "PFSMIN", s.kT);
     }},
    {"ESMIN1, ESMAX1, ESMIN2", "turbine", true,
     "the go/no-go thresholds hold the same minutes of turbine operation (x k_T), kept at most half "
     "of EMAX so that a start remains possible",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>& w) {
       bool capped = false;
       for (const char* n : {"ESMIN1", "ESMAX1", "ESMIN2"}) {
         double v = get(b, n) * s.kT;
         if (v > 0.5 * s.EMAX) {
           v = 0.5 * s.EMAX;
           capped = true;
         }
         put(p, n, v);
       }
       if (capped) {
         w.push_back("design: ESMIN1, ESMAX1, ESMIN2 held at half the storage capacity EMAX = " +
                     num(s.EMAX) + " MWh(t) (scaled with the turbine they would exceed it)");
       }
     }},
    {"PA(7), PA(8), PA(10)-PA(25), PA(28), PA(29)", "turbine", true,
     "turbine-plant, hot-pump, balance-of-plant, dry-cooling, overnight and outage-day loads grow "
     "with the turbine (x k_T)",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       scale_range(p, b, "PA", 7, 8, s.kT);
       scale_range(p, b, "PA", 10, 25, s.kT);
       scale_range(p, b, "PA", 28, 29, s.kT);
     }},
    {"PA(9)", "solar multiple", true,
     "the hot-pump flow fraction h = PA(9)·PTWF/RS stays the receiver output as a share of the "
     "turbine's full load (x the new solar multiple over the plant's)",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) { scale(p, b, "PA(9)", s.kSM); }},
    // --- solar multiple, k_R = RS/RS of the plant
    {"RS", "solar multiple", false, "solar_multiple·TPFSL (definition)",
     [](Plant& p, const Plant&, const Sizing& s, std::vector<std::string>&) { put(p, "RS", s.RS); }},
    {"FS", "field", true,
     "the mirror area follows the receiver rating at field_m2_per_mwt (the plant's own FS/RS unless "
     "given; 1,614 m2 per MW(t) in the default plant)",
     [](Plant& p, const Plant&, const Sizing& s, std::vector<std::string>&) { put(p, "FS", s.FS); }},
    {"PLXLR, EREQD, RCVPAT, RCVPAE", "solar multiple", true,
     "the receiver's thermal loss, start-up energy and start-up parasitics grow with its area, "
     "taken in proportion to its rating (x k_R)",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       scale_range(p, b, "PLXLR", 1, 7, s.kR);
       scale(p, b, "EREQD", s.kR);
       scale_range(p, b, "RCVPAT", 1, 16, s.kR);
       scale_range(p, b, "RCVPAE", 1, 16, s.kR);
     }},
    {"TREQD, ALPHAR, RMF, EPS, PA(27)", "solar multiple", false,
     "times, a rate and fractions: unchanged", nothing},
    {"PTSMIN, ESTCR", "solar multiple", true,
     "the charging train's smallest input and start-up energy grow with it, as the extraction "
     "train's do with the turbine (x k_R; 0 in the default plant)",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       scale(p, b, "PTSMIN", s.kR);
       scale(p, b, "ESTCR", s.kR);
     }},
    {"YXLP", "solar multiple", false, "unchanged: the piping loss is already RS·XLP", nothing},
    {"PTSMAX", "solar multiple", false,
     "the charging train grows with the receiver (x k_R) and accepts at least RS: every MWh of the "
     "receiver passes through storage",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       put(p, "PTSMAX", std::max(get(b, "PTSMAX") * s.kR, s.RS));
     }},
    {"PWARMC", "solar multiple", false,
     "the starting charging train absorbs what the running one accepts: its ratio to PTSMAX is kept "
     "(PWARMC = PTSMAX in the default plant)",
     [](Plant& p, const Plant& b, const Sizing&, std::vector<std::string>&) {
       const double ptsmax0 = get(b, "PTSMAX");
       const double ptsmax = get(p, "PTSMAX");
       put(p, "PWARMC", ptsmax0 > 0 ? get(b, "PWARMC") * ptsmax / ptsmax0 : ptsmax);
     }},
    {"PA(3)-PA(6), PA(26)", "solar multiple", true,
     "the cold salt pump and the receiver's hold loss grow with the receiver (x k_R)",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       scale_range(p, b, "PA", 3, 6, s.kR);
       scale(p, b, "PA(26)", s.kR);
     }},
    {"PA(1), PA(2)", "field", false, "loads per m2 of mirror: they scale with FS by themselves", nothing},
    {"FR, RFLCTY, WSEF", "field", true,
     "unchanged: a bigger field keeping its optical efficiency is optimistic (the model has no tower "
     "height); a warning says when the table is extrapolated",
     nothing},
    // --- storage hours, k_E = EMAX/EMAX of the plant
    {"EMAX", "storage hours", false, "storage_hours·TPFSL (definition)",
     [](Plant& p, const Plant&, const Sizing& s, std::vector<std::string>&) { put(p, "EMAX", s.EMAX); }},
    {"ESMAX2", "storage hours", true,
     "the upper threshold without sun keeps its share of the capacity (x k_E; = EMAX in the default "
     "plant), never above EMAX",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       const double e0 = get(b, "EMAX");
       put(p, "ESMAX2", e0 > 0 ? std::min(get(b, "ESMAX2") * s.kE, s.EMAX) : s.EMAX);
     }},
    {"TNKLF (LS 1, 3), A(1) (LS 2)", "storage hours", true,
     "the tank loss grows with the tanks' surface, as the capacity to the power 2/3 (x k_E^(2/3)); "
     "in loss model 2 TNKLF divides ES (a share of the stored energy) and stays",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       const double f = std::pow(s.kE, 2.0 / 3.0);
       if (get(b, "LS") == 2) {
         scale(p, b, "A(1)", f);
       } else {
         scale(p, b, "TNKLF", f);
       }
     }},
    {"EMIN, ES", "storage hours", true,
     "the lower limit and the stored energy at the start keep their share of the capacity (x k_E; 0 "
     "in the default plant)",
     [](Plant& p, const Plant& b, const Sizing& s, std::vector<std::string>&) {
       scale(p, b, "EMIN", s.kE);
       scale(p, b, "ES", s.kE);
     }},
};

// The plant sized for turbine power TPFSL with the other quantities given.
Plant apply_rules(const Plant& base, double TPFSL, double sm, double hours, double m2_per_mwt,
                  std::vector<std::string>& w) {
  Sizing s{};
  s.TPFSL = TPFSL;
  s.RS = sm * TPFSL;
  s.EMAX = hours * TPFSL;
  s.FS = m2_per_mwt * s.RS;
  const double T0 = base.get("TPFSL"), R0 = base.get("RS"), E0 = base.get("EMAX");
  s.kT = T0 > 0 ? TPFSL / T0 : 1;
  s.kR = R0 > 0 ? s.RS / R0 : 1;
  // a plant without storage: its tank loss taken as that of the default capacity
  s.kE = E0 > 0 ? s.EMAX / E0 : s.EMAX / 330.0;
  const double sm0 = T0 > 0 ? R0 / T0 : sm;
  s.kSM = sm0 > 0 ? sm / sm0 : 1;
  Plant p = base;
  for (const Rule& r : RULES) r.apply(p, base, s, w);
  return p;
}

bool default_field_table(const Plant& p) {
  static const Plant d;
  for (const char* n : {"NX", "NY"}) {
    if (p.get(n) != d.get(n)) return false;
  }
  for (int i = 1; i <= 7; ++i) {
    const std::string s = std::to_string(i);
    if (p.get("ELR(" + s + ")") != d.get("ELR(" + s + ")") || p.get("AZR(" + s + ")") != d.get("AZR(" + s + ")")) {
      return false;
    }
    for (int j = 1; j <= 7; ++j) {
      const std::string n = "FR(" + s + "," + std::to_string(j) + ")";
      if (p.get(n) != d.get(n)) return false;
    }
  }
  return true;
}

// The variable name without its group and subscripts, upper case.
std::string base_name(std::string_view name) {
  std::string n(name);
  if (const std::size_t dot = n.find('.'); dot != std::string::npos) n = n.substr(dot + 1);
  if (const std::size_t par = n.find('('); par != std::string::npos) n = n.substr(0, par);
  for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return trim(n);
}

bool rule_moves(const std::string& var) {
  for (const Rule& r : RULES) {
    if (r.apply == nothing) continue;
    std::string list = r.variables;
    std::size_t p = 0;
    while (p < list.size()) {
      std::size_t e = list.find_first_of(",", p);
      if (e == std::string::npos) e = list.size();
      std::string item = trim(std::string_view(list).substr(p, e - p));
      if (const std::size_t sp = item.find(' '); sp != std::string::npos) item = item.substr(0, sp);
      if (base_name(item) == var) return true;
      p = e + 1;
    }
  }
  return false;
}

}  // namespace

std::span<const DesignQuantityInfo> design_quantities() { return QUANTITIES; }

std::vector<DesignRule> design_rules() {
  std::vector<DesignRule> out;
  for (const Rule& r : RULES) {
    const std::string_view q = r.quantity;
    const std::string_view name = q == "turbine"          ? "turbine_mwe"
                                  : q == "solar multiple" ? "solar_multiple"
                                  : q == "storage hours"  ? "storage_hours"
                                                          : "field_m2_per_mwt";
    out.push_back(DesignRule{r.variables, name, r.judgment, r.reason});
  }
  return out;
}

const DesignQuantityInfo* find_design_quantity(std::string_view name) {
  const std::string l = lower(trim(name));
  for (const DesignQuantityInfo& q : QUANTITIES) {
    if (q.name == l) return &q;
  }
  return nullptr;
}

void set_design_quantity(Design& d, std::string_view name, double value, std::string_view where) {
  const DesignQuantityInfo* q = find_design_quantity(name);
  const std::string w(where);
  if (q == nullptr) {
    std::string names;
    for (const DesignQuantityInfo& i : QUANTITIES) names += (names.empty() ? "" : ", ") + std::string(i.name);
    throw InputError(w + ": '" + trim(name) + "' is no design quantity (" + names + ")");
  }
  if (!std::isfinite(value) || value < q->min || value > q->max) {
    throw InputError(w + ": " + std::string(q->name) + " = " + num(value) + " is outside " + num(q->min) +
                     ".." + num(q->max) + (q->unit.empty() ? "" : " " + std::string(q->unit)));
  }
  d.*(q->member) = value;
}

Design parse_design(std::string_view text, std::string_view where) {
  Design d;
  std::size_t p = 0;
  const std::string w(where);
  if (trim(text).empty()) throw InputError(w + ": no design quantity (expected NAME=VALUE,...)");
  while (p <= text.size()) {
    std::size_t e = text.find(',', p);
    if (e == std::string_view::npos) e = text.size();
    const std::string item = trim(text.substr(p, e - p));
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) throw InputError(w + ": '" + item + "': expected NAME=VALUE");
    const std::string name = trim(std::string_view(item).substr(0, eq));
    const std::string value = trim(std::string_view(item).substr(eq + 1));
    double v = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size()) {
      if (find_design_quantity(name) == nullptr) set_design_quantity(d, name, 0, where);  // names it
      throw InputError(w + ": " + lower(name) + " = '" + value + "' is not a number");
    }
    const DesignQuantityInfo* q = find_design_quantity(name);
    if (q != nullptr && (d.*(q->member)).has_value()) {
      throw InputError(w + ": " + std::string(q->name) + " is given twice");
    }
    set_design_quantity(d, name, v, where);
    p = e + 1;
  }
  return d;
}

std::string design_text(const Design& d) {
  std::string out;
  for (const DesignQuantityInfo& q : QUANTITIES) {
    if (!(d.*(q.member))) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", *(d.*(q.member)));
    out += (out.empty() ? "" : ",") + std::string(q.name) + "=" + buf;
  }
  return out;
}

DesignPoint design_point(const Plant& plant) {
  auto S = std::make_unique<SimState>();
  S->inp = plant.data().v.inp;
  std::ostringstream quiet;
  Io io{quiet, quiet, quiet, quiet, nullptr};
  DesignPoint dp;
  try {
    S->run.GPDES = R(D(EPSS(*S, io, 74.0f, 1.0f)) * S->inp.TPFSL);
  } catch (const RunTerminated&) {
    throw InputError(plant.source() + ": group NMLTRBN: the EPGS table (FEPSS, REPSS, CEPSS) cannot "
                     "give the design efficiency");
  }
  dp.gross_mwe = S->run.GPDES;
  dp.net_mwe = design_parasitics(*S).TNETP;
  return dp;
}

Plant design(const Plant& plant, const Design& d, std::vector<std::string>* warnings) {
  std::vector<std::string> w;
  const double T0 = plant.get("TPFSL"), R0 = plant.get("RS"), E0 = plant.get("EMAX"), F0 = plant.get("FS");
  const std::string src = plant.source() + ": design: ";
  if (T0 <= 0 && !d.turbine_mwe) {
    throw InputError(src + "the plant's TPFSL is 0: give turbine_mwe to size the turbine");
  }
  const double sm = d.solar_multiple ? *d.solar_multiple : (T0 > 0 ? R0 / T0 : 1.0);
  const double hours = d.storage_hours ? *d.storage_hours : (T0 > 0 ? E0 / T0 : 0.0);
  const double density = d.field_m2_per_mwt ? *d.field_m2_per_mwt : (R0 > 0 ? F0 / R0 : DEFAULT_FS / 365.0);
  double T = T0;
  if (d.turbine_mwe) {
    // TNETP is affine in TPFSL once the rules have moved its parasitics: two plants give the line
    const double T1 = T0 > 0 ? T0 : 265.0, T2 = 2 * T1;
    std::vector<std::string> scratch;
    const double n1 = design_point(apply_rules(plant, T1, sm, hours, density, scratch)).net_mwe;
    const double n2 = design_point(apply_rules(plant, T2, sm, hours, density, scratch)).net_mwe;
    const double slope = (n2 - n1) / (T2 - T1);
    if (!(slope > 0)) {
      throw InputError(src + "turbine_mwe = " + num(*d.turbine_mwe) +
                       " cannot be reached: the design net power does not grow with the turbine");
    }
    T = T1 + (*d.turbine_mwe - n1) / slope;
    if (!(T > 0)) {
      throw InputError(src + "turbine_mwe = " + num(*d.turbine_mwe) +
                       " MW(e) is below the plant's fixed design parasitics");
    }
  }
  Plant p = apply_rules(plant, T, sm, hours, density, w);
  for (std::string& m : design_warnings(p)) w.push_back(std::move(m));
  if (warnings != nullptr) warnings->insert(warnings->end(), w.begin(), w.end());
  return p;
}

Plant Plant::design(const Design& d, std::vector<std::string>* warnings) const {
  return albedra::design(*this, d, warnings);
}

Plant design_with(const Plant& plant, const Design& d,
                  const std::vector<std::pair<std::string, std::string>>& explicit_values,
                  std::vector<std::string>* warnings) {
  Plant p = d.empty() ? plant : design(plant, d, warnings);
  if (d.empty()) {
    for (const auto& [name, value] : explicit_values) p.set(name, value);
    return p;
  }
  const Plant ruled = p;
  for (const auto& [name, value] : explicit_values) p.set(name, value);
  if (warnings == nullptr) return p;
  const auto differs = [](double a, double b) { return std::fabs(a - b) > 1e-6 * std::max(std::fabs(a), std::fabs(b)); };
  const double T = p.get("TPFSL");
  for (const auto& [name, value] : explicit_values) {
    const std::string var = base_name(name);
    const double now = p.get(name), rule = ruled.get(name);
    if (!differs(now, rule)) continue;
    std::string what;
    if (var == "RS" && d.solar_multiple && T > 0) {
      what = "solar_multiple = " + num(*d.solar_multiple) + " (RS/TPFSL is " + num(now / T) + ")";
    } else if (var == "EMAX" && d.storage_hours && T > 0) {
      what = "storage_hours = " + num(*d.storage_hours) + " (EMAX/TPFSL is " + num(now / T) + " h)";
    } else if (var == "FS" && d.field_m2_per_mwt && p.get("RS") > 0) {
      what = "field_m2_per_mwt = " + num(*d.field_m2_per_mwt) + " (FS/RS is " + num(now / p.get("RS")) + ")";
    } else if (d.turbine_mwe && (var == "TPFSL" || var == "FEPSS" || var == "PA")) {
      try {
        const double net = design_point(p).net_mwe;
        if (differs(net, *d.turbine_mwe) && std::fabs(net - *d.turbine_mwe) > 1e-3) {
          what = "turbine_mwe = " + num(*d.turbine_mwe) + " (the design net power is " + num(net) + " MW(e))";
        }
      } catch (const InputError&) {
      }
    }
    if (!what.empty()) {
      warnings->push_back("design: " + std::string(name) + " = " + num(now) +
                          " set explicitly contradicts " + what + "; the explicit value is used");
    } else if (rule_moves(var)) {
      warnings->push_back("design: " + std::string(name) + " = " + num(now) +
                          " set explicitly replaces the design rule's " + num(rule));
    }
  }
  for (std::string& m : design_warnings(p)) {
    if (std::find(warnings->begin(), warnings->end(), m) == warnings->end()) warnings->push_back(std::move(m));
  }
  return p;
}

std::vector<std::string> design_warnings(const Plant& plant) {
  std::vector<std::string> w;
  const double FS = plant.get("FS");
  const double ratio = FS / DEFAULT_FS;
  if ((ratio < 0.5 || ratio > 1.5) && default_field_table(plant)) {
    w.push_back("the field efficiency table (FR) describes the default field of 589000 m2; at FS = " +
                num(FS) + " m2 (" + num(ratio) + " times) its optical efficiency is extrapolated: " +
                (ratio > 1 ? "a real field this large has a lower yearly optical efficiency"
                           : "a real field this small has a higher yearly optical efficiency") +
                " (docs/design.md)");
  }
  return w;
}

}  // namespace albedra
