// The library API: plants by name, shared weather, results against the legacy outputs, and
// the consistency of the step, daily, monthly and annual tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <sstream>
#include <thread>
#include <tuple>

#include "albedra/albedra.h"
#include "api/internal.h"
#include "api/run_streams.h"
#include "api/sun_cache.h"
#include "cli/commands.h"
#include "support/test_support.h"

// Allocation counter for the per-step test: counts operator new calls on this thread while
// armed.
namespace {
thread_local bool g_count = false;
thread_local long g_allocs = 0;
}  // namespace
void* operator new(std::size_t n) {
  if (g_count) ++g_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer), so that every block this file's delete frees
// came from malloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_count) ++g_allocs;
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace albedra {
namespace {

using test::error_of;
using test::synthetic_year;

TEST(Plant, SetsEveryNameFormAndRefusesWhatTheFileWouldRefuse) {
  struct Case {
    const char* name;
    const char* value;
    const char* read_back = nullptr;  // name to get, or null for an error
    double expect = 0;
    const char* message = nullptr;    // part of the error message
  };
  const Case cases[] = {
      {.name = "EMAX", .value = "1000", .read_back = "EMAX", .expect = 1000},
      {.name = "nmlstrg.emax", .value = "750.5", .read_back = "EMAX", .expect = 750.5},
      {.name = "PA(28)", .value = "0.5", .read_back = "PRSTIC.PA(28)", .expect = 0.5},
      {.name = "FR(2,3)", .value = "0.25", .read_back = "FR(2, 3)", .expect = 0.25},
      {.name = "WSX(7)", .value = "12.5, 14", .read_back = "WSX(8)", .expect = 14},  // runs on
      {.name = "IVAC", .value = "3*7", .read_back = "IVAC(3)", .expect = 7},
      {.name = "NDAL", .value = "100", .read_back = "NDAL", .expect = 100},
      {.name = "EMAXX", .value = "1", .message = "plant variable EMAXX: no plant variable has this name"},
      {.name = "NMLGEN.EMAX", .value = "1", .message = "group NMLGEN declares no such name"},
      {.name = "PA(31)", .value = "1", .message = "variable PA: bad subscript: (31) outside the bounds 1..30"},
      {.name = "RFLCTY", .value = "100",
       .message = "override RFLCTY = 100: group NMLCOLF: variable RFLCTY: RFLCTY = 100 is outside 0..1"},
      {.name = "EPS", .value = "-1", .message = "variable EPS: EPS = -1 is outside 0..1"},
      {.name = "EMAX", .value = "-5", .message = "variable EMAX: EMAX = -5 is below 0"},
      {.name = "ALAT", .value = "95", .message = "ALAT = 95 is outside -90..90"},
      {.name = "NX", .value = "9", .message = "variable NX: NX = 9 is outside 1..7"},
      {.name = "NX", .value = "2.5", .message = "variable NX: input conversion error: '2.5' is not an integer constant"},
      {.name = "EMAX", .value = "lots", .message = "'lots' is not a real constant"},
      {.name = "PA(1)", .value = "1E39", .message = "'1E39' is too large for a real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    Plant p;
    if (c.read_back != nullptr) {
      p.set(c.name, std::string_view(c.value));
      EXPECT_FLOAT_EQ(p.get(c.read_back), c.expect);
      EXPECT_TRUE(p.given(c.read_back));
      EXPECT_FALSE(p.given("EMIN"));
    } else {
      const std::string m = error_of([&] { p.set(c.name, std::string_view(c.value)); });
      EXPECT_NE(m.find(c.message), std::string::npos) << m;
      EXPECT_TRUE(p == Plant()) << "a refused value leaves the plant as it was";
    }
  }
  // numbers by value: reals, integers, and values no real has
  Plant p;
  p.set("EMAX", 1234.5);
  p.set("IDISP", 1.0);
  EXPECT_EQ(p.get("EMAX"), 1234.5);
  EXPECT_EQ(p.get("IDISP"), 1.0);
  EXPECT_NE(error_of([&] { p.set("IDISP", 0.5); }).find("is an integer"), std::string::npos);
  EXPECT_NE(error_of([&] { p.set("PA(3)", std::nan("")); }).find("is not a finite number"), std::string::npos);
  EXPECT_NE(error_of([&] { p.get("FR"); }).find("an array: name one element"), std::string::npos);
}

TEST(Plant, FileReadingAndTextRoundTrip) {
  const std::string text =
      "ROUND TRIP\n&NMLGEN DELT=0.5 / &NMLLOC ALAT=33.1 / &NMLCOEF / &NMLCOLF / &NMLRCVR /\n"
      "&NMLPIPE / &NMLTRBN / &NMLSTRG EMAX=1000.1, A(2)=3E-7 / &DISPATCH IDISP=1 /\n"
      "&PRNTOUT NDAL=30 / &PRSTIC PA(28)=0.123456789 /\n";
  Plant p = Plant::from_text(text, "round.dat");
  EXPECT_TRUE(p.given("DELT"));
  EXPECT_TRUE(p.given("A"));
  EXPECT_FALSE(p.given("ALONG"));
  EXPECT_EQ(p.title(), "ROUND TRIP");
  p.set("FR(7,7)", 0.5);
  const Plant q = Plant::from_text(p.to_text(), "again");
  EXPECT_TRUE(q == p) << p.to_text();
  EXPECT_TRUE(Plant::from_text(p.to_text(true), "all").get("FR(7,7)") == 0.5f);
  // the file's own messages, with the line
  EXPECT_EQ(error_of([] { Plant::from_text("T\n&NMLGEN /\n&NMLLOC ALAT = 91 /\n", "x.dat"); }).substr(0, 52),
            "x.dat line 3: group NMLLOC: variable ALAT: ALAT = 91");
  EXPECT_NE(error_of([] { Plant::read("/nonexistent/ALBNML.DAT"); }).find("cannot open the plant input file"),
            std::string::npos);
}

TEST(Weather, FingerprintTellsEveryComparedPartApart) {
  const Weather w = Weather::synthetic(34.897, 117.022, 8, 1977);  // with its site
  ASSERT_TRUE(w.site().has_value());
  const std::string& fp = w.fingerprint();
  ASSERT_EQ(fp.size(), 32u);
  EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos) << fp;
  // the same content made again (as unpickling does) has the same fingerprint
  EXPECT_EQ(Weather::from_parts(w.text(), w.name(), w.format(), w.step(), w.site()).fingerprint(), fp);
  std::string one_digit = w.text();  // the last dry bulb's tenths
  char& tenths = one_digit[one_digit.size() - 2];
  tenths = tenths == '9' ? '8' : '9';
  Site moved = *w.site();
  moved.ALONG += 1e-9;
  struct Case {
    const char* what;
    std::string text, name, format;
    double step;
    std::optional<Site> site;
  };
  const Case cases[] = {
      {.what = "one byte of the text", .text = one_digit, .name = w.name(), .format = w.format(),
       .step = w.step(), .site = w.site()},
      {.what = "the name", .text = w.text(), .name = w.name() + "x", .format = w.format(), .step = w.step(),
       .site = w.site()},
      {.what = "the format", .text = w.text(), .name = w.name(), .format = "TMY3", .step = w.step(),
       .site = w.site()},
      {.what = "the step", .text = w.text(), .name = w.name(), .format = w.format(), .step = 0.5,
       .site = w.site()},
      {.what = "the site", .text = w.text(), .name = w.name(), .format = w.format(), .step = w.step(),
       .site = moved},
      {.what = "no site", .text = w.text(), .name = w.name(), .format = w.format(), .step = w.step(),
       .site = std::nullopt},
  };
  for (const Case& c : cases) {
    const Weather other = Weather::from_parts(c.text, c.name, c.format, c.step, c.site);
    EXPECT_FALSE(other == w) << c.what;
    EXPECT_NE(other.fingerprint(), fp) << c.what;
  }
}

// The error records' tail holds what was written since the last mark or the last step
// begun, whether or not a step wrote anything, and forwards everything.
TEST(TailBuf, StartsAgainAtEachMarkAndEachStepBegun) {
  std::ostringstream all;
  TailBuf buf(&all);
  std::ostream out(&buf);
  uint64_t steps = 0;
  buf.watch(&steps);
  out << "start\n" << std::flush;
  EXPECT_EQ(buf.tail(), "start\n");
  ++steps;  // a step that writes
  out << "step 1\n" << std::flush;
  EXPECT_EQ(buf.tail(), "step 1\n");
  steps += 2;  // two steps that write nothing
  EXPECT_EQ(buf.tail(), "");
  out << "step 3\n" << std::flush;
  buf.mark();  // a day begins
  EXPECT_EQ(buf.tail(), "");
  out << "day\n" << std::flush;
  EXPECT_EQ(buf.tail(), "day\n");
  EXPECT_EQ(all.str(), "start\nstep 1\nstep 3\nday\n");
}

TEST(Simulate, RunsOnOneWeatherFromManyThreadsAlike) {
  Plant p;
  p.set("NDAL", 40.0);
  Options o;
  o.keep_steps = true;
  const Weather& w = synthetic_year();
  std::vector<Result> results(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = simulate(p, w, o); });
  }
  for (auto& t : threads) t.join();
  for (const Result& r : results) {
    ASSERT_EQ(r.status, Status::Completed) << r.message;
    EXPECT_EQ(r.steps.columns, results[0].steps.columns);
    EXPECT_EQ(r.daily.columns, results[0].daily.columns);
    EXPECT_EQ(r.annual.net_electricity, results[0].annual.net_electricity);
  }
  EXPECT_EQ(results[0].steps.rows(), 40u * 96u);
  EXPECT_GT(results[0].annual.net_electricity, 0);
}

// The value of a yearly tabulation line "' YEARLY ... =', F15.2" of the report.
double report_value(const std::string& report, const std::string& key) {
  const std::size_t k = report.find(key);
  if (k == std::string::npos) return std::nan("");
  const std::size_t eq = report.find('=', k);
  return std::strtod(report.c_str() + eq + 1, nullptr);
}

double relative(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// Steps sum to days, days to months, months to the year; the annual values are the report's
// own yearly values; the cascade multiplies back to the overall efficiency; the legacy
// streams are those of the fixed-name run.
void check_consistency(const Plant& plant) {
  std::ostringstream prt, egen, trc;
  Options o;
  o.keep_steps = true;
  o.report = &prt;
  o.energy = &egen;
  o.trace = &trc;
  const Result r = simulate(plant, synthetic_year(), o);
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  const double DELT = r.step;
  const Table& s = r.steps;
  const Table& d = r.daily;
  ASSERT_EQ(d.rows(), 365u);

  // steps to days: energy = power x DELT, summed in double against the 32-bit daily totals
  // (the parasitics of a day: the step's own loads and the day's charges at its last step)
  const std::pair<std::vector<const char*>, const char*> pairs[] = {
      {{"power_on_receiver"}, "energy_to_receiver"}, {{"power_to_fluid"}, "energy_to_fluid"},
      {{"power_to_storage"}, "energy_to_storage"},   {{"power_from_storage"}, "energy_from_storage"},
      {{"power_to_turbine"}, "energy_to_turbine"},   {{"gross_power"}, "gross_electricity"},
      {{"parasitic_power", "daily_charged_parasitic"}, "parasitics"}, {{"net_power"}, "net_electricity"},
  };
  const auto& day = s.column("day");
  for (const auto& [steps, daily] : pairs) {
    const char* step = steps[0];
    std::vector<double> sum(366, 0.0);
    for (const char* name : steps) {
      const auto& col = s.column(name);
      for (std::size_t i = 0; i < s.rows(); ++i) sum[static_cast<int>(day[i])] += col[i] * DELT;
    }
    double worst = 0;
    for (std::size_t k = 0; k < d.rows(); ++k) {
      worst = std::max(worst, std::fabs(sum[k + 1] - d.column(daily)[k]) / std::max(10.0, std::fabs(d.column(daily)[k])));
    }
    EXPECT_LT(worst, 5e-6) << step;
  }
  // the peak power to the fluid is the largest of the steps', also for a run that keeps none
  const auto& ptwf = s.column("power_to_fluid");
  EXPECT_EQ(r.peak_power_to_fluid, *std::max_element(ptwf.begin(), ptwf.end()));
  EXPECT_EQ(simulate(plant, synthetic_year(), Options{}).peak_power_to_fluid, r.peak_power_to_fluid);
  // days to months, months to the year (the run totals)
  const std::pair<const char*, double> year[] = {
      {"energy_on_field", r.annual.energy_to_field}, {"energy_to_receiver", r.annual.energy_to_receiver},
      {"energy_to_fluid", r.annual.energy_to_fluid}, {"gross_electricity", r.annual.gross_electricity},
      {"net_electricity", r.annual.net_electricity}, {"parasitics", r.annual.parasitics},
      {"hours_receiver", r.annual.hours_receiver},
  };
  for (const auto& [name, total] : year) {
    double months = 0, days = 0;
    for (double x : r.monthly.column(name)) months += x;
    for (double x : d.column(name)) days += x;
    EXPECT_LT(relative(months, days), 1e-9) << name;
    EXPECT_LT(relative(months, total), 5e-6) << name;
  }
  // the report's own yearly values, within its printed rounding
  const std::string report = prt.str();
  const std::pair<const char*, double> printed[] = {
      {"YEARLY ENERGY TO COL. FLD.", r.annual.energy_to_field},
      {"YEARLY ENERGY TO RECEIVER ", r.annual.energy_to_receiver},
      {"YEARLY GROSS ELECTRICITY FROM TURBINE", r.annual.gross_electricity},
      {"YEARLY NET ELECTRICITY FROM TURBINE", r.annual.net_electricity},
      {"YEARLY PARASITICS FURNISHED PLANT", r.annual.parasitics},
  };
  for (const auto& [key, value] : printed) EXPECT_NEAR(report_value(report, key), value, 0.0051) << key;
  // the cascade multiplies back to the overall efficiency
  double product = 1;
  for (const Stage& st : r.cascade) product *= st.efficiency;
  EXPECT_NEAR(product, r.annual.net_electricity / r.annual.dni_on_field, 1e-9);
  EXPECT_EQ(r.cascade.front().name, "total insolation");
  EXPECT_EQ(r.cascade.back().energy, r.annual.net_electricity);
  // the energy file: one record a step, the gross power of the step series
  const std::vector<std::string> lines = test::lines_of(egen.str());
  ASSERT_EQ(lines.size(), s.rows() + 1);
  for (std::size_t i = 0; i < s.rows(); i += 97) {
    EXPECT_NEAR(std::strtod(lines[i + 1].substr(0, 8).c_str(), nullptr), s.column("gross_power")[i], 0.0005);
  }
  // the fixed-name run writes the same bytes
  const auto dir = test::scratch_dir("api_vs_fixed_" + std::to_string(plant.get("IDISP")));
  test::write_file(dir / "ALBNML.DAT", plant.to_text());
  test::write_file(dir / "ALBWEA77.dat", synthetic_year().text());
  std::ostringstream con, err;
  ASSERT_EQ(ALBEDRA(dir, con, err), 0) << err.str();
  EXPECT_EQ(test::read_file(dir / "ALBOUT.PRT"), report);
  EXPECT_EQ(test::read_file(dir / "EGEN.DAT"), egen.str());
  EXPECT_EQ(test::read_file(dir / "DISPAT.TRC"), trc.str());
}

TEST(Simulate, TablesAddUpAndMatchTheReportGoNoGo) {
  Plant p;
  p.set_title("CONSISTENCY: GO/NO-GO");
  p.set("NDAL", 365.0);
  check_consistency(p);
}

TEST(Simulate, TablesAddUpAndMatchTheReportValueMaximizing) {
  Plant p;
  p.set_title("CONSISTENCY: VALUE-MAXIMIZING");
  p.set("NDAL", 365.0);
  p.set("IDISP", 1.0);
  p.set("IDF1", 10.0);
  p.set("IDF2", 11.0);
  check_consistency(p);
  const Result r = simulate(p, synthetic_year());
  double on = 0, mid = 0, off = 0;
  for (double x : r.monthly.column("net_on_peak")) on += x;
  for (double x : r.monthly.column("net_mid_peak")) mid += x;
  for (double x : r.monthly.column("net_off_peak")) off += x;
  EXPECT_GT(on, 0);
  EXPECT_NEAR(on + mid + off, r.annual.net_electricity, 1e-4 * r.annual.net_electricity);
}

// The mode numbers of the step series name what the plant does in each step.  Two clear
// January days with a two-step cloud at noon of the first and holding allowed: the receiver
// starts, runs, holds through the cloud, starts again without a new start-up requirement,
// runs and shuts down before sunset.
// The day's stow and dry-cooling energies, figured by hand from the plant's rules and the step
// series: stow FS·PA(2) over one step on a day the receiver started; dry cooling PA(30) times
// the turbine hours at the month's load PA(13 + month), and PA(13) for the after-run hours
// (no more than the day has left).  They stand on the day's last step alone, and the net
// power is gross less both parasitic columns.
TEST(Simulate, TheDaysChargesStandApartOnItsLastStep) {
  Plant plant;
  plant.set("NDAL", 70.0);        // January to March
  plant.set("ISOUT", "40, 41");  // two scheduled-outage days: nothing charged
  Options o;
  o.keep_steps = true;
  const Result r = simulate(plant, synthetic_year(), o);
  ASSERT_EQ(r.status, Status::Completed) << r.message;
  const Table& s = r.steps;
  const double DELT = r.step, FS = plant.get("FS");
  auto PA = [&](int i) { return plant.get("PA(" + std::to_string(i) + ")"); };
  const int per_day = static_cast<int>(std::lround(24 / DELT));
  int stowed = 0, cooled = 0, outages = 0;
  for (int d = 0; d < 70; ++d) {
    SCOPED_TRACE("day " + std::to_string(d + 1));
    const std::size_t first = static_cast<std::size_t>(d * per_day), last = first + per_day - 1;
    double turbine_hours = 0;
    for (std::size_t i = first; i <= last; ++i) {
      if (i < last) EXPECT_EQ(s.column("daily_charged_parasitic")[i], 0.0);
      if (s.column("turbine_state")[i] != 0) turbine_hours += DELT;
      EXPECT_NEAR(s.column("net_power")[i],
                  s.column("gross_power")[i] - s.column("parasitic_power")[i] - s.column("daily_charged_parasitic")[i], 1e-4);
    }
    const bool outage = s.column("scheduled_outage")[last] == 1;
    const int month = d < 31 ? 1 : d < 59 ? 2 : 3;
    const double dh = PA(30) * turbine_hours, ah = std::min(dh, 24 - turbine_hours);
    const double stow = r.daily.column("receiver_starts")[static_cast<std::size_t>(d)] > 0 ? FS * PA(2) : 0;
    const double expected = outage ? 0 : stow + (dh * PA(13 + month) + PA(13) * ah) / DELT;
    EXPECT_NEAR(s.column("daily_charged_parasitic")[last], expected, 1e-4 * std::max(1.0, expected));
    outages += outage;
    stowed += stow > 0 && !outage;
    cooled += dh > 0 && !outage;
    // the last step's own loads never hold the day's charges: no spike at midnight
    EXPECT_LT(s.column("parasitic_power")[last], 5.0);
  }
  EXPECT_EQ(outages, 2);
  EXPECT_GT(stowed, 30);
  EXPECT_GT(cooled, 30);
}

TEST(Simulate, ModeSeriesNameWhatThePlantDoes) {
  std::string text = test::clear_weather(2);
  const std::vector<std::string> lines = test::lines_of(text);
  text = lines[0] + "\n";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const bool cloud = i == 48 || i == 49;  // the records of 12:00 and 12:15 of day 1
    text += (cloud ? "0.0" + lines[i].substr(lines[i].find(' ')) : lines[i]) + "\n";
  }
  Plant p;
  p.set("IFILL", 1.0);
  Options o;
  o.keep_steps = true;
  const Result r = simulate(p, Weather::from_text(text, "ALBWEA77.dat"), o);
  ASSERT_EQ(r.status, Status::Completed);
  const Table& s = r.steps;
  const auto& day = s.column("day");
  const auto& rcv = s.column("receiver_state");
  const auto& trb = s.column("turbine_state");
  std::vector<double> seen;  // the receiver's modes of day 1, repeats left out
  for (std::size_t i = 0; i < s.rows(); ++i) {
    if (day[i] == 1 && (seen.empty() || seen.back() != rcv[i])) seen.push_back(rcv[i]);
  }
  // off, start-up, running, hold, start-up, running, off
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 3, 2, 1, 3, 0}));
  bool started = false, rated = false;
  for (std::size_t i = 0; i < s.rows(); ++i) {
    SCOPED_TRACE("day " + std::to_string(day[i]) + " hour " + std::to_string(s.column("hour")[i]));
    const double ptwf = s.column("power_to_fluid")[i];
    const double pfs = s.column("power_from_storage")[i];
    const double gross = s.column("gross_power")[i];
    // only a running receiver delivers
    EXPECT_EQ(ptwf > 0, rcv[i] == 3);
    // off: no flow, no power; starting: asks storage; rated: TPFSL; derated: less
    if (trb[i] == 0) EXPECT_TRUE(pfs == 0 && gross == 0);
    if (trb[i] == 1) started = true;
    if (trb[i] == 2) EXPECT_TRUE(started && pfs == 265.0 && gross > 0);
    if (trb[i] == 3) EXPECT_TRUE(pfs > 0 && pfs < 265.0 && gross > 0);
    rated = rated || trb[i] == 2;
  }
  EXPECT_TRUE(rated);
}

TEST(Simulate, StopsAreResultsNotExceptions) {
  Plant p;
  p.set("NX", 3.0);  // too few points for the field table's spline: the run stops on day 1
  const Result r = simulate(p, synthetic_year());
  EXPECT_EQ(r.status, Status::ComponentError);
  EXPECT_EQ(r.message, "!!! Run terminated by error !!!");
  ASSERT_FALSE(r.error_records.empty());
  EXPECT_NE(r.error_records.front().find("ERROR IN SPLINE FIT"), std::string::npos) << r.error_records.front();

  Plant q;
  q.set("NDAL", 366.0);  // a 365-day weather file
  const Result e = simulate(q, synthetic_year());
  EXPECT_EQ(e.status, Status::InputError);
  EXPECT_NE(e.message.find("ALBWEA77.dat: the weather file ends"), std::string::npos) << e.message;
}

// Energy records kept to the end of the run and formatted on several threads are the bytes
// written at every step: a whole run, and a run stopped on day 65 by a component error (the
// file holds the records of the steps before the stop, one per step of the series).
TEST(Simulate, EnergyRecordsKeptToTheEndAreTheRecordsWrittenAtOnce) {
  struct Case {
    const char* plant;
    Status status;
  };
  const Case cases[] = {
      {"WHOLE RUN\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN /\n"
       "&NMLSTRG / &DISPATCH / &PRNTOUT NDAL=120 / &PRSTIC /\n",
       Status::Completed},
      {"STOP ON DAY 65\n&NMLGEN / &NMLLOC / &NMLCOEF ELR = 0,5,15,25,35,45,50 / &NMLCOLF / &NMLRCVR /\n"
       "&NMLPIPE / &NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT NDAL=365 / &PRSTIC /\n",
       Status::ComponentError},
  };
  for (const Case& c : cases) {
    const Plant p = Plant::from_text(c.plant, "plant.dat");
    std::string egen[2];
    std::size_t steps = 0;
    for (int at_end = 0; at_end < 2; ++at_end) {
      std::ostringstream os;
      Options o;
      o.energy = &os;
      o.energy_at_end = at_end == 1;
      o.keep_steps = true;
      const Result r = simulate(p, synthetic_year(), o);
      EXPECT_EQ(r.status, c.status) << c.plant << r.message;
      egen[at_end] = os.str();
      steps = r.steps.rows();
    }
    EXPECT_EQ(egen[1], egen[0]) << c.plant;
    EXPECT_GT(steps, 6000u) << c.plant;
    EXPECT_EQ(test::lines_of(egen[1]).size(), steps + 1) << c.plant;
  }
}

// The step series written while the run goes on are the bytes of write_steps_csv on the
// kept series: a run of many slices of rows with a part-filled last one, a run shorter than
// one slice, and a run stopped on day 65 by a component error (the rows before the stop).
TEST(Simulate, StepsWrittenWhileRunningAreTheStepsOfTheKeptSeries) {
  const char* const head = "&NMLGEN / &NMLLOC / &NMLCOEF";
  const char* const tail = " / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT NDAL=";
  struct Case {
    std::string plant;
    Status status;
  };
  const Case cases[] = {
      {std::string("MANY SLICES\n") + head + tail + "120 / &PRSTIC /\n", Status::Completed},
      {std::string("THREE DAYS\n") + head + tail + "3 / &PRSTIC /\n", Status::Completed},
      {std::string("STOP ON DAY 65\n") + head + " ELR = 0,5,15,25,35,45,50" + tail + "365 / &PRSTIC /\n",
       Status::ComponentError},
  };
  for (const Case& c : cases) {
    std::ostringstream streamed;
    Options o;
    o.keep_steps = true;
    o.steps_csv = &streamed;
    const Result r = simulate(Plant::from_text(c.plant, "plant.dat"), synthetic_year(), o);
    EXPECT_EQ(r.status, c.status) << c.plant << r.message;
    std::ostringstream kept;
    write_steps_csv(r, kept);
    EXPECT_EQ(test::lines_of(streamed.str()).size(), r.steps.rows() + 1) << c.plant;
    EXPECT_TRUE(streamed.str() == kept.str()) << c.plant;
  }
}

TEST(Simulate, NoStepAllocatesWithoutLegacyFilesOrSeries) {
  const Weather& w = synthetic_year();
  auto allocations = [&](int days) {
    Plant p;
    p.set("NDAL", static_cast<double>(days));
    g_allocs = 0;
    g_count = true;
    const Result r = simulate(p, w);
    g_count = false;
    EXPECT_EQ(r.status, Status::Completed);
    return g_allocs;
  };
  // the tables shared on the year: the first run marks them, the second makes them
  allocations(2);
  allocations(2);
  EXPECT_EQ(allocations(5), allocations(50));
}

// A sun table made ahead from the weather's header serves a run only when its site, year,
// grid and days fit the run; the results are those of a run that makes its own.
TEST(Simulate, SunTableMadeAheadServesOnlyTheRunsItFits) {
  const std::string& text = synthetic_year().text();
  auto plant = [](int days, double lat) {
    Plant p;
    p.set("NDAL", static_cast<double>(days));
    p.set("ALAT", lat);
    return p;
  };
  Options o;
  o.keep_steps = true;
  struct Case {
    int ahead_days;
    double ahead_lat;
    int run_days;
    std::size_t tables_after;  // 1: the run used the table made ahead
  };
  const Case cases[] = {{30, 34.897, 30, 1}, {30, 20.0, 30, 2}, {10, 34.897, 30, 2}, {30, 34.897, 5, 1}};
  for (const Case& c : cases) {
    const Plant run = plant(c.run_days, 34.897);
    const Result want = simulate(run, Weather::from_text(text, "ALBWEA77.dat"), o);
    const Weather w = Weather::from_text(text, "ALBWEA77.dat");
    const auto t = sun_table_for(plant(c.ahead_days, c.ahead_lat), text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->days, c.ahead_days);
    offer_sun_table(w, t);
    const Result r = simulate(run, w, o);
    SCOPED_TRACE(std::to_string(c.ahead_days) + " days at " + std::to_string(c.ahead_lat));
    EXPECT_EQ(w.data().suns->tables.size(), c.tables_after);
    ASSERT_EQ(r.status, Status::Completed);
    EXPECT_EQ(r.steps.columns, want.steps.columns);
    EXPECT_EQ(r.annual.net_electricity, want.annual.net_electricity);
  }
  EXPECT_EQ(sun_table_for(Plant(), "no year here\n1 2 3 4 5 6\n"), nullptr);
}

// A sun table made ahead for one plant, with the field efficiency of every daylight step,
// gives a run the outputs of a run that makes its own: where the field is another plant's
// (the sun made ahead is shared, the run's field gets efficiencies of its own), where the sun rises farther north than the
// field's table reaches (the run warns as it does itself) and where the field's table cannot
// be fitted (the run stops as it does itself).
TEST(Simulate, SunAndFieldMadeAheadAreWhatTheRunWouldMake) {
  const std::string& text = synthetic_year().text();
  auto plant = [](double lat, const char* name = nullptr, double value = 0) {
    Plant p;
    p.set("NDAL", 200.0);
    p.set("ALAT", lat);
    if (name != nullptr) p.set(name, value);
    return p;
  };
  struct Case {
    const char* what;
    Plant ahead, run;
    Status status;
    bool warns;
    std::size_t tables;  // 2: the run's field added its efficiencies to the sun made ahead
  };
  const Case cases[] = {
      {"the same plant", plant(34.897), plant(34.897), Status::Completed, false, 1},
      {"another field", plant(34.897), plant(34.897, "RFLCTY", 0.8), Status::Completed, false, 2},
      {"the sun beyond the table", plant(60.0), plant(60.0), Status::Completed, true, 1},
      {"no field fit", plant(34.897, "NX", 3.0), plant(34.897, "NX", 3.0), Status::ComponentError, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&](const Weather& w) {
      std::ostringstream report, console;
      Options o;
      o.keep_steps = true;
      o.report = &report;
      o.console = &console;
      o.adapt_to_weather = false;  // as the fixed-name run: the plant says it all
      Result r = simulate(c.run, w, o);
      return std::make_tuple(std::move(r), report.str(), console.str());
    };
    const auto [want, want_report, want_console] = run(Weather::from_text(text, "ALBWEA77.dat"));
    const Weather w = Weather::from_own_text(std::string(text), "ALBWEA77.dat");
    offer_sun_table(w, sun_table_for(c.ahead, text));
    const auto [got, got_report, got_console] = run(w);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(want.status, c.status);
    EXPECT_EQ(got.steps.columns, want.steps.columns);
    EXPECT_EQ(got_report, want_report);
    EXPECT_EQ(got_console, want_console);
    EXPECT_EQ(got_console.find("AZUMITH VALUE OUT OF RANGE") != std::string::npos, c.warns);
    const auto& tables = w.data().suns->tables;
    ASSERT_EQ(tables.size(), c.tables);
    EXPECT_EQ(tables.back()->EL, tables.front()->EL);  // one sun
  }
}

// A run that shows no step leaves the positions of the night out of the sun table it makes;
// a run on the same year that keeps its steps or prints the weather of every step gets the
// positions of a run that makes its own.
TEST(Simulate, NightSunIsThereForTheRunsThatShowIt) {
  const std::string& text = synthetic_year().text();
  struct Case {
    const char* what;
    bool keep_steps;
    double mflag;
  };
  const Case cases[] = {{"steps kept", true, 0.0}, {"every step printed", false, 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plant p;
    p.set("NDAL", 3.0);
    p.set("MFLAG", c.mflag);
    auto run = [&](const Weather& w) {
      std::ostringstream report;
      Options o;
      o.keep_steps = c.keep_steps;
      o.report = &report;
      Result r = simulate(p, w, o);
      EXPECT_EQ(r.status, Status::Completed);
      return std::make_pair(std::move(r), report.str());
    };
    const auto [want, want_report] = run(Weather::from_text(text, "ALBWEA77.dat"));
    const Weather w = Weather::from_text(text, "ALBWEA77.dat");
    Plant quiet;
    quiet.set("NDAL", 3.0);
    ASSERT_EQ(simulate(quiet, w).status, Status::Completed);
    const auto& tables = w.data().suns->tables;
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_FALSE(tables.front()->night);
    const auto [got, got_report] = run(w);
    EXPECT_EQ(got.steps.columns, want.steps.columns);
    EXPECT_EQ(got_report, want_report);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_TRUE(tables.back()->night);
  }
}

}  // namespace
}  // namespace albedra
