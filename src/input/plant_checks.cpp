// Plants that cannot work as meant, judged from their values alone (and, for storage, from the
// peak of a run): each warning says what happens, names the variables and what to change.
#include "input/plant_checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "input/plant_vars.h"

namespace albedra {

namespace {

// (The products compared are quantities of their own, stored as 32-bit values like the rest.)

// A value as the plant file would give it: the shortest text of the 32-bit value.
std::string num(double x) {
  char buf[64];
  const float f = static_cast<float>(x);
  const bool plain = f == 0 || (std::fabs(f) >= 1e-4f && std::fabs(f) < 1e9f);
  const auto r = plain ? std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

}  // namespace

std::vector<PlantWarning> plant_warnings(const PlantValues& v) {
  const Inputs& in = v.inp;
  std::vector<PlantWarning> out;
  const auto warn = [&](std::vector<std::string> vars, std::string text) {
    out.push_back(PlantWarning{std::move(text), std::move(vars)});
  };
  const double EMAX = in.EMAX, EMIN = in.EMIN, ES = v.ES, TPFSL = in.TPFSL, RS = in.RS;
  const double start_level = std::max<double>(in.ESMIN1, in.ESMIN2);

  // Storage: every MWh the receiver delivers passes through it in this plant.
  const bool no_storage = EMAX <= start_level;
  if (no_storage) {
    warn({"EMAX", "ESMIN1", "ESMIN2"},
         "EMAX = " + num(EMAX) + " MWh(t) is not above the turbine's start thresholds ESMIN1 = " +
             num(in.ESMIN1) + " and ESMIN2 = " + num(in.ESMIN2) +
             " MWh(t): every MWh passes through storage in this plant, so the turbine never starts "
             "and the plant only draws its parasitics; give EMAX well above them (the default "
             "plant has 330 MWh(t), 1.25 h of TPFSL)");
  } else {
    if (EMIN >= EMAX) {
      warn({"EMIN", "EMAX"}, "EMIN = " + num(EMIN) + " MWh(t) is not below EMAX = " + num(EMAX) +
                                 " MWh(t): storage can deliver nothing and every turbine start is "
                                 "abandoned; give EMIN below EMAX (the default is 0)");
    }
    const float one_start = static_cast<float>(D(in.ESMIN1) + RS * (D(in.TSTDR) + in.SDH));
    if (EMAX < one_start) {
      warn({"EMAX", "ESMIN1", "RS", "TSTDR", "SDH"},
           "EMAX = " + num(EMAX) + " MWh(t) is below ESMIN1 + RS*(TSTDR + SDH) = " + num(one_start) +
               " MWh(t), what one turbine start takes at full receiver output: storage fills "
               "before the turbine runs and the field is defocused; give EMAX above it");
    }
    if (in.ESMAX1 >= EMAX) {
      warn({"ESMAX1", "EMAX"},
           "ESMAX1 = " + num(in.ESMAX1) + " MWh(t) is not below EMAX = " + num(EMAX) +
               " MWh(t): the turbine does not follow the sun while the receiver delivers, storage "
               "fills and the field is defocused; give ESMAX1 below EMAX (the default plant has "
               "ESMAX1 = ESMIN1 = 25 MWh(t))");
    }
    if (in.ESMAX2 > EMAX) {
      warn({"ESMAX2", "EMAX"},
           "ESMAX2 = " + num(in.ESMAX2) + " MWh(t) is above EMAX = " + num(EMAX) +
               " MWh(t): the stored energy never reaches it, so the turbine never starts without "
               "sun; give ESMAX2 at most EMAX (the default plant has ESMAX2 = EMAX)");
    }
  }
  if (ES > EMAX) {
    warn({"ES", "EMAX"}, "the initial ES = " + num(ES) + " MWh(t) is above EMAX = " + num(EMAX) +
                             " MWh(t): storage starts the run overfull; give ES at most EMAX");
  }

  // The extraction train must carry the turbine.
  const float min_load = static_cast<float>(D(in.TMFS) * TPFSL);
  if (in.PFSMAX < min_load) {
    warn({"PFSMAX", "TMFS", "TPFSL"},
         "PFSMAX = " + num(in.PFSMAX) + " MW(t) is below the turbine's smallest load TMFS*TPFSL = " +
             num(min_load) + " MW(t): storage cannot feed the turbine at any load and the mismatch "
             "handler warns on every step; give PFSMAX at least TPFSL = " + num(TPFSL) +
             " MW(t) (the default plant has 270 for 265)");
  } else if (in.PFSMAX < TPFSL) {
    warn({"PFSMAX", "TPFSL"},
         "PFSMAX = " + num(in.PFSMAX) + " MW(t) is below TPFSL = " + num(TPFSL) +
             " MW(t): storage cannot bring the turbine to its rating and every start is abandoned; "
             "give PFSMAX at least TPFSL (the default plant has 270 for 265)");
  }
  // The charging train must take what the receiver delivers.
  const float min_flow = static_cast<float>(D(in.RMF) * RS);
  if (in.PTSMAX < min_flow) {
    warn({"PTSMAX", "RMF", "RS"},
         "PTSMAX = " + num(in.PTSMAX) + " MW(t) is below the receiver's smallest output RMF*RS = " +
             num(min_flow) + " MW(t): storage accepts nothing the receiver delivers and nothing is "
             "generated; give PTSMAX at least RS = " + num(RS) + " MW(t) (and PWARMC with it)");
  }
  if (RS < TPFSL) {
    warn({"RS", "TPFSL"},
         "RS = " + num(RS) + " MW(t) is below TPFSL = " + num(TPFSL) + " MW(t) (a solar multiple of " +
             num(std::round(100.0 * RS / TPFSL) / 100.0) + "): the receiver cannot carry the turbine at its "
             "rating and it runs derated; give RS above TPFSL (the default plant has 365 for 265)");
  }
  return out;
}

std::vector<PlantWarning> run_warnings(const PlantValues& v, double peak, int32_t days, double efmax, double xlrdp) {
  std::vector<PlantWarning> out;
  if (days < 365) return out;
  const Inputs& in = v.inp;
  // The field's power at the year's best field efficiency and 1 kW/m2, absorbed, less the
  // receiver's design loss, against the receiver's rating.
  if (in.RS > 0) {
    const float delivered = static_cast<float>((D(in.FS) * efmax * in.EPS / 1000.0 - xlrdp) / in.RS);
    const std::string head = "the field delivers at most (FS*EFMAX*1 kW/m2*EPS - XLR(3.5))/RS = " +
                             num(std::round(100.0 * delivered) / 100.0) + " times the receiver rating RS = " +
                             num(in.RS) + " MW(t) (FS = " + num(in.FS) + " m2, EFMAX = " +
                             num(std::round(1000.0 * efmax) / 1000.0) + ")";
    const std::string scale = "FS about 1614 m2 per MW(t) of RS (" + num(std::round(1614.0 * in.RS)) + " m2 for RS = " +
                              num(in.RS) + ")";
    if (delivered > 1.2f) {
      out.push_back(PlantWarning{head + ": above 1.2, much of the best sun is defocused; give " + scale +
                                     ", or a larger RS with the turbine and storage to match",
                                 {"FS", "RS", "EPS"}});
    } else if (delivered < 0.9f) {
      out.push_back(PlantWarning{head + ": below 0.9, the receiver never runs near its rating; give " + scale +
                                     ", or a smaller RS",
                                 {"FS", "RS", "EPS"}});
    }
  }
  const double EMAX = in.EMAX;
  // (a plant warned of for storing nothing has its warning already)
  if (!(EMAX > std::max<double>(in.ESMIN1, in.ESMIN2)) || !(peak < 0.9 * EMAX) ||
      in.PTSMAX < static_cast<float>(D(in.RMF) * in.RS)) {
    return out;
  }
  out.push_back(PlantWarning{
      "storage never came near its capacity: the stored energy peaked at " +
          std::to_string(static_cast<int>(std::lround(100.0 * peak / EMAX))) + " % of EMAX = " + num(EMAX) +
          " MWh(t) in the year (the field has no surplus to fill it); a smaller EMAX gives about the "
          "same electricity, or a larger field and receiver (FS, RS) would fill it",
      {"EMAX", "FS", "RS"}});
  return out;
}

}  // namespace albedra
