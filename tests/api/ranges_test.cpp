// Every value inside the range a variable accepts runs to the end of the year or to a stop
// the rules define (a curve or table the splines cannot fit, the end of the weather file):
// never to a number that is no longer finite.
#include <gtest/gtest.h>

#include <cmath>

#include "albedra/albedra.h"
#include "input/plant_vars.h"
#include "support/test_support.h"
#include "weather/weather_tool.h"

namespace albedra {
namespace {

// How a run of the plant ended, for the table: "" when it ended as a run may.
std::string fault_of(const Result& r) {
  if (r.status == Status::ComponentError && r.message.find("NON-FINITE") != std::string::npos) return r.message;
  for (const std::string& l : r.error_records) {
    if (l.find("NON-FINITE") != std::string::npos) return l;
  }
  if (r.status != Status::Completed) return "";
  const Annual& a = r.annual;
  for (double v : {a.net_electricity, a.gross_electricity, a.energy_to_storage, a.energy_from_storage,
                   a.energy_to_turbine, a.parasitics, a.capacity_factor}) {
    if (!std::isfinite(v)) return "a completed run with a total that is not finite";
  }
  return "";
}

// The ends of a variable's accepted range: its bounds, the smallest float above an open
// lower bound, a million (or minus one) where a side is open; the counts their bounds.
std::vector<double> ends_of(const PlantVarInfo& v, const NmlVar& var) {
  if (var.type == NmlType::Int) {
    struct Count {
      std::string_view name;
      double lo, hi;
    };
    static constexpr Count COUNTS[] = {{"NX", 1, 7},   {"NY", 1, 7},     {"NEFWS", 1, 8}, {"NXLR", 1, 7},
                                       {"NXLP", 1, 9}, {"NREPSS", 1, 6}, {"NCEPSS", 1, 4}, {"IDISP", 0, 1},
                                       {"NVAC", 0, 10}, {"NDAL", 0, 366}};
    for (const Count& c : COUNTS) {
      if (c.name == v.name) return {c.lo, c.hi};
    }
    // day lists: at most 366, entries below 1 unused
    if (v.name == "IFOUT" || v.name == "ISOUT" || v.name == "IVAC") return {-1e6, 366};
    return {-1e6, 1e6};
  }
  if (std::isnan(v.lo)) return {-1e6, 1e6};
  const double lo = v.above ? std::nextafter(static_cast<float>(v.lo), 1.0f) : v.lo;
  return {lo, std::isinf(v.hi) ? 1e6 : v.hi};
}

TEST(Ranges, EveryVariableAtBothEndsOfItsRangeRunsToAnEndTheRulesDefine) {
  // the synthetic year at the default site: clear, cloudy and overcast days, the stored energy
  // carried from day to day
  const Weather weather = Weather::from_text(
      weather::legacy_text(weather::synth_series(34.897, 117.022, 8, 1977), 1977, "SYNTHETIC YEAR", 0.25),
      "ALBWEA77.dat");
  const auto info = plant_var_info();
  PlantValues scratch;
  PlantGroups pg(scratch.inp, scratch.ES);
  int ran = 0;
  for (int32_t i = 0; i < NPLANTVARS; ++i) {
    const PlantVarInfo& v = info[static_cast<std::size_t>(i)];
    const NmlVar& var = pg.vars[static_cast<std::size_t>(i)];
    for (const double x : ends_of(v, var)) {
      Plant p;
      p.set("NDAL", 182.0);  // January to June: winter clouds to the summer's longest days
      const std::string text = var.type == NmlType::Int ? std::to_string(static_cast<long long>(x))
                                                        : shortest(static_cast<float>(x));
      const std::string value = (var.size() > 1 ? std::to_string(var.size()) + "*" : std::string()) + text;
      const std::string name = std::string(v.group) + "." + std::string(v.name);
      SCOPED_TRACE(name + " = " + value);
      ASSERT_NO_THROW(p.set(name, value));
      const Result r = simulate(p, weather);
      EXPECT_EQ(fault_of(r), "") << status_name(r.status) << ": " << r.message;
      ++ran;
    }
  }
  EXPECT_EQ(ran, 2 * NPLANTVARS);
}

// A rating a formula divides by is accepted above 0 only; a turbine too small for its design
// power to be a 32-bit number stops before day 1.
TEST(Ranges, RatingsThatAFormulaDividesByAreAbove0) {
  struct Case {
    const char* name;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"TPFSL", "0", "TPFSL = 0 is not above 0 (thermal power to the turbine at full load [MW(t)]; accepted: above 0)"},
      {"REFPC", "-0", "REFPC = -0 is not above 0"},
      {"FEPSS(9)", "0", "FEPSS(9) = 0 is not above 0 (EPGS gross efficiency"},
      {"FEPSS(1)", "1.5", "FEPSS(1) = 1.5 is above 1 (EPGS gross efficiency"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string m = test::error_of([&] { Plant().set(c.name, c.value); });
    EXPECT_NE(m.find(c.message), std::string::npos) << m;
  }
  Plant p;
  p.set("NDAL", 1.0);
  p.set("TPFSL", 1e-45);
  const Result r = simulate(p, Weather::from_text(test::clear_weather(1), "ALBWEA77.dat"));
  EXPECT_EQ(r.status, Status::ComponentError);
  EXPECT_EQ(r.counters.days, 0);
  ASSERT_FALSE(r.error_records.empty());
  EXPECT_EQ(r.error_records[0], " NO DESIGN GROSS ELECTRIC POWER: GPDES = EPSS(74,1)*TPFSL =   0.000E+00 MWE");
}

}  // namespace
}  // namespace albedra
