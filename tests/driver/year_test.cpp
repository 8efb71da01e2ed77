// Whole default plant-years: the energy balance of the plant summary and of storage, the
// two dispatch strategies side by side, and a year on imported real weather.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "input/weather_file.h"
#include "support/test_support.h"
#include "weather/weather_tool.h"

namespace {

using albedra::SimState;
using albedra::test::lines_of;

struct Year {
  std::unique_ptr<SimState> S = std::make_unique<SimState>();
  std::ostringstream egen, trc, prt, con;
  std::string report;
};

std::string default_plant(const std::string& dispatch, const std::string& site = "") {
  return "DEFAULT PLANT YEAR\n&NMLGEN / &NMLLOC " + site +
         " / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN / &NMLSTRG /\n&DISPATCH " +
         dispatch + " / &PRNTOUT NDAL=365 / &PRSTIC /\n";
}

const std::string& synthetic_weather() {
  static const std::string text = [] {
    namespace w = albedra::weather;
    return w::legacy_text(w::synth_series(34.897, 117.022, 8, 1977), 1977, "SYNTHETIC", 0.25);
  }();
  return text;
}

void run_year(Year& y, const std::string& plant, const std::string& weather) {
  albedra::WeatherFile wf = albedra::WeatherFile::from_text(weather, "ALBWEA77.dat");
  albedra::Io io{y.egen, y.trc, y.prt, y.con, &wf};
  albedra::run_plant_year(*y.S, io, plant, "ALBNML.DAT");
  y.report = y.prt.str();
}

// The numbers of a printed line, in order.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> v;
  const char* p = line.c_str();
  while (*p) {
    char* end = nullptr;
    if ((*p >= '0' && *p <= '9') || (*p == '-' && p[1] >= '0' && p[1] <= '9')) {
      const double x = std::strtod(p, &end);
      v.push_back(x);
      p = end;
    } else {
      ++p;
    }
  }
  return v;
}

// The plant summary's boxes and losses, read from the printed diagram.
struct Summary {
  double total, outage, available, refl, redirected, geometric, defocus, incident;
  double minflow, surplus, absorptance, absorbed, thermal, startup, piping, to_storage;
};

Summary read_summary(const std::string& report) {
  const auto L = lines_of(report);
  std::size_t i = 0;
  while (i < L.size() && L[i].find("PLANT SUMMARY - DAYS") == std::string::npos) ++i;
  EXPECT_LT(i, L.size());
  auto find = [&](const char* text) {
    for (std::size_t j = i; j < L.size(); ++j)
      if (L[j].find(text) != std::string::npos) return j;
    ADD_FAILURE() << "no line with " << text;
    return L.size() - 1;
  };
  Summary s{};
  s.total = numbers(L[find("TOTAL INSOLATION") + 1]).at(0);
  const std::size_t av = find("AVAILABLE ENERGY");
  s.outage = numbers(L[av]).at(1);
  s.available = numbers(L[av + 1]).at(0);
  const std::size_t rd = find("REDIRECTED ENERGY");
  s.refl = numbers(L[rd]).at(1);
  s.redirected = numbers(L[rd + 1]).at(1);
  s.geometric = numbers(L[rd + 1]).at(2);
  const std::size_t ri = find("RCVR INCIDENT ENERGY");
  s.defocus = numbers(L[ri]).at(1);
  s.incident = numbers(L[ri + 1]).at(0);
  s.minflow = numbers(L[find("RCVR MIN FLOW (YPLRMF)")]).at(0);
  s.surplus = numbers(L[find("(PTR TOO BIG)")]).at(0);
  s.absorptance = numbers(L[find(" ABSORPTANCE")]).back();
  const std::size_t th = find("THERMAL LOSS (RADIATION");
  s.absorbed = numbers(L[th]).at(0);
  s.thermal = numbers(L[th]).at(1);
  s.startup = numbers(L[find("RCVR STARTUP (YRSTRT)")]).at(0);
  const std::size_t pp = find("ENERGY TO STORAGE    I");
  s.piping = numbers(L[pp]).back();
  s.to_storage = numbers(L[pp + 1]).at(0);
  return s;
}

double efficiency_of(const std::string& report, const char* row) {
  for (const std::string& l : lines_of(report))
    if (l.rfind(row, 0) == 0) return numbers(l).back();
  ADD_FAILURE() << "no efficiency row " << row;
  return NAN;
}

// Share of the year's gross electricity made in the on-peak periods of the tariff table.
double on_peak_share(const Year& y) {
  const auto rec = lines_of(y.egen.str());
  const SimState& S = *y.S;
  double peak = 0, all = 0;
  std::size_t r = 1;
  for (int d = 1; d <= S.inp.NDAL; ++d) {
    for (int K = 2; K <= S.run.NSTEP; ++K, ++r) {
      const double g = std::atof(rec.at(r).substr(0, 8).c_str());
      const double t = S.run.TIM[K];
      all += g;
      if (t > S.dsp.TPER(d, 1) && t <= S.dsp.TPER(d, 4)) peak += g;
    }
  }
  return peak / all;
}

}  // namespace

TEST(Year, DefaultYearBalancesAndIsPlausible) {
  Year y;
  run_year(y, default_plant(""), synthetic_weather());
  const SimState& S = *y.S;
  EXPECT_NE(y.con.str().find(">>>ALBEDRA Stop at Line 900: Run successfully completed<<<"), std::string::npos);
  EXPECT_EQ(lines_of(y.egen.str()).size(), 1u + 365u * 96u);

  // Each box of the diagram is the box above less the losses beside it (printed to 0.01).
  const Summary s = read_summary(y.report);
  const double tol = 0.03;
  EXPECT_NEAR(s.available, s.total - s.outage, tol);
  EXPECT_NEAR(s.redirected, s.available - s.refl - s.geometric, tol);
  EXPECT_NEAR(s.incident, s.redirected - s.defocus, tol);
  EXPECT_NEAR(s.absorbed, s.incident - s.minflow - s.surplus - s.absorptance - s.thermal - s.startup, 0.06);
  EXPECT_NEAR(s.to_storage, s.absorbed - s.piping, tol);

  // Storage: what came in, less its losses and start-ups and the receiver's draws, less the
  // change of stored energy, is what went to the turbine.
  const auto& t = S.tot;
  const double in = t.YPTS;
  const double out = t.YPFS;
  const double losses = double(t.YTNKLOS) + t.YTPLDC + t.YTPLDD + t.YCSTRT + t.YESTRT;
  const double change = double(S.stg.ES) - 0.0;  // the plant starts empty
  EXPECT_NEAR(in - losses - change, out, 0.001 * out);

  // A plausible plant-year for this kind of plant.
  const double field = efficiency_of(y.report, " FIELD  ");
  const double overall = efficiency_of(y.report, " OVERALL ");
  EXPECT_GT(field, 0.5);
  EXPECT_LT(field, 0.6);
  EXPECT_GT(overall, 0.1);
  EXPECT_LT(overall, 0.2);
}

TEST(Year, ValueMaximizingBesideGoNoGo) {
  Year g, v;
  run_year(g, default_plant(""), synthetic_weather());
  run_year(v, default_plant("IDISP=1"), synthetic_weather());
  EXPECT_NE(v.con.str().find(">>>ALBEDRA Stop at Line 900: Run successfully completed<<<"), std::string::npos);
  EXPECT_TRUE(v.trc.str().empty());  // no trace day with the defaults
  // The same field and weather collect about the same energy ...
  const double eg = double(g.S->tot.YPTR) + g.S->tot.YSUPTR, ev = double(v.S->tot.YPTR) + v.S->tot.YSUPTR;
  EXPECT_NEAR(ev / eg, 1.0, 0.05);
  // ... and its storage still balances ...
  const auto& t = v.S->tot;
  const double losses = double(t.YTNKLOS) + t.YTPLDC + t.YTPLDD + t.YCSTRT + t.YESTRT;
  EXPECT_NEAR(double(t.YPTS) - losses - v.S->stg.ES, t.YPFS, 0.001 * t.YPFS);
  // ... while more of the electricity comes in the on-peak hours (judged on the same
  // tariff table, built by the value-maximizing run).
  g.S->dsp.TPER = v.S->dsp.TPER;
  // (With the default 1.25 hours of storage: about 24 % against 20 %.)
  EXPECT_GT(on_peak_share(v), on_peak_share(g) + 0.02);
}

TEST(Year, TraceDayOfTheValueMaximizingDispatch) {
  Year v;
  std::string plant = default_plant("IDISP=1, IDF1=10, IDF2=10");
  plant.replace(plant.find("NDAL=365"), 8, "NDAL=11");
  run_year(v, plant, synthetic_weather());
  const auto L = lines_of(v.trc.str());
  ASSERT_FALSE(L.empty());
  EXPECT_EQ(L[0], " ****************** DAY   10 ****************");
  const SimState& S = *v.S;
  int before_adj = 0, after_pred = 0, before_max = 0, actual = 0;
  for (const std::string& l : L) {
    before_adj += l.rfind("    Before Call ADJPRE:", 0) == 0;
    after_pred += l.rfind("    After Call PREDICT:", 0) == 0;
    before_max += l.rfind("       Before Call MAXOUT:", 0) == 0;
    actual += l.rfind("             Actual Dispatch:", 0) == 0;
  }
  // Day 10 only: the window lines at KSR..KSS+1 (the last window computed was day 11's,
  // whose sunrise and sunset differ from day 10's by less than a step), the others at
  // every step.
  EXPECT_EQ(before_max, 96);
  EXPECT_EQ(actual, 96);
  EXPECT_EQ(before_adj, after_pred);
  EXPECT_NEAR(before_adj, S.drv.KSS + 1 - S.drv.KSR + 1, 1);
}

TEST(Year, UnsatisfiedStartWarnsAfterThreeHandlerCallsAndTheLedgerCloses) {
  // PFSMIN above the turbine's minimum flow: a starting turbine asks TMFS*TPFSL = 66.25 MW,
  // storage answers "below PFSMIN" every time; after the third handler call the warning,
  // then nothing is drawn and the step's storage balance is still booked.
  Year y;
  std::string plant = default_plant("");
  plant.replace(plant.find("&NMLSTRG /"), 10, "&NMLSTRG PFSMIN=100 /");
  plant.replace(plant.find("NDAL=365"), 8, "NDAL=3");
  run_year(y, plant, synthetic_weather());
  EXPECT_NE(y.con.str().find("DANGER DANGER - PFSMIN TOO BIG TO START TRBN, CHECK INPUT"), std::string::npos);
  const auto L = lines_of(y.report);
  int warnings = 0;
  for (std::size_t i = 0; i + 2 < L.size(); ++i) {
    if (L[i] == "           ISURP =   4*** WARNING ***") {
      ++warnings;
      EXPECT_EQ(L[i + 1], " AFTER CALLING HANDLER THREE TIMES");
      EXPECT_EQ(L[i + 2].substr(0, 39), "  UNSATISFIED CONDITION EXISTS ON DAY  ");
    }
  }
  EXPECT_GT(warnings, 0);
  const auto& t = y.S->tot;
  EXPECT_EQ(t.YGPFT, 0.0f);
  EXPECT_EQ(t.YPFS, 0.0f);
  const double losses = double(t.YTNKLOS) + t.YTPLDC + t.YTPLDD + t.YCSTRT + t.YESTRT;
  EXPECT_NEAR(double(t.YPTS) - losses, y.S->stg.ES, 0.001 * t.YPTS);
}

TEST(Year, DispatchWindowStaysOnTheDaysGrid) {
  // Polar day at 80 N on day 172: the sun never sets, and the window's formulas give a
  // first step before the day's first step (sunrise before midnight, ALONG 100) or a last
  // step after its end (ALONG 130).  The window is held to steps 2..NSTEP.
  for (const char* along : {"100", "130"}) {
    Year v;
    std::string plant = default_plant("IDISP=1, IDF1=172, IDF2=172", std::string("ALAT=80, ALONG=") + along);
    plant.replace(plant.find("NDAL=365"), 8, "NDAL=172");
    run_year(v, plant, albedra::test::clear_weather(172));
    const SimState& S = *v.S;
    EXPECT_GE(S.drv.KSR, 2) << along;
    EXPECT_LE(S.drv.KSS, S.run.NSTEP) << along;
    const auto L = lines_of(v.trc.str());
    int adj = 0;
    for (const std::string& l : L) adj += l.rfind("    Before Call ADJPRE:", 0) == 0;
    EXPECT_EQ(adj, std::min(S.drv.KSS + 1, S.run.NSTEP) - S.drv.KSR + 1) << along;
    EXPECT_NE(v.con.str().find("Run successfully completed"), std::string::npos) << along;
  }
}

TEST(Year, FirstDayWindowOfTheTariffSetUpStaysOnTheGrid) {
  // Polar day on day 1 (80 S in January): the tariff set-up seeds the forecast history on
  // day 1's window, which the formulas would start before the first step.
  Year v;
  std::string plant = default_plant("IDISP=1", "ALAT=-80, ALONG=100");
  plant.replace(plant.find("NDAL=365"), 8, "NDAL=1");
  run_year(v, plant, albedra::test::clear_weather(1));
  EXPECT_LT(v.S->day.SUNRISE, 0.0f);
  EXPECT_GT(v.S->day.DNIAVG[2], 0.0f);  // seeded from the day's first step on
  EXPECT_NE(v.con.str().find("Run successfully completed"), std::string::npos);
}

TEST(Year, ImportedDaggettYear) {
  const auto shared = albedra::test::shared_dir();
  if (shared.empty()) GTEST_SKIP() << "shared weather folder absent";
  namespace w = albedra::weather;
  for (const char* f : {"723815TYA.CSV", "daggett_ca_34.865371_-116.783023_psmv3_60_tmy.csv"}) {
    const w::WeatherData data = w::read_weather((shared / "weather" / f).string());
    const std::string weather = w::legacy_text(data.series, w::header_year(data, 0), w::legacy_title(data.site), 0.25);
    std::string site = w::nmlloc_line(data.site.latitude, data.site.longitude, data.site.tz);
    site = site.substr(8, site.size() - 8 - 2);  // the assignments of "&NMLLOC ... /"
    Year y;
    run_year(y, default_plant("", site), weather);
    EXPECT_NE(y.con.str().find(">>>ALBEDRA Stop at Line 900: Run successfully completed<<<"), std::string::npos) << f;
    const double overall = efficiency_of(y.report, " OVERALL ");
    EXPECT_GT(overall, 0.1) << f;
    EXPECT_LT(overall, 0.2) << f;
  }
}
