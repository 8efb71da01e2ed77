// The albedra command line: albedra run with its outputs and errors, albedra explain and
// its reference document, and the first run that takes the site and the length of the
// year from the weather file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "support/test_support.h"
#include "weather/weather_tool.h"

namespace albedra {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;
using test::scratch_dir;
using test::write_file;

// A 20-day plant file at the default site and a synthetic weather year for it.
void write_inputs(const fs::path& dir, const std::string& extra_prnt = "NDAL = 20") {
  write_file(dir / "plant.dat",
             "CLI TEST PLANT\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE /\n"
             "&NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT " + extra_prnt + " / &PRSTIC /\n");
  write_file(dir / "weather.dat",
             weather::legacy_text(weather::synth_series(34.897, 117.022, 8, 1977), 1977, "CLI TEST YEAR", 0.25));
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(RunCommand, WritesTheOutputsAsked) {
  const fs::path dir = scratch_dir("cli_run_outputs");
  write_inputs(dir);
  const auto r = run_program(dir, {"run", "--plant", "plant.dat", "--weather", "weather.dat",
                                   "--out", "out/a", "--csv", "--json"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::vector<std::string> every_output{"ALBOUT.PRT", "DISPAT.TRC", "EGEN.DAT", "daily.csv",
                                              "monthly.csv", "steps.csv", "summary.json"};
  EXPECT_EQ(entries(dir / "out/a"), every_output);
  const std::string steps = read_file(dir / "out/a/steps.csv");
  EXPECT_EQ(steps.substr(0, 37), "day,hour [h],dni [W/m2],sun_elevation");
  EXPECT_EQ(test::lines_of(steps).size(), 1u + 20u * 96u);
  EXPECT_EQ(test::lines_of(read_file(dir / "out/a/daily.csv")).size(), 21u);
  const auto monthly = test::lines_of(read_file(dir / "out/a/monthly.csv"));
  ASSERT_EQ(monthly.size(), 14u);
  EXPECT_EQ(monthly[1].substr(0, 5), "1,20,");
  EXPECT_EQ(monthly[13].substr(0, 8), "year,20,");
  const auto j = nlohmann::json::parse(read_file(dir / "out/a/summary.json"));
  EXPECT_EQ(j["format_version"], SUMMARY_FORMAT);
  EXPECT_EQ(j["status"], "completed");
  EXPECT_EQ(j["plant"]["values"]["PRNTOUT"]["NDAL"], 20);
  EXPECT_EQ(j["weather"]["length_source"], "plant file");
  EXPECT_GT(j["annual"]["net_electricity"]["value"].get<double>(), 0.0);
  EXPECT_EQ(j["annual"]["net_electricity"]["unit"], "MWh(e)");
  EXPECT_EQ(j["loss_cascade"].size(), 10u);
  // the report of `run` is that of the fixed-name run on the same files
  fs::copy_file(dir / "plant.dat", dir / "ALBNML.DAT");
  fs::copy_file(dir / "weather.dat", dir / "ALBWEA77.dat");
  ASSERT_EQ(run_program(dir, {}).status, 0);
  const std::string fixed = read_file(dir / "ALBOUT.PRT");
  std::string mine = read_file(dir / "out/a/ALBOUT.PRT");
  // the only difference: the weather file's name in the report's head
  const std::size_t at = mine.find("weather.dat");
  ASSERT_NE(at, std::string::npos);
  mine.replace(at, 11, "ALBWEA77.dat");
  EXPECT_EQ(mine, fixed);
  EXPECT_EQ(read_file(dir / "out/a/EGEN.DAT"), read_file(dir / "EGEN.DAT"));

  // run again into the same directory: every file is the new run's, no temporary file is left
  write_file(dir / "plant10.dat", "CLI TEST PLANT, 10 DAYS\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / "
             "&NMLRCVR / &NMLPIPE /\n&NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT NDAL = 10 / &PRSTIC /\n");
  const auto again = run_program(dir, {"run", "--plant", "plant10.dat", "--weather", "weather.dat",
                                       "--out", "out/a", "--csv", "--json"});
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(entries(dir / "out/a"), every_output);
  EXPECT_EQ(test::lines_of(read_file(dir / "out/a/steps.csv")).size(), 1u + 10u * 96u);
  EXPECT_EQ(test::lines_of(read_file(dir / "out/a/daily.csv")).size(), 11u);
  EXPECT_NE(read_file(dir / "out/a/ALBOUT.PRT").find("CLI TEST PLANT, 10 DAYS"), std::string::npos);

  // --no-legacy: only the files asked for
  const auto n = run_program(dir, {"run", "--plant", "plant.dat", "--weather", "weather.dat",
                                   "--out", "out/b", "--json", "--no-legacy"});
  ASSERT_EQ(n.status, 0) << n.errors;
  EXPECT_EQ(entries(dir / "out/b"), (std::vector<std::string>{"summary.json"}));
}

TEST(RunCommand, ErrorsAreOneLineAndWriteNothing) {
  const fs::path dir = scratch_dir("cli_run_errors");
  write_inputs(dir);
  write_file(dir / "afile", "x");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the start of the one line on stderr
  };
  const Case cases[] = {
      {{"run", "--plant", "none.dat", "--weather", "weather.dat", "--out", "o"},
       "albedra: none.dat: cannot open the plant input file (no such file)"},
      {{"run", "--plant", "plant.dat", "--weather", "none.csv", "--out", "o"},
       "albedra: none.csv: cannot open the weather file (no such file)"},
      {{"run", "--plant", "plant.dat", "--weather", "weather.dat", "--bogus"},
       "albedra: The following argument was not expected: --bogus"},
      {{"run", "--plant", "plant.dat", "--weather", "weather.dat", "--out", "afile/sub"},
       "albedra: --out: cannot create the directory afile/sub"},
      {{"run", "--plant", "plant.dat", "--weather", "plant.dat", "--out", "o"},
       "albedra: plant.dat line 1: columns 1-4 \"CLI \" hold no year"},
      {{"run", "--plant", "weather.dat", "--weather", "weather.dat", "--out", "o"},
       "albedra: weather.dat line"},
      {{"explain", "EMAXX"}, "albedra: no plant variable is named EMAXX"},
      {{"frobnicate"}, "albedra: frobnicate is neither a command nor a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : ""));
    const auto r = run_program(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors.rfind(c.message, 0), 0u) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "o"));
  }
  // an impossible NDAL for the weather: nothing is left behind in the output directory
  write_inputs(dir, "NDAL = 366");
  const auto r = run_program(dir, {"run", "--plant", "plant.dat", "--weather", "weather.dat", "--out", "o2", "--csv"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("set NDAL = 365 for a 365-day year"), std::string::npos) << r.errors;
  EXPECT_TRUE(entries(dir / "o2").empty());
}

TEST(RunCommand, SetGivesTheRunOfAPlantFileWithTheSameValues) {
  const fs::path dir = scratch_dir("cli_run_set");
  write_inputs(dir);
  // every name form, a value list with a repeat count and a comma in a subscript
  write_file(dir / "given.dat",
             "ALBEDRA DEFAULT PLANT\n&NMLGEN / &NMLLOC / &NMLCOEF FR(2,3) = 0.45 / &NMLCOLF / &NMLRCVR /\n"
             "&NMLPIPE / &NMLTRBN / &NMLSTRG EMAX = 500 / &DISPATCH IDISP = 1 / &PRNTOUT NDAL = 6 /\n"
             "&PRSTIC PA(26) = 2*0.5, PA(28) = 0.3 /\n");
  const auto file = run_program(dir, {"run", "--plant", "given.dat", "--weather", "weather.dat", "--json",
                                      "--out", "file"});
  ASSERT_EQ(file.status, 0) << file.errors;
  const auto set = run_program(dir, {"run", "--weather", "weather.dat", "--json", "--out", "set",
                                     "--set", "EMAX=500", "--set", "NMLPIPE.IDISP=1", "--set", "DISPATCH.IDISP=1",
                                     "--set", "FR(2,3)=0.45", "--set", "PA(26) = 2*0.5", "--set", "PA(28)=0.3",
                                     "--set", "NDAL=6"});
  // IDISP is no variable of NMLPIPE: the group named must be the variable's
  EXPECT_EQ(set.status, 2);
  EXPECT_NE(set.errors.find("--set NMLPIPE.IDISP=1"), std::string::npos) << set.errors;
  const auto ok = run_program(dir, {"run", "--weather", "weather.dat", "--json", "--out", "set",
                                    "--set", "EMAX=500", "--set", "DISPATCH.IDISP=1", "--set", "FR(2,3)=0.45",
                                    "--set", "PA(26) = 2*0.5", "--set", "PA(28)=0.3", "--set", "NDAL=6"});
  ASSERT_EQ(ok.status, 0) << ok.errors;
  EXPECT_EQ(ok.errors.find("built-in default plant"), std::string::npos) << ok.errors;
  for (const char* f : {"ALBOUT.PRT", "EGEN.DAT", "DISPAT.TRC"}) {
    EXPECT_EQ(read_file(dir / "set" / f), read_file(dir / "file" / f)) << f;
  }
  auto a = nlohmann::json::parse(read_file(dir / "file/summary.json"));
  auto b = nlohmann::json::parse(read_file(dir / "set/summary.json"));
  EXPECT_EQ(b["plant"]["values"], a["plant"]["values"]);
  EXPECT_EQ(b["plant"]["values"]["PRSTIC"]["PA"][26], 0.5);
  EXPECT_EQ(b["annual"], a["annual"]);

  // on top of a plant file, the later value wins; a bad one is an input error writing nothing
  const auto over = run_program(dir, {"run", "--plant", "given.dat", "--weather", "weather.dat", "--json",
                                      "--out", "over", "--set", "NDAL=2", "--set", "NDAL=3"});
  ASSERT_EQ(over.status, 0) << over.errors;
  EXPECT_EQ(nlohmann::json::parse(read_file(dir / "over/summary.json"))["counters"]["days"], 3);
  for (const std::string bad : {"EMAX", "=5", "EMAX=", "EMAX=-1", "NOSUCH=1", "PA(31)=1", "NDAL=2.5"}) {
    const auto r = run_program(dir, {"run", "--weather", "weather.dat", "--out", "bad", "--set", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.errors.rfind("albedra: --set " + bad + ": ", 0), 0u) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "bad"));
  }
}

// A number of the analysis outputs is the shortest text of a 32-bit value: reading it as a
// float and writing that float's shortest text gives the same characters.
bool is_shortest_float_text(const std::string& t) {
  char* end = nullptr;
  const float f = std::strtof(t.c_str(), &end);
  return end == t.c_str() + t.size() && shortest(f) == t;
}

// Every number of a JSON text, as written (keys and strings skipped).
std::vector<std::string> json_numbers(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) i += text[i] == '\\';
    } else if (text[i] == '-' || std::isdigit(static_cast<unsigned char>(text[i]))) {
      const std::size_t e = text.find_first_of(",\n ]}", i);
      out.push_back(text.substr(i, e - i));
      i = e - 1;
    }
  }
  return out;
}

TEST(RunCommand, TheSummaryLineIsWholeAndEveryNumberIsItsShortest32BitText) {
  const fs::path dir = scratch_dir("cli_run_texts");
  write_inputs(dir);
  // a title of the whole 80 characters a plant file's first line holds
  const std::string title = "DAGGETT 10 MW(E) PILOT PLANT, TWO-TANK NITRATE SALT STORAGE, GO/NO-GO DISPATCH X";
  ASSERT_EQ(title.size(), 80u);
  std::string plant = read_file(dir / "plant.dat");
  plant.replace(0, plant.find('\n'), title);
  write_file(dir / "plant.dat", plant);
  const auto r = run_program(dir, {"run", "--plant", "plant.dat", "--weather", "weather.dat", "--csv",
                                   "--json", "--no-legacy"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const auto lines = test::lines_of(r.console);
  ASSERT_EQ(lines.size(), 1u) << r.console;
  EXPECT_EQ(r.console.back(), '\n');
  EXPECT_EQ(lines[0].rfind(title + ": 20 days, net electricity ", 0), 0u) << lines[0];
  const std::size_t cf = lines[0].find(" MWh(e), capacity factor ");
  ASSERT_NE(cf, std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].size() - cf, std::string(" MWh(e), capacity factor 0.123").size()) << lines[0];

  // monthly.csv, the year row included
  for (const std::string& row : test::lines_of(read_file(dir / "monthly.csv"))) {
    if (row.rfind("month", 0) == 0) continue;
    std::size_t p = row.find(',') + 1;  // the month, or "year"
    while (p < row.size() + 1) {
      const std::size_t e = std::min(row.find(',', p), row.size());
      EXPECT_TRUE(is_shortest_float_text(row.substr(p, e - p))) << row.substr(p, e - p) << " in " << row;
      p = e + 1;
    }
  }
  // summary.json: every number, the plant echo among them
  const std::string json = read_file(dir / "summary.json");
  const auto numbers = json_numbers(json);
  EXPECT_GT(numbers.size(), 600u);
  for (std::string n : numbers) {
    if (n.ends_with(".0")) n.resize(n.size() - 2);  // how JSON writes a whole number held as a real
    EXPECT_TRUE(is_shortest_float_text(n)) << n;
  }
  EXPECT_NE(json.find("\"ALAT\": 34.897,"), std::string::npos);
  EXPECT_NE(json.find("\"ALAT_deg\": 34.897,"), std::string::npos);

  // results.csv of a sweep: its headline results
  const auto sw = run_program(dir, {"sweep", "--grid", "EMAX=300,900", "--plant", "plant.dat", "--weather",
                                    "weather.dat", "--out", "sweep", "-q"});
  ASSERT_EQ(sw.status, 0) << sw.errors;
  const std::string table = read_file(dir / "sweep/results.csv");
  std::size_t pos = 0;
  std::vector<std::string> head, row;
  ASSERT_TRUE(csv_record(table, pos, head));
  const std::size_t first = static_cast<std::size_t>(std::find(head.begin(), head.end(), "message") - head.begin()) + 1;
  ASSERT_LT(first, head.size());
  int rows = 0;
  while (csv_record(table, pos, row)) {
    ++rows;
    ASSERT_EQ(row.size(), head.size());
    for (std::size_t c = first; c < row.size(); ++c) {
      if (head[c].rfind("warnings", 0) == 0) continue;
      // no prices given: no revenue and no net value
      if ((head[c].rfind("revenue", 0) == 0 || head[c].rfind("net_value", 0) == 0) && row[c].empty()) continue;
      EXPECT_TRUE(is_shortest_float_text(row[c])) << head[c] << " = " << row[c];
    }
  }
  EXPECT_EQ(rows, 2);
}

// A warning of every step on the standard error of run and sweep: three lines of it, then one
// of how many more and the last day; the printed report keeps every line.
TEST(RunCommand, AWarningOfEveryStepIsPrintedThreeTimesThenCounted) {
  const fs::path dir = scratch_dir("cli_run_repeated_warning");
  write_inputs(dir);
  std::string plant = read_file(dir / "plant.dat");
  plant.replace(plant.find("&NMLSTRG /"), 10, "&NMLSTRG PFSMAX=10 /");
  write_file(dir / "plant.dat", plant);
  const auto r = run_program(dir, {"run", "--plant", "plant.dat", "--weather", "weather.dat", "--json"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string text = "ISURP = 3 *** WARNING *** AFTER CALLING HANDLER THREE TIMES UNSATISFIED CONDITION EXISTS";
  const auto count = [](const std::string& in, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = in.find(what); p != std::string::npos; p = in.find(what, p + 1)) ++n;
    return n;
  };
  const std::size_t in_report = count(read_file(dir / "ALBOUT.PRT"), " AFTER CALLING HANDLER THREE TIMES\n");
  ASSERT_GT(in_report, 3u);
  EXPECT_EQ(count(r.errors, "albedra: warning: " + text + " ON DAY "), 3u) << r.errors;
  EXPECT_NE(r.errors.find("albedra: warning: " + std::to_string(in_report - 3) + " more: " + text +
                          " (the last on day 20)\n"), std::string::npos) << r.errors;
  EXPECT_LT(test::lines_of(r.errors).size(), 8u) << r.errors;
  EXPECT_NE(r.errors.find("albedra: warning: PFSMAX = 10 MW(t) is below"), std::string::npos) << r.errors;
  const auto j = nlohmann::json::parse(read_file(dir / "summary.json"));
  EXPECT_EQ(j["warning_counts"][1]["count"], in_report);

  // two variants of it: three lines in all, and the rest counted at the end
  const auto s = run_program(dir, {"sweep", "--grid", "PFSMAX=10,10", "--plant", "plant.dat", "--weather",
                                   "weather.dat", "--out", "sweep", "-q", "-j", "2"});
  ASSERT_EQ(s.status, 0) << s.errors;
  EXPECT_EQ(count(s.errors, "warning: " + text + " ON DAY "), 3u) << s.errors;
  EXPECT_NE(s.errors.find("albedra: warning: " + std::to_string(2 * in_report - 3) + " more: " + text +
                          " (the last in variant "), std::string::npos) << s.errors;
  EXPECT_EQ(count(s.errors, "warning: PFSMAX = 10 MW(t) is below"), 2u) << s.errors;

  // the fixed-name run: its console and report as ever, the plant's warning on stderr alone
  fs::copy_file(dir / "plant.dat", dir / "ALBNML.DAT");
  fs::copy_file(dir / "weather.dat", dir / "ALBWEA77.dat");
  const auto f = run_program(dir, {});
  ASSERT_EQ(f.status, 0) << f.errors;
  const auto said = test::lines_of(f.errors);
  ASSERT_EQ(said.size(), 2u) << f.errors;
  EXPECT_EQ(said[0].rfind("albedra: warning: PFSMAX = 10 MW(t) is below the turbine's smallest load", 0), 0u);
  EXPECT_EQ(said[1], "albedra: the run covers days 1 to 20 of the 365 days of the weather file ALBWEA77.dat "
                     "(NDAL = 20): the last 345 days are not used");
  EXPECT_EQ(f.console.find("PFSMAX = 10"), std::string::npos);
  EXPECT_EQ(count(read_file(dir / "ALBOUT.PRT"), " AFTER CALLING HANDLER THREE TIMES\n"), in_report);
}

TEST(RunCommand, ListsItsSeries) {
  const fs::path dir = scratch_dir("cli_list_series");
  const auto r = run_program(dir, {"run", "--list-series"});
  ASSERT_EQ(r.status, 0);
  for (const SeriesInfo& s : step_series()) {
    EXPECT_NE(r.console.find("  " + std::string(s.name)), std::string::npos) << s.name;
  }
  EXPECT_NE(r.console.find("net_power [MW(e)]"), std::string::npos);
  // the README documents every step series with its unit
  const std::string readme = read_file(fs::path(ALBEDRA_SOURCE_DIR) / "README.md");
  for (const SeriesInfo& s : step_series()) {
    EXPECT_NE(readme.find("| `" + std::string(s.name) + "` | " + std::string(s.unit) + " | "), std::string::npos)
        << s.name << " is not in the README's table of step series";
  }
}

TEST(Explain, TheReferenceDocumentIsTheTableTheReaderUses) {
  const fs::path dir = scratch_dir("cli_explain");
  const auto md = run_program(dir, {"explain", "--markdown"});
  ASSERT_EQ(md.status, 0);
  EXPECT_EQ(read_file(fs::path(ALBEDRA_SOURCE_DIR) / "docs/plant-file.md"), md.console)
      << "docs/plant-file.md is out of step: regenerate it with `albedra explain --markdown`";
  const auto one = run_program(dir, {"explain", "nmlstrg.emax"});
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(one.console,
            "NMLSTRG.EMAX  real  [MWh(t)]\n  storage capacity (upper limit of the stored energy)\n"
            "  default: 330\n  accepted: at least 0\n");
}

// The first run: `albedra run --weather FILE` in an empty folder.
TEST(FirstRun, TheWeatherFileGivesTheSiteAndTheLengthOfTheYear) {
  const fs::path shared = test::shared_dir();
  if (shared.empty()) GTEST_SKIP() << "no shared weather folder";
  struct Case {
    const char* file;
    double lat, lon, zone;  // the plant file's conventions: west positive, hours to UTC
  };
  const Case cases[] = {
      {"723650TYA.CSV", 35.04, 106.62, 7},
      {"daggett_ca_34.865371_-116.783023_psmv3_60_tmy.csv", 34.85, 116.78, 8},
      {"USA_NM_Albuquerque.Intl.AP.723650_TMY3.epw", 35.04, 106.62, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path dir = scratch_dir(std::string("first_run_") + c.file);
    const auto r = run_program(dir, {"run", "--weather", (shared / "weather" / c.file).string(), "--json",
                                     "--no-legacy"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("no --plant and no ALBNML.DAT here: running the built-in default plant"),
              std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("the run covers the 365 days of the weather file"), std::string::npos);
    const auto j = nlohmann::json::parse(read_file(dir / "summary.json"));
    EXPECT_EQ(j["weather"]["days"], 365);
    EXPECT_EQ(j["weather"]["length_source"], "weather file");
    EXPECT_EQ(j["weather"]["site_source"], "weather file");
    EXPECT_NEAR(j["plant"]["values"]["NMLLOC"]["ALAT"].get<double>(), c.lat, 1e-4);
    EXPECT_NEAR(j["plant"]["values"]["NMLLOC"]["ALONG"].get<double>(), c.lon, 1e-4);
    EXPECT_EQ(j["plant"]["values"]["NMLLOC"]["ZONE"].get<double>(), c.zone);
    EXPECT_EQ(j["plant"]["values"]["PRNTOUT"]["NDAL"], 365);
  }
}

// The quick start on a fresh clone: the README's command names a weather year shipped with the
// sources (the public TMY3 year of Daggett, byte for byte), and runs on it.
TEST(FirstRun, TheQuickStartRunsOnTheYearShippedWithTheSources) {
  const fs::path src(ALBEDRA_SOURCE_DIR);
  const std::string readme = read_file(src / "README.md");
  const std::size_t qs = readme.find("## Quick start");
  ASSERT_NE(qs, std::string::npos);
  EXPECT_NE(readme.find("build/albedra run --weather examples/weather/723815TYA.CSV", qs), std::string::npos);
  EXPECT_EQ(readme.find(" ../shared/weather/"), std::string::npos) << "a command on a file a clone does not have";
  const fs::path year = src / "examples/weather/723815TYA.CSV";
  ASSERT_TRUE(fs::is_regular_file(year));
  if (const fs::path shared = test::shared_dir(); !shared.empty()) {
    EXPECT_EQ(read_file(year), read_file(shared / "weather/723815TYA.CSV"));
  }
  const fs::path dir = scratch_dir("first_run_shipped_year");
  const auto r = run_program(dir, {"run", "--weather", year.string(), "--json", "--no-legacy", "--out", "daggett"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("the run covers the 365 days of the weather file"), std::string::npos) << r.errors;
  const auto j = nlohmann::json::parse(read_file(dir / "daggett/summary.json"));
  EXPECT_EQ(j["weather"]["format"], "TMY3");
  EXPECT_EQ(j["plant"]["values"]["NMLLOC"]["ALAT"], 34.85);
  EXPECT_EQ(j["plant"]["values"]["NMLLOC"]["ALONG"], 116.8);
  EXPECT_EQ(j["plant"]["values"]["NMLLOC"]["ZONE"], 8.0);
  EXPECT_EQ(j["warnings"].size(), 0u) << j["warnings"];
}

TEST(FirstRun, TheSameSiteWrittenIntoAPlantFileGivesTheSameYear) {
  const fs::path shared = test::shared_dir();
  if (shared.empty()) GTEST_SKIP() << "no shared weather folder";
  const std::string tmy = (shared / "weather" / "723650TYA.CSV").string();
  const fs::path dir = scratch_dir("first_run_same_site");
  ASSERT_EQ(run_program(dir, {"run", "--weather", tmy, "--json", "--no-legacy", "--out", "auto"}).status, 0);
  // the site the importer prints for the plant file, written in by hand
  write_file(dir / "ALBNML.DAT",
             "ALBUQUERQUE BY HAND\n&NMLGEN / &NMLLOC ALAT=35.04, ALONG=106.62, ZONE=7 / &NMLCOEF /\n"
             "&NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT NDAL=365 /\n"
             "&PRSTIC /\n");
  const auto r = run_program(dir, {"run", "--weather", tmy, "--json", "--no-legacy", "--out", "hand"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors.find("warning"), std::string::npos) << r.errors;
  const auto a = nlohmann::json::parse(read_file(dir / "auto/summary.json"));
  const auto h = nlohmann::json::parse(read_file(dir / "hand/summary.json"));
  EXPECT_EQ(a["annual"], h["annual"]);
  EXPECT_EQ(h["weather"]["site_source"], "plant file");
  EXPECT_EQ(h["weather"]["length_source"], "plant file");

  // another site in the plant file: a warning naming both, and the plant's site is used
  write_file(dir / "ALBNML.DAT",
             "DAGGETT SITE, ALBUQUERQUE WEATHER\n&NMLGEN / &NMLLOC ALAT=34.897, ALONG=117.022, ZONE=8 /\n"
             "&NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT /\n"
             "&PRSTIC /\n");
  const auto w = run_program(dir, {"run", "--weather", tmy, "--json", "--no-legacy", "--out", "other"});
  ASSERT_EQ(w.status, 0) << w.errors;
  EXPECT_NE(w.errors.find("albedra: warning: the plant's site (ALAT = 34.897, ALONG = 117.022, ZONE = 8) "
                          "differs from the site of the weather file"),
            std::string::npos) << w.errors;
  EXPECT_NE(w.errors.find("ALAT = 35.04, ALONG = 106.62, ZONE = 7); the plant's site is used"),
            std::string::npos) << w.errors;
  const auto o = nlohmann::json::parse(read_file(dir / "other/summary.json"));
  EXPECT_EQ(o["plant"]["values"]["NMLLOC"]["ZONE"].get<double>(), 8.0);
  EXPECT_EQ(o["warnings"].size(), 1u);
}

}  // namespace
}  // namespace albedra
