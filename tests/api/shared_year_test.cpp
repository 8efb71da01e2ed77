// What the runs on one weather year share (the records by column, the sun with its field
// efficiencies, its clear sky, a plant's loss curves at every record, COLF's days) gives
// every run the outputs of a run that makes all of it itself: the same legacy records, the
// same stop, whether the run is the first to ask (its own path), the one that makes a table
// or one that reads it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "albedra/albedra.h"
#include "api/internal.h"
#include "api/sun_cache.h"
#include "driver/driver.h"
#include "input/weather_file.h"
#include "power/epgs.h"
#include "receiver/loss_curves.h"
#include "support/test_support.h"

namespace albedra {
namespace {

struct Outputs {
  std::string egen, trc, prt, con, stop;
};

// One run of the plant on the weather through the run loop, sharing with the other runs on
// the weather or not.
Outputs run(const Plant& plant, const Weather& weather, bool share) {
  test::Fixture f;
  f.S.inp = plant.data().v.inp;
  f.S.stg.ES = plant.data().v.ES;
  set_title(f.S, plant.title());
  WeatherFile wf(weather.data().year);
  f.io.WEA = &wf;
  SharedSun sun(*weather.data().suns, *weather.data().year);
  if (share) f.io.SUN = &sun;
  Outputs o;
  try {
    run_plant_year(f.S, f.io, nullptr);
  } catch (const InputError& e) {
    o.stop = std::string("input error: ") + e.what();
  } catch (const RunTerminated& e) {
    o.stop = std::string("component error: ") + e.what();
  }
  o.egen = f.egen.str();
  o.trc = f.trc.str();
  o.prt = f.prt.str();
  o.con = f.con.str();
  return o;
}

// The synthetic year with record `record` (from 0) given the six values `values`.
std::string with_record(std::size_t record, const char* values) {
  std::string t = test::synthetic_year().data().text;
  std::size_t at = t.find('\n') + 1;
  for (std::size_t r = 0; r < record; ++r) at = t.find('\n', at) + 1;
  t.replace(at, t.find('\n', at) - at, values);
  return t;
}

// The synthetic year's header and its first n records.
std::string first_records(std::size_t n) {
  const std::string& t = test::synthetic_year().data().text;
  std::size_t at = t.find('\n') + 1;
  for (std::size_t r = 0; r < n; ++r) at = t.find('\n', at) + 1;
  return t.substr(0, at);
}

TEST(SharedYear, RunsThatShareGiveTheOutputsOfRunsThatDoNot) {
  const std::string& year = test::synthetic_year().data().text;
  constexpr std::size_t DAY = 96;  // records a day
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> set;
    std::string weather;
    const char* stop = "";  // the start of the stop's message
    const char* report_has = "";  // a text the printed report holds
  };
  const Case cases[] = {
      {.what = "the default plant", .set = {}, .weather = year},
      {.what = "value-max dispatch", .set = {{"IDISP", "1"}}, .weather = year},
      {.what = "outages", .set = {{"ISOUT", "3, 4"}, {"IFOUT", "6"}}, .weather = year},
      {.what = "the day tables and the sun diagnostics",
       .set = {{"MFLAG", "4"}, {"NDAF", "2"}, {"NDAL", "4"}, {"IFLAGP", "1"}},
       .weather = year},
      {.what = "a sun beyond the field's table", .set = {{"ALAT", "60"}}, .weather = year},
      {.what = "a piping loss curve of its own",
       .set = {{"YXLP", "0.0004, 0.00035, 0.0003, 0.0003, 0.0002, 0.0003, 0.0001, 0.0001, 0.0004"}},
       .weather = year},
      {.what = "a receiver loss curve of its own",
       .set = {{"PLXLR", "20, 22, 25, 27.4, 30, 34, 40"}},
       .weather = year},
      {.what = "a piping loss curve that cannot be fitted",
       .set = {{"NXLP", "3"}},
       .weather = year,
       .stop = "component error"},
      {.what = "an EPGS table of its own",
       .set = {{"FEPSS", "0.36, 0.359, 0.357, 0.354, 0.35, 0.345, 0.40, 0.399, 0.397, 0.394, 0.39, 0.385, "
                         "0.415, 0.414, 0.412, 0.409, 0.405, 0.4, 0.42, 0.419, 0.417, 0.414, 0.41, 0.405"}},
       .weather = year},
      {.what = "a wind derate, another mirror area and field limits that cut",
       .set = {{"WSEF", "1, 1, 0.98, 0.95, 0.9, 0.85, 0.8, 0.7"}, {"WSLIM", "5"}, {"TLIMU", "80"}, {"FS", "500000"}},
       .weather = year,
       .report_has = "FIELD OPERATIONAL LIMITS EXCEEDED"},
      {.what = "a wind curve that cannot be fitted",
       .set = {{"NEFWS", "3"}, {"WSEF", "1, 0.9, 0.8"}},
       .weather = year,
       .stop = "component error"},
      {.what = "a negative DNI in daylight",
       .set = {},
       .weather = with_record(5 * DAY + 48, "-5 180 3 40 27 60"),
       .stop = "input error: ALBWEA77.dat line"},
      {.what = "a wind speed no weather has",
       .set = {},
       .weather = with_record(7 * DAY + 10, "0 180 300 40 27 60"),
       .stop = "input error: ALBWEA77.dat line"},
      {.what = "a negative DNI at night", .set = {}, .weather = with_record(8 * DAY + 2, "-5 180 3 40 27 60")},
      {.what = "a year that ends during a day",
       .set = {},
       .weather = first_records(10 * DAY + 50),
       .stop = "input error: ALBWEA77.dat: the weather file ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plant p;
    p.set("DELT", 0.25);
    p.set("NDAL", 12.0);
    for (const auto& [name, value] : c.set) p.set(name, std::string_view(value));
    const Weather w = Weather::from_own_text(std::string(c.weather), "ALBWEA77.dat");
    const Outputs want = run(p, w, false);
    EXPECT_EQ(want.stop.rfind(c.stop, 0), 0u) << want.stop;
    EXPECT_NE(want.prt.find(c.report_has), std::string::npos);
    // the first run to ask takes its own path and leaves marks, the second makes the
    // tables asked for again, the third reads them
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const Outputs got = run(p, w, true);
      EXPECT_EQ(got.stop, want.stop);
      EXPECT_EQ(got.prt, want.prt);
      EXPECT_EQ(got.egen, want.egen);
      EXPECT_EQ(got.trc, want.trc);
      EXPECT_EQ(got.con, want.con);
      const SunCache& cache = *w.data().suns;
      ASSERT_NE(cache.columns, nullptr);
      const SunCache::Made state = k == 0 ? SunCache::Made::ASKED : SunCache::Made::MADE;
      EXPECT_EQ(cache.columns->state, state);
      for (const auto& e : cache.curves) EXPECT_EQ(e->state, state);
      for (const auto& e : cache.skies) EXPECT_EQ(e->state, state);
      for (const auto& e : cache.fields) EXPECT_EQ(e->state, state);
    }
    EXPECT_EQ(w.data().suns->skies.size(), 1u);
  }
}

// The table a shared source's `get` gives a run of the plant `inp` (made on a second run's
// demand), record by record against `want` of the record's weather columns, bit for bit.
template <class Get, class Want>
void expect_shared_of_every_record(const Inputs& inp, Get get, Want want) {
  const Weather& weather = test::synthetic_year();
  test::Fixture f;
  f.S.inp = inp;
  SharedSun first(*weather.data().suns, *weather.data().year);
  const float* shared = get(first, f.S);
  SharedSun sun(*weather.data().suns, *weather.data().year);
  if (shared == nullptr) shared = get(sun, f.S);
  ASSERT_NE(shared, nullptr);
  const WeatherColumns* cols = sun.columns(*weather.data().year);
  ASSERT_NE(cols, nullptr);
  test::Fixture g;
  g.S.inp = inp;
  for (std::size_t r = 0; r < cols->records(); ++r) {
    ASSERT_EQ(std::bit_cast<uint32_t>(shared[r]), std::bit_cast<uint32_t>(want(g, *cols, r))) << r;
  }
}

// The shared piping loss of every record is XLP's at the record's dry bulb, bit for bit,
// for a curve that the dry bulbs cross and one that clamps the coldest of them (the year's
// dry bulbs repeat, so most are found as a value seen before).
TEST(SharedYear, PipingLossOfEveryRecordIsXlpAtItsDryBulb) {
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow);
    Inputs inp = Plant().data().v.inp;
    if (narrow) {  // from 42 F up
      for (int32_t i = 1; i <= inp.NXLP; ++i) inp.TXLP[i] = static_cast<float>(30 + 12 * i);
    }
    expect_shared_of_every_record(
        inp, [](SharedSun& sun, const SimState& S) { return sun.piping_losses(S); },
        [](test::Fixture& g, const WeatherColumns& cols, std::size_t r) { return XLP(g.S, g.io, cols.DBT[r], 0, 0); });
  }
}

// The shared EPGS efficiency at full load of every record is EPSS's at the record's wet
// bulb, bit for bit, for a table that varies with the wet bulb inside its range and one
// whose range the coldest and warmest wet bulbs leave (they take its edge values).
TEST(SharedYear, EpgsFullLoadOfEveryRecordIsEpssAtItsWetBulb) {
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow);
    Inputs inp = Plant().data().v.inp;
    for (int32_t i = 1; i <= 24; ++i) {
      inp.FEPSS[i] = 0.35f + 0.01f * static_cast<float>((i - 1) / 6) - 0.002f * static_cast<float>((i - 1) % 6);
    }
    if (narrow) {  // from 45 F to 60 F
      for (int32_t i = 1; i <= inp.NREPSS; ++i) inp.CEPSS[i] = static_cast<float>(42 + 3 * i);
    }
    expect_shared_of_every_record(
        inp, [](SharedSun& sun, const SimState& S) { return sun.epgs_full_load(S); },
        [](test::Fixture& g, const WeatherColumns& cols, std::size_t r) { return EPSS(g.S, g.io, cols.WBT[r], 1.0f); });
  }
}

}  // namespace
}  // namespace albedra
