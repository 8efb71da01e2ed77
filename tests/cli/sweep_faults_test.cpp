// albedra sweep and run under faults injected into real processes: journals cut short or
// mangled, plans with empty cells and open quotes, a full disk (a small tmpfs), inputs
// replaced between a kill and --resume, kills at chosen system calls (strace), several
// writers on one folder, and the syncs before the renames.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

namespace fs = std::filesystem;

const char* const PLAN =
    "name,EMAX,DISPATCH.IDISP\n"
    "small,400,0\n"
    "big,1600,1\n"
    "refused,-5,0\n"
    "mid,800,0\n"
    "large,2400,1\n"
    "tiny,100,1\n";

fs::path setup(const std::string& name, int days = 8) {
  const fs::path dir = scratch_dir(name);
  write_file(dir / "weather.dat", clear_weather(days));
  write_file(dir / "plan.csv", PLAN);
  return dir;
}

std::vector<std::string> sweep_args(const std::string& out, std::vector<std::string> more = {}) {
  std::vector<std::string> a = {"sweep", "plan.csv", "--weather", "weather.dat", "--out", out, "-q"};
  if (std::find(more.begin(), more.end(), "-j") == more.end()) more.insert(more.end(), {"-j", "2"});
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The program started in dir (standard error to dir/NAME.err); its pid.
pid_t spawn(const fs::path& dir, std::vector<std::string> args, const std::string& err_name = "",
            const std::vector<std::string>& prefix = {}) {
  const std::string bin = albedra_bin().string();
  std::vector<std::string> all = prefix;
  all.push_back(bin);
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!err_name.empty() && !freopen(err_name.c_str(), "w", stderr)) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> argv;
    for (std::string& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Exit status, or 128 + the signal that ended it.
int wait_for(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::size_t lines_in(const fs::path& p) { return fs::exists(p) ? lines_of(read_file(p)).size() : 0; }

// The files a process left under dir whose names start with '.' (temporaries).
std::vector<std::string> hidden_files(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().filename().string().rfind('.', 0) == 0) out.push_back(e.path().string());
  }
  return out;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A small tmpfs at dir/name (unmounted at the end); mounted() is false where the test may
// not mount one (not root, or no such right in a container).
struct SmallDisk {
  fs::path path;
  bool ok = false;
  SmallDisk(const fs::path& dir, const std::string& name, const std::string& size) : path(dir / name) {
    fs::create_directories(path);
    ok = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  bool resize(const std::string& size) {
    return ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (ok) ::umount2(path.c_str(), MNT_DETACH);
  }
};

// A journal cut by a kill or a full disk: the fragment is dropped when the sweep resumes (so
// that a second interruption cannot glue it to the next row), and a row that is no row of
// the sweep stops the resume with its line.
TEST(SweepFaults, ACutJournalRowIsDroppedAndAStrangeRowStopsTheResume) {
  const fs::path dir = setup("faults_journal");
  EXPECT_EQ(run_program(dir, sweep_args("whole")).status, 1);  // the refused variant
  const std::string table = read_file(dir / "whole" / "results.csv");
  const std::vector<std::string> lines = lines_of(table);
  ASSERT_EQ(lines.size(), 7u);
  const std::string header = lines[0] + "\n";
  auto row = [&](int i) { return lines[static_cast<std::size_t>(i) + 1] + "\n"; };

  auto interrupted = [&](const std::string& name, const std::string& journal) {
    fs::create_directories(dir / name);
    fs::copy_file(dir / "whole" / "sweep.json", dir / name / "sweep.json");
    write_file(dir / name / "journal.csv", journal);
    return name;
  };
  // a row cut short at its end: dropped, run again
  const std::string cut = row(3).substr(0, 20);
  const std::string a = interrupted("cut", header + row(0) + row(1) + cut);
  EXPECT_EQ(run_program(dir, sweep_args(a, {"--resume"})).status, 1);
  EXPECT_EQ(read_file(dir / a / "results.csv"), table);

  struct Case {
    const char* what;
    std::string journal;
    const char* expect;
  };
  const Case cases[] = {
      {"a cut row glued to the next", header + row(0) + cut + row(4) + row(5), "journal.csv: line 3: not a row"},
      {"no index", header + row(0) + "x" + row(1).substr(1), "journal.csv: line 3: 'x' is not the index"},
      {"an index beyond the plan", header + "60" + row(0).substr(1), "journal.csv: line 2: '60' is not the index"},
      {"a quote left open", header + row(0) + "5,\"tiny,100,1\n" + row(1), "line 3: not a row"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = interrupted("bad" + std::to_string(k++), c.journal);
    const RunResult r = run_program(dir, sweep_args(name, {"--resume"}));
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.errors.find(c.expect), std::string::npos) << c.what << ": " << r.errors;
    EXPECT_EQ(read_file(dir / name / "journal.csv"), c.journal) << c.what;  // left as it was
    EXPECT_FALSE(fs::exists(dir / name / "results.csv")) << c.what;
  }
}

// Killed (SIGKILL) while it resumes a journal with a cut row, then resumed again: the table
// of one uninterrupted sweep.
TEST(SweepFaults, AResumeKilledAfterACutRowResumesToTheSameTable) {
  const fs::path dir = setup("faults_double_kill", 365);
  const std::vector<std::string> grid = {"sweep", "--grid", "EMAX=100:3000:100", "--grid", "DISPATCH.IDISP=0,1",
                                         "--weather", "weather.dat", "-q", "-j", "2", "--out"};
  auto args = [&](const std::string& out, bool resume) {
    std::vector<std::string> a = grid;
    a.push_back(out);
    if (resume) a.push_back("--resume");
    return a;
  };
  ASSERT_EQ(run_program(dir, args("whole", false)).status, 0);
  const std::string table = read_file(dir / "whole" / "results.csv");
  const std::vector<std::string> lines = lines_of(table);
  fs::create_directories(dir / "part");
  fs::copy_file(dir / "whole" / "sweep.json", dir / "part" / "sweep.json");
  write_file(dir / "part" / "journal.csv", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3].substr(0, 30));

  const pid_t pid = spawn(dir, args("part", true));
  for (int k = 0; k < 4000 && lines_in(dir / "part" / "journal.csv") < 8; ++k) usleep(2000);
  kill(pid, SIGKILL);
  const int st = wait_for(pid);
  if (st != 0) {  // (0: it ended before the kill reached it)
    EXPECT_EQ(st, 128 + SIGKILL);
    EXPECT_GE(lines_in(dir / "part" / "journal.csv"), 8u);
  }
  const RunResult again = run_program(dir, args("part", true));
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(read_file(dir / "part" / "results.csv"), table);
  EXPECT_EQ(hidden_files(dir / "part"), std::vector<std::string>{});
}

// An empty cell leaves the variable as the plant has it; an open quote is an input error
// with its line; the warnings column shows a site that differs from the weather's.
TEST(SweepFaults, EmptyCellsKeepThePlantsValueAndOpenQuotesAreRefused) {
  const fs::path dir = setup("faults_plan");
  struct Case {
    const char* plan;
    int status;
    const char* expect;  // in the first row, or in the error
  };
  const Case cases[] = {
      {"EMAX,NDAL\n1000,\n", 0, "0,,1000,,weather.dat,completed,,,"},   // the weather's 8 days
      {"EMAX,ALAT,ALONG\n1000,,\n", 0, "0,,1000,,,weather.dat,completed,,,"},
      {"name,EMAX\n\"a,100\nb,200\n", 2, "p.csv: line 2: a quote opened on this line is not closed"},
      {"name,EMAX\na,100\n\nb,\"200\n", 2, "p.csv: line 4: a quote"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string out = "o" + std::to_string(k++);
    write_file(dir / "p.csv", c.plan);
    const RunResult r = run_program(dir, {"sweep", "p.csv", "--weather", "weather.dat", "--out", out, "-q"});
    EXPECT_EQ(r.status, c.status) << c.plan << r.errors;
    if (c.status == 2) {
      EXPECT_NE(r.errors.find(c.expect), std::string::npos) << r.errors;
      EXPECT_FALSE(fs::exists(dir / out)) << c.plan;
      continue;
    }
    const std::vector<std::string> lines = lines_of(read_file(dir / out / "results.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind(c.expect, 0), 0u) << lines[1];
    std::vector<std::string> head, row;
    std::size_t p0 = 0, p1 = 0;
    csv_record(lines[0], p0, head);
    csv_record(lines[1], p1, row);
    const auto days = std::find(head.begin(), head.end(), "days [count]");
    ASSERT_NE(days, head.end());
    EXPECT_EQ(row.at(static_cast<std::size_t>(days - head.begin())), "8") << lines[1];
  }
  // the same year as the plant file without the variables
  write_file(dir / "p.csv", "EMAX\n1000\n");
  ASSERT_EQ(run_program(dir, {"sweep", "p.csv", "--weather", "weather.dat", "--out", "plain", "-q"}).status, 0);
  auto results = [&](const std::string& out) {
    const std::string row = lines_of(read_file(dir / out / "results.csv"))[1];
    return row.substr(row.find(",completed,"));
  };
  EXPECT_EQ(results("o0"), results("plain"));
  EXPECT_EQ(results("o1"), results("plain"));
}

TEST(SweepFaults, TheWarningsColumnShowsASiteThatDiffersFromTheWeathers) {
  const fs::path shared = shared_dir();
  if (shared.empty()) GTEST_SKIP() << "no shared weather files";
  const fs::path dir = scratch_dir("faults_warnings");
  write_file(dir / "p.csv", "name,ALAT\nweather's,\nsouth,20\n");
  const RunResult r = run_program(dir, {"sweep", "p.csv", "--weather", (shared / "weather" / "723650TYA.CSV").string(),
                                        "--out", "o", "-q"});
  EXPECT_EQ(r.status, 0) << r.errors;
  const std::string text = read_file(dir / "o" / "results.csv");
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(",status,message,warnings,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(",completed,,,"), std::string::npos) << lines[1];  // no warning
  const std::size_t w = lines[2].find(",completed,,");
  ASSERT_NE(w, std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("site", w), std::string::npos) << lines[2];
}

// A full disk (a tmpfs of a few pages): --keep reports every variant whose files it could
// not write, a journal write that fails stops the sweep at once with the reason, and with
// room again --resume completes the table of one plain sweep.
TEST(SweepFaults, AFullDiskFailsLoudlyAndResumeCompletesTheTable) {
  const fs::path dir = setup("faults_full_disk");
  ASSERT_EQ(run_program(dir, sweep_args("whole")).status, 1);
  const std::string table = read_file(dir / "whole" / "results.csv");
  SmallDisk disk(dir, "disk", "160k");
  if (!disk.ok) GTEST_SKIP() << "cannot mount a tmpfs here";

  // the variants' files fill the disk: their rows say so
  const RunResult keep = run_program(dir, sweep_args("disk/k", {"--keep", "csv,legacy"}));
  EXPECT_EQ(keep.status, 1) << keep.errors;
  EXPECT_NE(keep.errors.find("could not be written"), std::string::npos) << keep.errors;
  if (fs::exists(dir / "disk" / "k" / "results.csv")) {
    std::size_t unwritten = 0;
    for (const std::string& l : lines_of(read_file(dir / "disk" / "k" / "results.csv"))) {
      if (l.find(",output error,") == std::string::npos) continue;
      ++unwritten;
      EXPECT_NE(l.find("No space left on device"), std::string::npos) << l;
    }
    EXPECT_GE(unwritten, 1u);
    // a row that says completed has its files
    for (const auto& e : fs::directory_iterator(dir / "disk" / "k" / "variants")) {
      const std::string n = e.path().filename().string();
      const std::size_t i = std::stoul(n.substr(0, 6));
      const std::string l = lines_of(read_file(dir / "disk" / "k" / "results.csv"))[i + 1];
      if (l.find(",completed,") != std::string::npos) EXPECT_TRUE(fs::exists(e.path() / "EGEN.DAT")) << n;
    }
  }
  fs::remove_all(dir / "disk" / "k");

  // the journal fills the disk: the sweep stops at once
  ASSERT_TRUE(disk.resize("8k"));
  const RunResult j = run_program(dir, {"sweep", "--grid", "EMAX=100:3000:100", "--grid", "DISPATCH.IDISP=0,1",
                                        "--weather", "weather.dat", "--out", "disk/j", "-q", "-j", "2"});
  EXPECT_EQ(j.status, 1) << j.errors;
  EXPECT_NE(j.errors.find("journal.csv failed: No space left on device: the sweep stopped with "), std::string::npos)
      << j.errors;
  const std::size_t stop = j.errors.find("stopped with ");
  ASSERT_NE(stop, std::string::npos);
  EXPECT_LT(std::stoul(j.errors.substr(stop + 13)), 40u) << j.errors;  // not all 60 ran
  ASSERT_TRUE(disk.resize("4m"));
  const RunResult more = run_program(dir, {"sweep", "--grid", "EMAX=100:3000:100", "--grid", "DISPATCH.IDISP=0,1",
                                           "--weather", "weather.dat", "--out", "disk/j", "-q", "-j", "2", "--resume"});
  EXPECT_EQ(more.status, 0) << more.errors;
  ASSERT_EQ(run_program(dir, {"sweep", "--grid", "EMAX=100:3000:100", "--grid", "DISPATCH.IDISP=0,1", "--weather",
                              "weather.dat", "--out", "jwhole", "-q"}).status, 0);
  EXPECT_EQ(read_file(dir / "disk" / "j" / "results.csv"), read_file(dir / "jwhole" / "results.csv"));

  // --keep on the full disk again, then --resume with room runs the unwritten variants again
  fs::remove_all(dir / "disk" / "j");
  ASSERT_TRUE(disk.resize("160k"));
  EXPECT_EQ(run_program(dir, sweep_args("disk/k2", {"--keep", "legacy"})).status, 1);
  ASSERT_TRUE(disk.resize("8m"));
  const RunResult resumed = run_program(dir, sweep_args("disk/k2", {"--keep", "legacy", "--resume"}));
  EXPECT_EQ(resumed.status, 1) << resumed.errors;  // only the refused variant
  EXPECT_EQ(resumed.errors.find("could not be written"), std::string::npos) << resumed.errors;
  EXPECT_EQ(read_file(dir / "disk" / "k2" / "results.csv"), table);
}

// --resume recognises its inputs by their content: a file replaced under its name between
// an interruption and the resume is another sweep.
TEST(SweepFaults, AReplacedInputIsAnotherSweep) {
  const fs::path dir = setup("faults_replaced");
  write_file(dir / "other.dat", clear_weather(8, 0.25, 1977, 5.0));
  write_file(dir / "wplan.csv", "EMAX,weather\n400,w2.dat\n800,w2.dat\n");
  write_file(dir / "base.dat", "BASE\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / "
                               "&NMLTRBN / &NMLSTRG / &DISPATCH / &PRNTOUT / &PRSTIC /\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path replaced;
  };
  const Case cases[] = {
      {"the sweep's weather", sweep_args("a"), "weather.dat"},
      {"a variant's weather", {"sweep", "wplan.csv", "--out", "b", "-q"}, "w2.dat"},
      {"the plant file", sweep_args("c", {"--plant", "base.dat"}), "base.dat"},
  };
  for (const Case& c : cases) {
    write_file(dir / "weather.dat", clear_weather(8));
    write_file(dir / "w2.dat", clear_weather(8));
    ASSERT_NE(run_program(dir, c.args).status, 2) << c.what;
    std::vector<std::string> resume = c.args;
    resume.push_back("--resume");
    EXPECT_NE(run_program(dir, resume).status, 2) << c.what;  // the same inputs: resumed
    if (c.replaced == "base.dat") {
      write_file(dir / "base.dat", "BASE\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / "
                                   "&NMLTRBN / &NMLSTRG EMAX=1000 / &DISPATCH / &PRNTOUT / &PRSTIC /\n");
    } else {
      fs::copy_file(dir / "other.dat", dir / c.replaced, fs::copy_options::overwrite_existing);
    }
    const RunResult r = run_program(dir, resume);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.errors.find("holds another sweep"), std::string::npos) << c.what << ": " << r.errors;
  }
  write_file(dir / "weather.dat", clear_weather(8));
  // shards of the weather before and after the replacement do not merge
  ASSERT_EQ(run_program(dir, sweep_args("s0", {"--shard", "0/2"})).status, 1);  // the refused variant
  fs::copy_file(dir / "other.dat", dir / "weather.dat", fs::copy_options::overwrite_existing);
  ASSERT_EQ(run_program(dir, sweep_args("s1", {"--shard", "1/2"})).status, 0);
  const RunResult m = run_program(dir, {"sweep", "merge", "s0", "s1", "--out", "m"});
  EXPECT_EQ(m.status, 2);
  EXPECT_NE(m.errors.find("a shard of another sweep"), std::string::npos) << m.errors;
}

// Killed at the k-th call of each system call that writes or renames (strace injects the
// SIGKILL), for every k until the sweep gets through, both a fresh sweep and the resume of an
// interrupted one (a journal of two rows and a cut one): each folder left behind resumes to
// the table of a plain sweep, with no temporary file left.
TEST(SweepFaults, AKillAtAnySystemCallLeavesAFolderThatResumes) {
  if (!have("strace")) GTEST_SKIP() << "strace not installed";
  const fs::path dir = setup("faults_kill_at");
  ASSERT_EQ(run_program(dir, sweep_args("whole", {"--keep", "json"})).status, 1);
  const std::string table = read_file(dir / "whole" / "results.csv");
  const std::vector<std::string> lines = lines_of(table);
  int kills = 0;
  for (const bool resuming : {false, true}) {
    for (const char* call : {"openat", "write", "fsync", "fdatasync", "rename", "renameat2", "unlink"}) {
      for (int k = 1; k < 200; ++k) {
        const std::string out = std::string(resuming ? "r-" : "k-") + call + "-" + std::to_string(k);
        if (resuming) {
          fs::create_directories(dir / out);
          fs::copy_file(dir / "whole" / "sweep.json", dir / out / "sweep.json");
          write_file(dir / out / "journal.csv", lines[0] + "\n" + lines[1] + "\n" + lines[3] + "\n" + lines[4].substr(0, 9));
        }
        std::vector<std::string> args = sweep_args(out, {"--keep", "json"});
        if (resuming) args.push_back("--resume");
        const std::string inject = std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(k);
        const pid_t pid = spawn(dir, args, out + ".err",
                                {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + std::string(call), "-e", inject});
        const int st = wait_for(pid);
        if (st == 1) break;  // got through: no k-th call
        ++kills;
        // strace reports the signal of its tracee as its own
        ASSERT_EQ(st, 128 + SIGKILL) << out << ": " << read_file(dir / (out + ".err"));
        const RunResult r = run_program(dir, sweep_args(out, {"--keep", "json", "--resume"}));
        ASSERT_EQ(r.status, 1) << out << ": " << r.errors;
        EXPECT_EQ(read_file(dir / out / "results.csv"), table) << out;
        EXPECT_EQ(hidden_files(dir / out), std::vector<std::string>{}) << out;
        fs::remove_all(dir / out);
      }
    }
  }
  EXPECT_GE(kills, 40);
}

// One writer per folder: of eight sweeps started at once on one folder one runs and the
// others are refused, naming the folder; a run while a sweep holds the folder is refused.
TEST(SweepFaults, OneWriterPerOutputFolder) {
  const fs::path dir = setup("faults_lock", 365);
  ASSERT_EQ(run_program(dir, sweep_args("whole")).status, 1);
  const std::string table = read_file(dir / "whole" / "results.csv");
  std::vector<pid_t> pids;
  for (int k = 0; k < 8; ++k) {
    pids.push_back(spawn(dir, sweep_args("one", {"--resume", "-j", "1"}), "e" + std::to_string(k) + ".err"));
  }
  int ran = 0, refused = 0;
  for (int k = 0; k < 8; ++k) {
    const int st = wait_for(pids[static_cast<std::size_t>(k)]);
    const std::string err = read_file(dir / ("e" + std::to_string(k) + ".err"));
    if (st == 2) {
      ++refused;
      EXPECT_EQ(err, "albedra: --out: one is in use by another albedra run or sweep (it holds the directory's lock): "
                     "wait for it to end, or choose another --out\n");
    } else {
      ++ran;  // the first, or one that came after it (and found the table done)
      EXPECT_EQ(st, 1) << err;
    }
  }
  EXPECT_GE(ran, 1);
  EXPECT_GE(refused, 1);
  EXPECT_EQ(read_file(dir / "one" / "results.csv"), table);

  // a run, and a second --resume, on the folder of a running sweep
  write_file(dir / "year.dat", clear_weather(365));
  const std::vector<std::string> grid = {"sweep", "--grid", "EMAX=100:3000:100", "--weather", "year.dat",
                                         "--out", "busy", "-q", "-j", "1"};
  const pid_t pid = spawn(dir, grid);
  for (int k = 0; k < 4000 && lines_in(dir / "busy" / "journal.csv") < 2; ++k) usleep(2000);
  const RunResult r = run_program(dir, {"run", "--weather", "weather.dat", "--out", "busy"});
  std::vector<std::string> resume = grid;
  resume.push_back("--resume");
  const RunResult s = run_program(dir, resume);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("busy is in use by another albedra"), std::string::npos) << r.errors;
  EXPECT_EQ(s.status, 2);
  EXPECT_NE(s.errors.find("busy is in use by another albedra"), std::string::npos) << s.errors;
  EXPECT_FALSE(fs::exists(dir / "busy" / "ALBOUT.PRT"));
  EXPECT_EQ(lines_in(dir / "busy" / "results.csv"), 31u);
}

// Every output is synced before it takes its name and the folder after: strace -y shows the
// fsync of each temporary file before its rename, and of the folder after the last.
TEST(SweepFaults, OutputsAreSyncedBeforeTheyAreRenamed) {
  if (!have("strace")) GTEST_SKIP() << "strace not installed";
  const fs::path dir = setup("faults_sync");
  struct Case {
    std::vector<std::string> args;
    std::size_t files;  // renamed into place
  };
  const Case cases[] = {
      {{"run", "--weather", "weather.dat", "--out", "r", "--csv", "--json"}, 7},
      {sweep_args("s"), 3},  // sweep.json, journal.csv, then results.csv (and sweep.json again)
  };
  for (const Case& c : cases) {
    const std::string log = (dir / "trace.log").string();
    const pid_t pid = spawn(dir, c.args, "", {"strace", "-f", "-qq", "-y", "-o", log, "-e",
                                               "trace=fsync,fdatasync,rename,renameat2"});
    EXPECT_LE(wait_for(pid), 1);
    const std::vector<std::string> lines = lines_of(read_file(log));
    std::vector<std::string> synced;
    std::size_t renamed = 0, last_rename = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string& l = lines[k];
      if (l.find("resumed>") != std::string::npos) continue;
      const std::size_t open = l.find('<'), close = l.find('>');
      if ((l.find("fsync(") != std::string::npos || l.find("fdatasync(") != std::string::npos) && open != std::string::npos) {
        synced.push_back(l.substr(open + 1, close - open - 1));
      } else if (l.find("rename") != std::string::npos) {
        const std::size_t q = l.find('"');
        const std::string from = l.substr(q + 1, l.find('"', q + 1) - q - 1);
        const std::string name = fs::path(from).filename().string();
        bool found = false;
        for (const std::string& s : synced) found = found || fs::path(s).filename().string() == name;
        EXPECT_TRUE(found) << from << " renamed before it was synced";
        ++renamed;
        last_rename = k;
      }
    }
    EXPECT_GE(renamed, c.files) << c.args[0];
    bool dir_synced = false;
    for (std::size_t k = last_rename + 1; k < lines.size(); ++k) {
      dir_synced = dir_synced || lines[k].find(">)") != std::string::npos && lines[k].find("fsync(") != std::string::npos &&
                                     fs::is_directory(lines[k].substr(lines[k].find('<') + 1,
                                                                      lines[k].find('>') - lines[k].find('<') - 1));
    }
    EXPECT_TRUE(dir_synced) << c.args[0] << ": the folder is not synced after the last rename";
  }
}

}  // namespace
}  // namespace albedra::test
