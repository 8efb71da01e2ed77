// The plant file's variables: descriptions, ranges, reading with checks, overrides by name.
#include "input/plant_vars.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "albedra/errors.h"

namespace albedra {

namespace {

constexpr double ANY = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Group, name, unit, accepted range of a real, meaning.  Integers are checked where their
// group is read (counts, day numbers, the strategy) and carry ANY here.
constexpr PlantVarInfo INFO[NPLANTVARS] = {
    {"NMLGEN", "IFOUT", "day", ANY, ANY, "days of forced outage; entries not needed are 0"},
    {"NMLGEN", "ISOUT", "day", ANY, ANY, "days of scheduled outage; entries not needed are 0"},
    {"NMLGEN", "DELT", "h", 0.125, 24.0, "time-step length; a day has 24/DELT steps"},

    {"NMLLOC", "ALAT", "deg", -90.0, 90.0, "latitude, north positive"},
    {"NMLLOC", "ALONG", "deg", -180.0, 360.0, "longitude, west positive"},
    {"NMLLOC", "ZONE", "h", -15.0, 15.0,
     "time zone: hours to add to local standard time to get universal time"},
    {"NMLLOC", "IFLAGP", "", ANY, ANY, "1 prints the sun-position diagnostics"},

    {"NMLCOEF", "NX", "", ANY, ANY, "number of elevation points of the field table used"},
    {"NMLCOEF", "ELR", "deg", -90.0, 90.0, "sun elevations of the field table, increasing"},
    {"NMLCOEF", "NY", "", ANY, ANY, "number of azimuth points of the field table used"},
    {"NMLCOEF", "AZR", "deg", 0.0, 180.0,
     "absolute sun azimuths (from south) of the field table, increasing"},
    {"NMLCOEF", "FR", "fraction", 0.0, 1.0,
     "field efficiency at elevation ELR(i) and azimuth AZR(j), packed with NX as leading "
     "dimension"},

    {"NMLCOLF", "FS", "m2", 0.0, INF, "total mirror area of the field"},
    {"NMLCOLF", "TLIML", "F", ANY, ANY, "lowest dry-bulb temperature at which the field operates"},
    {"NMLCOLF", "TLIMU", "F", ANY, ANY, "highest dry-bulb temperature at which the field operates"},
    {"NMLCOLF", "ELIM", "deg", -90.0, 90.0, "lowest sun elevation at which the field operates"},
    {"NMLCOLF", "WSLIM", "m/s", 0.0, INF, "highest wind speed at which the field operates"},
    {"NMLCOLF", "RFLCTY", "fraction", 0.0, 1.0,
     "mirror reflectivity factor applied to the field efficiency"},
    {"NMLCOLF", "NEFWS", "", ANY, ANY, "number of points of the wind derate curve"},
    {"NMLCOLF", "WSX", "m/s", 0.0, INF, "wind speeds of the derate curve, increasing"},
    {"NMLCOLF", "WSEF", "fraction", 0.0, 1.0, "field efficiency factor at each WSX"},

    {"NMLRCVR", "EPS", "fraction", 0.0, 1.0, "receiver absorptance"},
    {"NMLRCVR", "RS", "MW(t)", 0.0, INF, "receiver rating (largest receiver output)"},
    {"NMLRCVR", "ALPHAR", "1/h", 0.0, INF, "cool-down rate of the receiver"},
    {"NMLRCVR", "TREQD", "h", 0.0, INF, "start-up time of a fully cooled receiver"},
    {"NMLRCVR", "EREQD", "MWh(t)", 0.0, INF, "start-up energy of a fully cooled receiver"},
    {"NMLRCVR", "RMF", "fraction", 0.0, 1.0,
     "minimum flow: RMF*RS is the smallest output at which the receiver runs"},
    {"NMLRCVR", "NXLR", "", ANY, ANY, "number of points of the receiver loss curve"},
    {"NMLRCVR", "WXLR", "m/s", 0.0, INF, "wind speeds of the receiver loss curve, increasing"},
    {"NMLRCVR", "PLXLR", "MW(t)", 0.0, INF, "receiver thermal loss at each WXLR"},
    {"NMLRCVR", "IFILL", "", ANY, ANY, "receiver hold option: 2 never holds, 1 allows the hold"},
    {"NMLRCVR", "EXFAC", "fraction", 0.0, 1.0,
     "the receiver runs only when DNI reaches EXFAC times its clear-sky estimate (0: no test)"},

    {"NMLPIPE", "NXLP", "", ANY, ANY, "number of points of the piping loss curve"},
    {"NMLPIPE", "TXLP", "F", ANY, ANY, "dry-bulb temperatures of the piping loss curve, increasing"},
    {"NMLPIPE", "YXLP", "fraction", 0.0, 1.0, "piping thermal loss at each TXLP, a fraction of RS"},

    {"NMLTRBN", "TBHWS", "h", 0.0, INF, "a restart after an off time below TBHWS is a hot start"},
    {"NMLTRBN", "TBWCS", "h", 0.0, INF, "a restart after an off time below TBWCS is a warm start"},
    {"NMLTRBN", "TPFSL", "MW(t)", 0.0, INF, "thermal power to the turbine at full load", true},
    {"NMLTRBN", "TMFS", "fraction", 0.0, 1.0, "smallest turbine load, a fraction of TPFSL"},
    {"NMLTRBN", "ESMIN1", "MWh(t)", 0.0, INF,
     "lower stored-energy threshold of the go/no-go dispatch while the receiver delivers"},
    {"NMLTRBN", "ESMIN2", "MWh(t)", 0.0, INF,
     "lower stored-energy threshold while the receiver does not deliver"},
    {"NMLTRBN", "ESMAX1", "MWh(t)", 0.0, INF,
     "upper stored-energy threshold while the receiver delivers (ESMIN1: sun-following)"},
    {"NMLTRBN", "ESMAX2", "MWh(t)", 0.0, INF,
     "upper stored-energy threshold while the receiver does not deliver"},
    {"NMLTRBN", "SDH", "h", 0.0, INF, "hot start: steam generator ready to synchronization"},
    {"NMLTRBN", "SDW", "h", 0.0, INF, "warm start: steam generator ready to synchronization"},
    {"NMLTRBN", "SDC", "h", 0.0, INF, "cold start: steam generator ready to synchronization"},
    {"NMLTRBN", "RDH", "h", 0.0, INF, "hot start: load ramp after synchronization"},
    {"NMLTRBN", "RDW", "h", 0.0, INF, "warm start: load ramp after synchronization"},
    {"NMLTRBN", "RDC", "h", 0.0, INF, "cold start: load ramp after synchronization"},
    {"NMLTRBN", "NREPSS", "", ANY, ANY, "number of CEPSS points used"},
    {"NMLTRBN", "NCEPSS", "", ANY, ANY, "number of REPSS points used"},
    {"NMLTRBN", "REPSS", "fraction", 0.0, INF,
     "load fractions of the EPGS efficiency table, increasing"},
    {"NMLTRBN", "CEPSS", "F", ANY, ANY, "wet-bulb temperatures of the EPGS efficiency table, increasing"},
    {"NMLTRBN", "FEPSS", "fraction", 0.0, 1.0,
     "EPGS gross efficiency at (CEPSS(i), REPSS(j)), packed with NREPSS as leading dimension", true},

    {"NMLSTRG", "PTSMAX", "MW(t)", 0.0, INF, "largest power the charging train accepts"},
    {"NMLSTRG", "PFSMAX", "MW(t)", 0.0, INF, "largest power the extraction train delivers"},
    {"NMLSTRG", "PTSMIN", "MW(t)", 0.0, INF, "smallest power the charging train accepts"},
    {"NMLSTRG", "PFSMIN", "MW(t)", 0.0, INF, "smallest power the extraction train delivers"},
    {"NMLSTRG", "EMAX", "MWh(t)", 0.0, INF, "storage capacity (upper limit of the stored energy)"},
    {"NMLSTRG", "EMIN", "MWh(t)", 0.0, INF, "lower limit of the stored energy"},
    {"NMLSTRG", "ES", "MWh(t)", 0.0, INF, "stored energy at the start of the run"},
    {"NMLSTRG", "A", "", ANY, ANY, "coefficients of the storage loss polynomial (loss model 2)"},
    {"NMLSTRG", "CLF", "MW(t)", 0.0, INF, "charging-train thermal loss at the reference size REFPC"},
    {"NMLSTRG", "DLF", "MW(t)", 0.0, INF,
     "extraction-train thermal loss at the reference size REFPC"},
    {"NMLSTRG", "TNKLF", "MW(t)", 0.0, INF,
     "tank loss (loss models 1 and 3; divisor of ES in model 2)"},
    {"NMLSTRG", "LS", "", ANY, ANY, "storage loss model, 1, 2 or 3"},
    {"NMLSTRG", "REFPC", "MW(t)", 0.0, INF, "reference power for scaling the train losses", true},
    {"NMLSTRG", "TSTCR", "h", 0.0, INF, "start-up time of the charging train"},
    {"NMLSTRG", "ESTCR", "MWh(t)", 0.0, INF, "start-up energy of the charging train"},
    {"NMLSTRG", "TSTDR", "h", 0.0, INF, "start-up time of the extraction train"},
    {"NMLSTRG", "ESTDR", "MWh(t)", 0.0, INF, "start-up energy of the extraction train"},
    {"NMLSTRG", "PWARMC", "MW(t)", 0.0, INF,
     "largest power the charging train absorbs while starting"},
    {"NMLSTRG", "PWARMD", "MW(t)", 0.0, INF,
     "power drawn from storage while the extraction train starts"},

    {"DISPATCH", "IDISP", "", ANY, ANY, "dispatch strategy: 0 go/no-go, 1 value-maximizing"},
    {"DISPATCH", "TSTUR", "h", 0.0, INF,
     "turbine start-up time assumed by the value-maximizing dispatch"},
    {"DISPATCH", "PSTFR", "fraction", 0.0, 1.0,
     "power drawn during that start-up, a fraction of TPFSL"},
    {"DISPATCH", "IDF1", "day", ANY, ANY, "first day of the dispatch trace"},
    {"DISPATCH", "IDF2", "day", ANY, ANY, "last day of the dispatch trace"},
    {"DISPATCH", "NVAC", "", ANY, ANY, "number of holidays in IVAC"},
    {"DISPATCH", "IDYLT1", "day", ANY, ANY, "first day of daylight saving time"},
    {"DISPATCH", "IDYLT2", "day", ANY, ANY, "last day of daylight saving time"},
    {"DISPATCH", "ISUMR1", "day", ANY, ANY, "first day of the summer tariff season"},
    {"DISPATCH", "ISUMR2", "day", ANY, ANY, "last day of the summer tariff season"},
    {"DISPATCH", "IVAC", "day", ANY, ANY, "holidays (the first NVAC entries count)"},
    {"DISPATCH", "IWEEK", "", ANY, ANY, "day of the week of day 1: 1 Monday ... 7 Sunday"},

    {"PRNTOUT", "MFLAG", "", ANY, ANY, "print level of the days NDAF..NDAL (0: no daily detail)"},
    {"PRNTOUT", "NDAF", "day", ANY, ANY, "first day of the printing window (0: 1)"},
    {"PRNTOUT", "NDAL", "day", ANY, ANY, "last day of the run and of the printing window (0: 366)"},

    {"PRSTIC", "PA", "", ANY, ANY, "coefficients of the parasitic-power model"},
    {"PRSTIC", "PAHR", "h", 0.0, INF, "receiver off-time breakpoints, increasing"},
    {"PRSTIC", "RCVPAT", "MWh(t)", 0.0, INF,
     "thermal energy from storage for a receiver start after an off time in interval i of PAHR"},
    {"PRSTIC", "RCVPAE", "MW(e)", 0.0, INF, "electric start-up parasitic of such a start"},
};

bool same_name(std::string_view a, std::string_view b) { return nml_same_name(a, b); }

std::string real_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

std::string range_text(double lo, double hi, bool above = false) {
  if (above) return "above " + real_text(lo) + (std::isinf(hi) ? std::string() : ", at most " + real_text(hi));
  if (std::isinf(hi)) return "at least " + real_text(lo);
  return real_text(lo) + ".." + real_text(hi);
}

// The line of the last assignment to var in the group (see assignment_line).
[[noreturn]] void reject(std::string_view text, std::string_view file, const NmlGroup& group,
                         std::string_view var, const std::string& what) {
  std::string m(file);
  if (!text.empty()) m += " line " + std::to_string(assignment_line(text, group, var));
  throw InputError(m + ": group " + std::string(group.name) + ": variable " + std::string(var) +
                   ": " + what);
}

void check_count(std::string_view text, std::string_view file, const NmlGroup& group,
                 std::string_view var, int32_t v, int32_t lo, int32_t hi) {
  if (v < lo || v > hi) {
    reject(text, file, group, var,
           std::string(var) + " = " + std::to_string(v) + " is outside " + std::to_string(lo) +
               ".." + std::to_string(hi));
  }
}

// Day numbers of a list: entries below 1 are unused, entries above 366 lie beyond any year.
void check_days(std::string_view text, std::string_view file, const NmlGroup& group,
                const NmlVar& var) {
  const int32_t* days = static_cast<const int32_t*>(var.data);
  for (int i = 0; i < var.size(); ++i) {
    if (days[i] > 366) {
      reject(text, file, group, var.name,
             std::string(var.name) + "(" + std::to_string(i + 1) + ") = " +
                 std::to_string(days[i]) + " is not a day number (at most 366)");
    }
  }
}

// Every real of the group finite and within its accepted range.
void check_reals(std::string_view text, std::string_view file, const PlantGroups& pg, int g) {
  const NmlGroup& group = pg.groups[g];
  for (int32_t i = pg.first[g]; i < pg.first[g + 1]; ++i) {
    const NmlVar& var = pg.vars[i];
    if (var.type != NmlType::Real) continue;
    const PlantVarInfo& info = INFO[i];
    const float* x = static_cast<const float*>(var.data);
    for (int32_t k = 0; k < var.size(); ++k) {
      const double v = x[k];
      const bool finite = std::isfinite(v);
      const bool ranged = !std::isnan(info.lo);
      if (finite && (!ranged || ((info.above ? info.lo < v : info.lo <= v) && v <= info.hi))) continue;
      std::string element(var.name);
      if (var.rank == 1) element += "(" + std::to_string(k + 1) + ")";
      if (var.rank == 2) {
        element += "(" + std::to_string(k % var.n1 + 1) + "," + std::to_string(k / var.n1 + 1) + ")";
      }
      std::string what = element + " = " + real_text(v);
      if (!finite) {
        what += " is not a finite number";
      } else if (info.above) {
        what += v <= info.lo ? " is not above " + real_text(info.lo) : " is above " + real_text(info.hi);
      } else if (std::isinf(info.hi)) {
        what += " is below " + real_text(info.lo);
      } else {
        what += " is outside " + range_text(info.lo, info.hi, info.above);
      }
      what += " (" + std::string(info.meaning);
      if (!info.unit.empty()) what += " [" + std::string(info.unit) + "]";
      if (ranged) what += "; accepted: " + range_text(info.lo, info.hi, info.above);
      what += ")";
      reject(text, file, group, var.name, what);
    }
  }
}

enum Group { GEN, LOC, COEF, COLF, RCVR, PIPE, TRBN, STRG, DISP, PRNT, PRST };

// The checks made as soon as group g is read.
void check_group(std::string_view text, std::string_view file, const PlantGroups& pg, int g,
                 const Inputs& in) {
  const NmlGroup& G = pg.groups[g];
  switch (g) {
    case GEN:
      check_days(text, file, G, pg.vars[0]);
      check_days(text, file, G, pg.vars[1]);
      // the day arrays hold 193 grid points: the step must be at least 0.125 h (also
      // refuses zero, negative and NaN steps)
      if (!(in.DELT >= 0.125f)) {
        reject(text, file, G, "DELT",
               "DELT = " + real_text(in.DELT) + " h is not a usable step (at least 0.125 h)");
      }
      // a day of 24/DELT steps, rounded: a step above 48 h leaves the day without one
      if (NINT(24.0_r / in.DELT) < 1) {
        reject(text, file, G, "DELT",
               "DELT = " + real_text(in.DELT) + " h is longer than the day (24/DELT gives no step)");
      }
      break;
    case COEF:
      check_count(text, file, G, "NX", in.NX, 1, 7);
      check_count(text, file, G, "NY", in.NY, 1, 7);
      break;
    case COLF:
      check_count(text, file, G, "NEFWS", in.NEFWS, 1, 8);
      break;
    case RCVR:
      check_count(text, file, G, "NXLR", in.NXLR, 1, 7);
      break;
    case PIPE:
      check_count(text, file, G, "NXLP", in.NXLP, 1, 9);
      break;
    case TRBN:
      check_count(text, file, G, "NREPSS", in.NREPSS, 1, 6);
      check_count(text, file, G, "NCEPSS", in.NCEPSS, 1, 4);
      break;
    case DISP:
      // only the two strategies exist: any other value would be announced as one and run
      // as the other
      check_count(text, file, G, "IDISP", in.IDISP, 0, 1);
      check_count(text, file, G, "NVAC", in.NVAC, 0, 10);
      check_days(text, file, G, pg.vars[pg.first[DISP] + 10]);
      break;
    case PRNT:
      if (in.NDAL < 0 || in.NDAL > 366) {
        reject(text, file, G, "NDAL",
               "NDAL = " + std::to_string(in.NDAL) + " is not a day number (0 for 366, or 1..366)");
      }
      break;
    default:
      break;
  }
  check_reals(text, file, pg, g);
}

// "NMLSTRG.EMAX" or "EMAX(3)" split into group, name and subscripts ("" or "(3)").
struct Designator {
  std::string_view group, name, subscripts;
};

Designator split(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  Designator d;
  const std::size_t dot = s.find('.');
  const std::size_t paren = s.find('(');
  if (dot != std::string_view::npos && dot < paren) {
    d.group = s.substr(0, dot);
    s.remove_prefix(dot + 1);
  }
  const std::size_t p = s.find('(');
  d.name = s.substr(0, p);
  if (p != std::string_view::npos) d.subscripts = s.substr(p);
  while (!d.name.empty() && d.name.back() == ' ') d.name.remove_suffix(1);
  return d;
}

int32_t find_var(const Designator& d) {
  for (int32_t i = 0; i < NPLANTVARS; ++i) {
    if (same_name(INFO[i].name, d.name) && (d.group.empty() || same_name(INFO[i].group, d.group))) {
      return i;
    }
  }
  return -1;
}

[[noreturn]] void bad_name(std::string_view name, const std::string& what) {
  throw InputError("plant variable " + std::string(name) + ": " + what);
}

// A name that is no variable (of its group, when one is given), with the nearest names.
[[noreturn]] void unknown_name(std::string_view name, const Designator& d) {
  std::vector<std::string_view> names;
  bool group_known = d.group.empty();
  for (const PlantVarInfo& i : INFO) {
    const bool in_group = d.group.empty() || same_name(i.group, d.group);
    group_known = group_known || in_group;
    if (in_group) names.push_back(i.name);
  }
  if (!group_known) {
    std::vector<std::string_view> groups;
    for (int32_t i = 0; i < NPLANTVARS; ++i) {
      if (i == 0 || INFO[i].group != INFO[i - 1].group) groups.push_back(INFO[i].group);
    }
    const auto near = nml_nearest(d.group, groups, 1);
    bad_name(name, "the plant file has no group " + std::string(d.group) +
                       (near.empty() ? " (the groups: " + nml_names_text(groups) + ")"
                                     : " (is it " + std::string(near[0]) + "?)"));
  }
  const auto near = nml_nearest(d.name, names);
  const std::string hint = near.empty() ? std::string() : "; the nearest: " + nml_names_text(near);
  if (!d.group.empty()) {
    if (find_var(Designator{{}, d.name, {}}) >= 0) {
      int32_t k = find_var(Designator{{}, d.name, {}});
      bad_name(name, "group " + std::string(d.group) + " declares no such name (" + std::string(INFO[k].name) +
                         " is in group " + std::string(INFO[k].group) + ")");
    }
    bad_name(name, "group " + std::string(d.group) + " declares no such name" + hint +
                       " (albedra explain lists them)");
  }
  bad_name(name, "no plant variable has this name" + hint + " (albedra explain lists them)");
}

}  // namespace

std::span<const PlantVarInfo> plant_var_info() { return INFO; }

std::string plant_var_range(int32_t i) {
  const std::string_view n = INFO[i].name;
  struct Count {
    std::string_view name, range;
  };
  static constexpr Count COUNTS[] = {
      {"NX", "1..7"},    {"NY", "1..7"},     {"NEFWS", "1..8"}, {"NXLR", "1..7"},
      {"NXLP", "1..9"},  {"NREPSS", "1..6"}, {"NCEPSS", "1..4"}, {"IDISP", "0..1"},
      {"NVAC", "0..10"}, {"NDAL", "0..366 (0: 366)"},
      {"IFOUT", "at most 366 (entries below 1 unused)"},
      {"ISOUT", "at most 366 (entries below 1 unused)"},
      {"IVAC", "at most 366 (entries below 1 unused)"},
  };
  for (const Count& c : COUNTS) {
    if (c.name == n) return std::string(c.range);
  }
  const bool real = !(n[0] >= 'I' && n[0] <= 'N');
  if (!real) return "any";
  if (std::isnan(INFO[i].lo)) return "any finite";
  return range_text(INFO[i].lo, INFO[i].hi, INFO[i].above);
}

bool PlantValues::operator==(const PlantValues& o) const {
  // compare the bytes of the values: two NaN-free plants are equal when every variable is
  PlantValues& a = const_cast<PlantValues&>(*this);
  PlantValues& b = const_cast<PlantValues&>(o);
  PlantGroups pa(a.inp, a.ES), pb(b.inp, b.ES);
  for (int32_t i = 0; i < NPLANTVARS; ++i) {
    const NmlVar& x = pa.vars[i];
    const NmlVar& y = pb.vars[i];
    for (int32_t k = 0; k < x.size(); ++k) {
      if (x.type == NmlType::Int) {
        if (static_cast<const int32_t*>(x.data)[k] != static_cast<const int32_t*>(y.data)[k]) return false;
      } else if (static_cast<const float*>(x.data)[k] != static_cast<const float*>(y.data)[k]) {
        return false;
      }
    }
  }
  return given == o.given;
}

PlantGroups::PlantGroups(Inputs& in, float& ES)
    : vars{
          nml_var("IFOUT", in.IFOUT), nml_var("ISOUT", in.ISOUT), nml_var("DELT", in.DELT),
          nml_var("ALAT", in.ALAT), nml_var("ALONG", in.ALONG), nml_var("ZONE", in.ZONE),
          nml_var("IFLAGP", in.IFLAGP),
          nml_var("NX", in.NX), nml_var("ELR", in.ELR), nml_var("NY", in.NY),
          nml_var("AZR", in.AZR), nml_var("FR", in.FR),
          nml_var("FS", in.FS), nml_var("TLIML", in.TLIML), nml_var("TLIMU", in.TLIMU),
          nml_var("ELIM", in.ELIM), nml_var("WSLIM", in.WSLIM), nml_var("RFLCTY", in.RFLCTY),
          nml_var("NEFWS", in.NEFWS), nml_var("WSX", in.WSX), nml_var("WSEF", in.WSEF),
          nml_var("EPS", in.EPS), nml_var("RS", in.RS), nml_var("ALPHAR", in.ALPHAR),
          nml_var("TREQD", in.TREQD), nml_var("EREQD", in.EREQD), nml_var("RMF", in.RMF),
          nml_var("NXLR", in.NXLR), nml_var("WXLR", in.WXLR), nml_var("PLXLR", in.PLXLR),
          nml_var("IFILL", in.IFILL), nml_var("EXFAC", in.EXFAC),
          nml_var("NXLP", in.NXLP), nml_var("TXLP", in.TXLP), nml_var("YXLP", in.YXLP),
          nml_var("TBHWS", in.TBHWS), nml_var("TBWCS", in.TBWCS), nml_var("TPFSL", in.TPFSL),
          nml_var("TMFS", in.TMFS), nml_var("ESMIN1", in.ESMIN1), nml_var("ESMIN2", in.ESMIN2),
          nml_var("ESMAX1", in.ESMAX1), nml_var("ESMAX2", in.ESMAX2), nml_var("SDH", in.SDH),
          nml_var("SDW", in.SDW), nml_var("SDC", in.SDC), nml_var("RDH", in.RDH),
          nml_var("RDW", in.RDW), nml_var("RDC", in.RDC), nml_var("NREPSS", in.NREPSS),
          nml_var("NCEPSS", in.NCEPSS), nml_var("REPSS", in.REPSS), nml_var("CEPSS", in.CEPSS),
          nml_var("FEPSS", in.FEPSS),
          nml_var("PTSMAX", in.PTSMAX), nml_var("PFSMAX", in.PFSMAX), nml_var("PTSMIN", in.PTSMIN),
          nml_var("PFSMIN", in.PFSMIN), nml_var("EMAX", in.EMAX), nml_var("EMIN", in.EMIN),
          nml_var("ES", ES), nml_var("A", in.A), nml_var("CLF", in.CLF),
          nml_var("DLF", in.DLF), nml_var("TNKLF", in.TNKLF), nml_var("LS", in.LS),
          nml_var("REFPC", in.REFPC), nml_var("TSTCR", in.TSTCR), nml_var("ESTCR", in.ESTCR),
          nml_var("TSTDR", in.TSTDR), nml_var("ESTDR", in.ESTDR), nml_var("PWARMC", in.PWARMC),
          nml_var("PWARMD", in.PWARMD),
          nml_var("IDISP", in.IDISP), nml_var("TSTUR", in.TSTUR), nml_var("PSTFR", in.PSTFR),
          nml_var("IDF1", in.IDF1), nml_var("IDF2", in.IDF2), nml_var("NVAC", in.NVAC),
          nml_var("IDYLT1", in.IDYLT1), nml_var("IDYLT2", in.IDYLT2), nml_var("ISUMR1", in.ISUMR1),
          nml_var("ISUMR2", in.ISUMR2), nml_var("IVAC", in.IVAC), nml_var("IWEEK", in.IWEEK),
          nml_var("MFLAG", in.MFLAG), nml_var("NDAF", in.NDAF), nml_var("NDAL", in.NDAL),
          nml_var("PA", in.PA), nml_var("PAHR", in.PAHR), nml_var("RCVPAT", in.RCVPAT),
          nml_var("RCVPAE", in.RCVPAE),
      } {
  int g = -1;
  for (int32_t i = 0; i < NPLANTVARS; ++i) {
    if (i == 0 || INFO[i].group != INFO[i - 1].group) first[++g] = i;
  }
  first[NPLANTGROUPS] = NPLANTVARS;
  for (g = 0; g < NPLANTGROUPS; ++g) {
    groups[g] = NmlGroup{INFO[first[g]].group,
                         std::span<const NmlVar>(vars.data() + first[g],
                                                 static_cast<std::size_t>(first[g + 1] - first[g]))};
  }
}

namespace {

// A group marker ("&NAME" or "$NAME") from line 2 on, outside comments.
struct Marker {
  std::string_view name;
  std::size_t pos;
  int32_t line;
};

bool ident_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::vector<Marker> group_markers(std::string_view text) {
  std::vector<Marker> out;
  std::size_t p = text.find('\n');
  int32_t line = 2;
  while (p != std::string_view::npos && p < text.size()) {
    ++p;
    std::size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    for (std::size_t q = p; q < e; ++q) {
      if (text[q] == '!') break;
      if (text[q] != '&' && text[q] != '$') continue;
      std::size_t r = q + 1;
      while (r < e && ident_char(text[r])) ++r;
      if (r > q + 1) out.push_back(Marker{text.substr(q + 1, r - q - 1), q, line});
      q = r - 1;
    }
    p = e;
    ++line;
  }
  return out;
}

int32_t line_of_pos(std::string_view text, std::size_t pos) {
  int32_t line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

std::vector<std::string_view> group_names() {
  std::vector<std::string_view> names;
  for (int32_t i = 0; i < NPLANTVARS; ++i) {
    if (i == 0 || INFO[i].group != INFO[i - 1].group) names.push_back(INFO[i].group);
  }
  return names;
}

bool is_group_name(std::string_view name) {
  for (const std::string_view g : group_names()) {
    if (same_name(g, name)) return true;
  }
  return same_name(name, "END");
}

// The group is missing: a marker of no group near its name is what was meant.
void missing_group(std::string_view text, std::string_view file, std::string_view group) {
  std::vector<std::string_view> unknown;
  std::vector<Marker> at;
  for (const Marker& m : group_markers(text)) {
    if (!is_group_name(m.name)) {
      unknown.push_back(m.name);
      at.push_back(m);
    }
  }
  const std::string_view g[] = {group};
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    if (nml_nearest(unknown[i], g).empty()) continue;
    throw InputError(std::string(file) + " line " + std::to_string(at[i].line) + ": group " + std::string(group) +
                     " missing: &" + std::string(unknown[i]) + " on this line is no group of the plant file; is it " +
                     std::string(group) + "?");
  }
}

std::vector<std::string> text_warnings(std::string_view text, std::string_view file) {
  std::vector<std::string> out;
  const std::string where = std::string(file) + " line ";
  const std::vector<std::string_view> groups = group_names();
  std::vector<int32_t> first(groups.size(), 0);
  for (const Marker& m : group_markers(text)) {
    if (same_name(m.name, "END")) continue;
    std::size_t g = 0;
    while (g < groups.size() && !same_name(groups[g], m.name)) ++g;
    if (g == groups.size()) {
      const auto near = nml_nearest(m.name, groups, 1);
      out.push_back(where + std::to_string(m.line) + ": &" + std::string(m.name) +
                    " is no group of the plant file and is skipped" +
                    (near.empty() ? std::string(" (the groups: ") + nml_names_text(groups) + ")"
                                  : " (is it " + std::string(near[0]) + "?)"));
    } else if (first[g] == 0) {
      first[g] = m.line;
    } else {
      out.push_back(where + std::to_string(m.line) + ": group " + std::string(groups[g]) +
                    " is given again (first on line " + std::to_string(first[g]) +
                    "): only the first is read, this one is skipped");
    }
  }
  // Text after the last of the eleven groups (skipped groups there are warned of above).
  PlantValues scratch;
  PlantGroups pg(scratch.inp, scratch.ES);
  std::size_t last = 0;
  for (const NmlGroup& g : pg.groups) last = std::max(last, NMLEND(text, g));
  if (last == 0) return out;
  for (std::size_t p = last; p < text.size();) {
    const char c = text[p];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      ++p;
    } else if (c == '!') {
      while (p < text.size() && text[p] != '\n') ++p;
    } else if ((c == '&' || c == '$') && p + 1 < text.size() && ident_char(text[p + 1])) {
      // a skipped group: to its end
      std::size_t e = p + 1;
      while (e < text.size() && ident_char(text[e])) ++e;
      if (same_name(text.substr(p + 1, e - p - 1), "END")) {
        p = e;
        continue;
      }
      const std::size_t slash = text.find('/', e);
      p = slash == std::string_view::npos ? text.size() : slash + 1;
    } else {
      std::size_t e = text.find('\n', p);
      if (e == std::string_view::npos) e = text.size();
      std::string piece(text.substr(p, std::min<std::size_t>(e - p, 40)));
      while (!piece.empty() && (piece.back() == '\r' || piece.back() == ' ')) piece.pop_back();
      out.push_back(where + std::to_string(line_of_pos(text, p)) +
                    ": text after the last of the eleven groups is skipped: \"" + piece + "\"");
      break;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string_view> plant_var_nearest(std::string_view name, std::string_view group) {
  std::vector<std::string_view> names;
  for (const PlantVarInfo& i : INFO) {
    if (group.empty() || same_name(i.group, group)) names.push_back(i.name);
  }
  if (names.empty()) {  // a group the file does not have: every variable
    for (const PlantVarInfo& i : INFO) names.push_back(i.name);
  }
  return nml_nearest(split(name).name, names);
}

void read_plant_values(std::string_view text, std::string_view file_name, PlantValues& v,
               std::vector<std::string>* warnings) {
  PlantGroups pg(v.inp, v.ES);
  for (int g = 0; g < NPLANTGROUPS; ++g) {
    try {
      NMLREAD(text, file_name, pg.groups[g], v.given.data() + pg.first[g]);
    } catch (const InputError& e) {
      if (std::string_view(e.what()).find(": group missing:") != std::string_view::npos) {
        missing_group(text, file_name, pg.groups[g].name);
      }
      throw;
    }
    check_group(text, file_name, pg, g, v.inp);
  }
  if (warnings != nullptr) *warnings = text_warnings(text, file_name);
}

int32_t plant_var_index(std::string_view name) { return find_var(split(name)); }

void set_plant_value(PlantValues& v, std::string_view name, std::string_view values) {
  const Designator d = split(name);
  const int32_t i = find_var(d);
  if (i < 0) unknown_name(name, d);
  // Read and check a copy, as the plant file would be: a bad value leaves v as it was.
  PlantValues w = v;
  PlantGroups pg(w.inp, w.ES);
  int g = 0;
  while (pg.first[g + 1] <= i) ++g;
  const std::string where = "override " + std::string(name) + " = " + std::string(values);
  std::string text = "override\n&" + std::string(INFO[i].group) + " " + std::string(INFO[i].name) +
                     std::string(d.subscripts) + " = " + std::string(values) + "\n/\n";
  try {
    NMLREAD(text, "override", pg.groups[g], w.given.data() + pg.first[g]);
    check_group({}, "override", pg, g, w.inp);
  } catch (const InputError& e) {
    // "override line 2: group G: ..." names the override instead of a line
    std::string m = e.what();
    const std::string_view head = "override";
    std::size_t rest = m.find(": group ");
    if (m.rfind(head, 0) == 0 && rest != std::string::npos) m = where + m.substr(rest);
    throw InputError(m);
  }
  v = w;
}

double plant_var_value(const PlantValues& v, std::string_view name) {
  const Designator d = split(name);
  const int32_t i = find_var(d);
  if (i < 0) unknown_name(name, d);
  PlantValues w = v;
  PlantGroups pg(w.inp, w.ES);
  const NmlVar& var = pg.vars[i];
  int32_t off = 0;
  if (!d.subscripts.empty()) {
    int32_t sub[2] = {1, 1};
    int n = 0;
    std::string_view s = d.subscripts.substr(1);
    while (!s.empty() && n < 2) {
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      const auto r = std::from_chars(s.data(), s.data() + s.size(), sub[n]);
      if (r.ec != std::errc()) break;
      ++n;
      s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
      while (!s.empty() && (s.front() == ' ' || s.front() == ',')) s.remove_prefix(1);
      if (!s.empty() && s.front() == ')') {
        s.remove_prefix(1);
        break;
      }
    }
    if (n != var.rank || sub[0] < 1 || sub[0] > var.n1 || sub[1] < 1 || sub[1] > var.n2) {
      bad_name(name, "bad subscript: " + std::to_string(var.rank) + " subscript(s) within 1.." +
                         std::to_string(var.n1) + (var.rank == 2 ? ", 1.." + std::to_string(var.n2) : "") +
                         " expected");
    }
    off = (sub[1] - 1) * var.n1 + (sub[0] - 1);
  } else if (var.rank != 0) {
    bad_name(name, "an array: name one element, e.g. " + std::string(var.name) +
                       (var.rank == 2 ? "(1,1)" : "(1)"));
  }
  if (var.type == NmlType::Int) return static_cast<const int32_t*>(var.data)[off];
  return static_cast<const float*>(var.data)[off];
}

}  // namespace albedra
