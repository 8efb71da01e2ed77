// A run is one thread: the fixed-name run, `albedra run` with every output and the library's
// simulate() start none, for a whole year (where a run would have most to share out).
// Every thread start of this test program goes through the pthread_create below, which
// counts it and hands it on.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "albedra/albedra.h"
#include "cli/commands.h"
#include "support/test_support.h"
#include "weather/weather_tool.h"

namespace {

std::atomic<int> g_threads_started{0};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  g_threads_started.fetch_add(1);
  return next(thread, attr, start, arg);
}

namespace albedra {
namespace {

namespace fs = std::filesystem;

const std::string& year_text() {
  static const std::string text =
      weather::legacy_text(weather::synth_series(34.897, 117.022, 8, 1977), 1977, "ONE THREAD YEAR", 0.25);
  return text;
}

const char* const YEAR_PLANT =
    "ONE THREAD\n&NMLGEN / &NMLLOC / &NMLCOEF / &NMLCOLF / &NMLRCVR / &NMLPIPE / &NMLTRBN /\n"
    "&NMLSTRG / &DISPATCH IDISP=1 / &PRNTOUT NDAL=365 / &PRSTIC /\n";

// The threads started while f runs.
template <class F>
int threads_started_by(F f) {
  const int before = g_threads_started.load();
  f();
  return g_threads_started.load() - before;
}

TEST(OneThread, TheCounterSeesAThreadStart) {
  EXPECT_EQ(threads_started_by([] {
              std::atomic<bool> ran{false};
              pthread_t t;
              ASSERT_EQ(pthread_create(
                            &t, nullptr, [](void* p) -> void* {
                              static_cast<std::atomic<bool>*>(p)->store(true);
                              return nullptr;
                            },
                            &ran),
                        0);
              pthread_join(t, nullptr);
              EXPECT_TRUE(ran.load());
            }),
            1);
}

TEST(OneThread, ARunStartsNoThread) {
  const fs::path dir = test::scratch_dir("one_thread");
  test::write_file(dir / "ALBNML.DAT", YEAR_PLANT);
  test::write_file(dir / "ALBWEA77.dat", year_text());

  EXPECT_EQ(threads_started_by([&] {
              const test::RunResult r = test::run_in_process(dir);
              EXPECT_EQ(r.status, 0) << r.errors;
            }),
            0)
      << "the fixed-name run";

  EXPECT_EQ(threads_started_by([&] {
              const std::string d = dir.string();
              std::vector<std::string> args{"albedra", "run", "--plant", d + "/ALBNML.DAT", "--weather",
                                            d + "/ALBWEA77.dat", "--out", d + "/out", "--csv", "--json"};
              std::vector<char*> argv;
              for (std::string& a : args) argv.push_back(a.data());
              std::ostringstream out, err;
              EXPECT_EQ(cli::main(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
            }),
            0)
      << "albedra run --csv --json";
  EXPECT_TRUE(fs::exists(dir / "out/steps.csv"));

  EXPECT_EQ(threads_started_by([&] {
              const Plant plant = Plant::from_text(YEAR_PLANT, "ALBNML.DAT");
              const Weather weather = Weather::from_text(year_text(), "ALBWEA77.dat");
              std::ostringstream report, energy, trace, console, steps;
              Options o;
              o.report = &report;
              o.energy = &energy;
              o.trace = &trace;
              o.console = &console;
              o.keep_steps = true;
              o.steps_csv = &steps;
              const Result r = simulate(plant, weather, o);
              EXPECT_EQ(r.status, Status::Completed) << r.message;
              EXPECT_FALSE(summary_json(r).empty());
              std::ostringstream daily, monthly;
              write_daily_csv(r, daily);
              write_monthly_csv(r, monthly);
              write_steps_csv(r, steps);
            }),
            0)
      << "simulate()";
}

}  // namespace
}  // namespace albedra
