// albedra sweep as a program: the same table on any thread count, shard split or resume;
// shards merged again, by hand and by the GNU parallel recipe of examples/.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

namespace fs = std::filesystem;

const char* const PLAN =
    "name,EMAX,\"FR(2,3)\",DISPATCH.IDISP\n"
    "small,400,0.5,0\n"
    "\"wide, valued\",1600,0.6,1\n"
    "refused,-5,0.5,0\n"
    "epgs_table,800,0.55,0\n"
    "big,2400,0.5,1\n"
    "mid,1200,0.45,0\n"
    "tiny,100,0.5,1\n";

fs::path setup(const std::string& name, bool bad_epgs = true, int days = 8) {
  const fs::path dir = scratch_dir(name);
  write_file(dir / "weather.dat", clear_weather(days));
  std::string plan = PLAN;
  if (!bad_epgs) plan.replace(plan.find("epgs_table,800"), 14, "epgs_table,801");
  write_file(dir / "plan.csv", plan);
  return dir;
}

std::vector<std::string> sweep_args(const std::string& out, std::vector<std::string> more = {}) {
  std::vector<std::string> a = {"sweep", "plan.csv", "--weather", "weather.dat", "--out", out, "-q"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

TEST(SweepCli, TheTableDoesNotDependOnThreadsOrShards) {
  const fs::path dir = setup("sweep_threads_shards");
  const RunResult one = run_program(dir, sweep_args("j1", {"-j", "1"}));
  EXPECT_EQ(one.status, 1) << one.errors;  // the refused variant fails, the others complete
  EXPECT_NE(one.errors.find("1 of 7 variants failed"), std::string::npos) << one.errors;
  EXPECT_EQ(run_program(dir, sweep_args("j8", {"-j", "8"})).status, 1);
  const std::string table = read_file(dir / "j1" / "results.csv");
  EXPECT_EQ(read_file(dir / "j8" / "results.csv"), table);
  EXPECT_FALSE(fs::exists(dir / "j1" / "journal.csv"));

  const std::vector<std::string> lines = lines_of(table);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("index,name,EMAX,\"FR(2,3)\",DISPATCH.IDISP,weather,status,message,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("1,\"wide, valued\",1600,0.6,1,weather.dat,completed,,", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("2,refused,-5,0.5,0,weather.dat,input error,", 0), 0u) << lines[3];

  for (int i = 0; i < 3; ++i) {
    const std::string s = std::to_string(i);
    EXPECT_EQ(run_program(dir, sweep_args("shard" + s, {"--shard", s + "/3", "-j", "2"})).status,
              i == 2 ? 1 : 0);  // variant 2 is in shard 2
  }
  const RunResult m = run_program(dir, {"sweep", "merge", "shard2", "shard0", "shard1", "--out", "merged"});
  EXPECT_EQ(m.status, 0) << m.errors;
  EXPECT_EQ(read_file(dir / "merged" / "results.csv"), table);

  // a missing or repeated variant is refused, and nothing is written
  const RunResult missing = run_program(dir, {"sweep", "merge", "shard0", "shard2", "--out", "m2"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errors, "albedra: sweep merge: 2 of 7 variants missing (1, 4)\n");
  const RunResult twice = run_program(dir, {"sweep", "merge", "shard0", "shard1", "shard2", "shard1", "--out", "m2"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.errors.find("shard1: variant 1 is in two shards"), std::string::npos) << twice.errors;
  EXPECT_FALSE(fs::exists(dir / "m2" / "results.csv"));
  // shards of another plan are refused
  EXPECT_EQ(run_program(dir, {"sweep", "--grid", "EMAX=1:3:1", "--weather", "weather.dat", "--out", "other",
                              "--shard", "1/3", "-q"}).status, 0);
  EXPECT_EQ(run_program(dir, {"sweep", "merge", "shard0", "other", "shard2", "--out", "m2"}).status, 2);
}

TEST(SweepCli, UsageErrorsComeBeforeAnyOutput) {
  const fs::path dir = setup("sweep_usage");
  struct Case {
    std::vector<std::string> args;
    const char* expect;
  };
  const Case cases[] = {
      {{"sweep", "--weather", "weather.dat", "--out", "o"}, "sweep needs a PLAN file or --grid"},
      {{"sweep", "plan.csv", "--grid", "EMAX=1,2", "--weather", "weather.dat", "--out", "o"}, "not both"},
      {{"sweep", "plan.csv", "--weather", "weather.dat", "--out", "o", "--shard", "3/3"}, "--shard 3/3"},
      {{"sweep", "plan.csv", "--weather", "weather.dat", "--out", "o", "--shard", "x"}, "--shard x"},
      {{"sweep", "plan.csv", "--weather", "weather.dat", "--out", "o", "--keep", "pdf"}, "--keep: 'pdf'"},
      {{"sweep", "--grid", "NOPE=1,2", "--weather", "weather.dat", "--out", "o"}, "'NOPE' is no plant variable"},
      {{"sweep", "plan.csv", "--out", "o"}, "no --weather"},
      {{"sweep", "plan.csv", "--weather", "missing.dat", "--out", "o"}, "missing.dat"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.expect;
    EXPECT_EQ(r.errors.rfind("albedra: ", 0), 0u) << r.errors;
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_NE(r.errors.find(c.expect), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "o")) << c.expect;
  }
}

TEST(SweepCli, KeepWritesEachVariantsOwnOutputs) {
  const fs::path dir = setup("sweep_keep", false);
  const RunResult r = run_program(dir, sweep_args("k", {"--keep", "csv,json,legacy", "-j", "3"}));
  EXPECT_EQ(r.status, 1) << r.errors;
  const fs::path v1 = dir / "k" / "variants" / "000001-wide__valued";
  for (const char* f : {"steps.csv", "daily.csv", "monthly.csv", "summary.json", "ALBOUT.PRT", "EGEN.DAT", "DISPAT.TRC"}) {
    EXPECT_TRUE(fs::is_regular_file(v1 / f)) << f;
  }
  EXPECT_FALSE(fs::exists(dir / "k" / "variants" / "000002-refused" / "summary.json"));
  // the kept report is that of a plain run of the same plant
  write_file(dir / "v1.dat", "WIDE\n&NMLGEN / &NMLLOC / &NMLCOEF FR(2,3)=0.6 / &NMLCOLF / &NMLRCVR / &NMLPIPE / "
             "&NMLTRBN / &NMLSTRG EMAX=1600 / &DISPATCH IDISP=1 / &PRNTOUT / &PRSTIC /\n");
  EXPECT_EQ(run_program(dir, {"run", "--plant", "v1.dat", "--weather", "weather.dat", "--out", "single", "--json"}).status, 0);
  const std::string a = read_file(v1 / "EGEN.DAT"), b = read_file(dir / "single" / "EGEN.DAT");
  // the energy records carry the title in their first line only
  EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
}

// --keep html: each variant's report.html is the page of a plain run of its plant; a build
// without the report refuses the option before anything is written.
TEST(SweepCli, KeepHtmlWritesEachVariantsReport) {
  const fs::path dir = setup("sweep_keep_html", false);
  const char* const NML = "&NMLGEN / &NMLLOC / &NMLCOEF%s / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN / "
                          "&NMLSTRG%s / &DISPATCH%s / &PRNTOUT / &PRSTIC /\n";
  auto plant = [&](const char* coef, const char* strg, const char* disp) {
    char buf[400];
    std::snprintf(buf, sizeof buf, NML, coef, strg, disp);
    return std::string("WIDE\n") + buf;
  };
  write_file(dir / "base.dat", plant("", "", ""));
  const RunResult r = run_program(dir, sweep_args("k", {"--plant", "base.dat", "--keep", "html", "-j", "3"}));
  if (!html_report_available()) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors.rfind("albedra: --keep html: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("built without the HTML report"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "k"));
    GTEST_SKIP() << "built without the HTML report";
  }
  EXPECT_EQ(r.status, 1) << r.errors;  // the refused variant
  const fs::path variants = dir / "k" / "variants";
  EXPECT_FALSE(fs::exists(variants / "000002-refused"));
  for (const char* v : {"000000-small", "000003-epgs_table", "000006-tiny"}) {
    EXPECT_TRUE(fs::is_regular_file(variants / v / "report.html")) << v;
    EXPECT_FALSE(fs::exists(variants / v / "steps.csv")) << v;  // only what was asked for
  }
  write_file(dir / "v1.dat", plant(" FR(2,3)=0.6", " EMAX=1600", " IDISP=1"));
  ASSERT_EQ(run_program(dir, {"run", "--plant", "v1.dat", "--weather", "weather.dat", "--out", "single",
                              "--html", "--no-legacy"}).status, 0);
  const std::string page = read_file(variants / "000001-wide__valued" / "report.html");
  EXPECT_EQ(page, read_file(dir / "single" / "report.html"));
  EXPECT_NE(page, read_file(variants / "000000-small" / "report.html"));
}

// Ctrl-C stops cleanly with the rows done; --resume completes the same table.
TEST(SweepCli, InterruptedSweepResumesToTheSameTable) {
  const fs::path dir = setup("sweep_resume", true, 365);  // a year a variant: time to interrupt
  const std::vector<std::string> grid = {"sweep", "--grid", "EMAX=100:3000:100", "--grid", "DISPATCH.IDISP=0,1",
                                         "--weather", "weather.dat", "-q", "-j", "2"};
  auto with_out = [&](const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> a = grid;
    a.push_back("--out");
    a.push_back(out);
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  EXPECT_EQ(run_program(dir, with_out("whole")).status, 0);

  const std::string bin = albedra_bin().string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<std::string> args = with_out("part");
    std::vector<char*> argv = {const_cast<char*>(bin.c_str())};
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  // interrupt once some rows are in the journal
  for (int k = 0; k < 2000 && lines_of(fs::exists(dir / "part" / "journal.csv") ? read_file(dir / "part" / "journal.csv") : "").size() < 4; ++k) {
    usleep(5000);
  }
  kill(pid, SIGINT);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  const std::size_t done = lines_of(read_file(dir / "part" / "results.csv")).size() - 1;
  EXPECT_EQ(WEXITSTATUS(st), 130);
  if (WEXITSTATUS(st) == 130) {
    EXPECT_LT(done, 60u);
    EXPECT_GE(done, 3u);
  }
  const RunResult again = run_program(dir, with_out("part"));
  EXPECT_EQ(again.status, 2);  // without --resume the rows are not overwritten
  EXPECT_NE(again.errors.find("--resume"), std::string::npos);
  EXPECT_EQ(run_program(dir, with_out("part", {"--resume"})).status, 0);
  EXPECT_EQ(read_file(dir / "part" / "results.csv"), read_file(dir / "whole" / "results.csv"));
}

// The GNU parallel recipe of examples/ on this machine, against the one-process sweep.
TEST(SweepCli, GnuParallelShardsMergeToTheOneProcessTable) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel not installed";
  const fs::path dir = setup("sweep_parallel");
  EXPECT_EQ(run_program(dir, sweep_args("one")).status, 1);
  const std::string script = std::string(ALBEDRA_SOURCE_DIR) + "/examples/sweep_parallel.sh";
  const std::string cmd = "cd '" + dir.string() + "' && ALBEDRA='" + albedra_bin().string() + "' SHARDS=4 JOBS=4 '" +
                          script + "' plan.csv --weather weather.dat -q > parallel.out 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0) << read_file(dir / "parallel.out");
  EXPECT_EQ(read_file(dir / "sweep-merged" / "results.csv"), read_file(dir / "one" / "results.csv"));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(fs::exists(dir / ("sweep-shard-" + std::to_string(i)) / "results.csv"));
}

}  // namespace
}  // namespace albedra::test
