// Value-maximizing dispatch: the five start cases, the running load by tariff period,
// the re-dispatch after a storage mismatch and the start-up with its capped ramp.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dispatch/maxout.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using Flags = std::array<int32_t, 4>;  // ITOFF, ITSTUP, ITRATE, ITDRAT

const Flags kOff = {1, 0, 0, 0}, kStarting = {0, 1, 0, 0}, kRated = {0, 0, 1, 0},
            kDerated = {0, 0, 0, 1}, kNone = {0, 0, 0, 0};

int32_t step_at(float T) { return static_cast<int32_t>(T / 0.25f) + 1; }

// The default plant (TPFSL 265, TMFS 0.25, EMAX 330, TSTUR 1.25, PSTFR 0.5: a start
// reserves S = 165.625 MWh), sunrise at 6:00.  Day 10 has its peak 12..18 and mid-peak
// to 23; day 11 is a day without a peak (sunset 17.3 everywhere); day 12 has its peak
// end at 17.3, off the step grid.  Days 10 to 12 are trace days.
void plant(SimState& S) {
  for (int32_t K = 1; K <= S.run.NSTEP; ++K) S.run.TIM[K] = 0.25f * static_cast<float>(K - 1);
  S.day.SUNRISE = 6.0f;
  const float rows[3][6] = {{12.0f, 8.0f, 0.0f, 18.0f, 23.0f, 24.0f},
                            {17.3f, 17.3f, 0.0f, 17.3f, 17.3f, 24.0f},
                            {12.0f, 8.0f, 0.0f, 17.3f, 23.0f, 24.0f}};
  for (int d = 0; d < 3; ++d) {
    for (int j = 1; j <= 6; ++j) S.dsp.TPER(10 + d, j) = rows[d][j - 1];
  }
  S.inp.IDISP = 1;
  S.inp.IDF1 = 10;
  S.inp.IDF2 = 12;
}

void set_flags(SimState& S, const Flags& f) {
  S.trb.ITOFF = f[0];
  S.trb.ITSTUP = f[1];
  S.trb.ITRATE = f[2];
  S.trb.ITDRAT = f[3];
}
Flags flags(const SimState& S) { return {S.trb.ITOFF, S.trb.ITSTUP, S.trb.ITRATE, S.trb.ITDRAT}; }

void dispatch_at(Fixture& f, float T, int32_t NDA, int32_t IPRNT = 0) {
  f.S.drv.ESBEG = f.S.stg.ES;
  MAXOUT(f.S, f.io, step_at(T), NDA, IPRNT);
}

struct StartCase {
  const char* what;
  int32_t nda;
  float T, ES, PHBT, PHBTS, SCO1, SCO3;
  bool start;
  std::string trace;
};

TEST(Maxout, StartDecision) {
  const std::string A = "          START? BEFORE PEAK:  COND1,2,3,4,5=";
  const std::string B = "          START? JUST BEFORE PEAK: COND1,2,3=";
  const std::string C = "          START? DURING PEAK: COND1,2=";
  const std::string Dl = "          OFF PEAK DAY AND PHBT+ES<=SCO3-DONOTSTART\n";
  const std::string E = "          START TO AVOID DISCARD\n";
  const StartCase cases[] = {
      // A at 10:00: COND1 = 200-100, COND2 = 2100 - (165.625 + 7 h*265), COND3 = 300-100-165.625,
      // COND4 = 100 - ((7.5-10-1.25)*265 + 165.625), COND5 = 200 + 3.25*132.5.
      {"A: all five met", 10, 10.0f, 200, 2000, 100, 100, 0, true,
       A + "    0.377    0.300    0.130    3.502    2.380\n"},
      {"A: COND3 exactly 0 is enough", 10, 10.0f, 150, 2000, 115.625f, 100, 0, true,
       A + "    0.189    0.111    0.000    3.314    2.191\n"},
      {"A: COND3 short", 10, 10.0f, 150, 2000, 100, 100, 0, false,
       A + "    0.189    0.111   -0.059    3.314    2.191\n"},
      {"A: last step of its window", 10, 10.75f, 150, 2000, 100, 100, 0, false,
       A + "    0.189    0.861   -0.059    4.064    2.566\n"},
      // B at 11:30: COND1 = ES + PHBT - (165.625 + 5.5 h*265), COND2 = PHBTS + ES - 165.625,
      // COND3 = ES + 4.75*132.5.
      {"B: all three met", 10, 11.5f, 200, 1500, 100, 100, 0, true,
       B + "    0.290    0.507    3.130\n"},
      {"B: COND2 exactly 0 is not enough", 10, 11.5f, 65.625f, 1600, 100, 100, 0, false,
       B + "    0.160    0.000    2.623\n"},
      // C at 14:00: COND1 = ES + PHBTS - 165.625, COND2 = ES + 8.25*132.5 - ... = ES + 960.625.
      {"C: during the peak", 10, 14.0f, 100, 0, 100, 100, 0, true,
       C + "    0.130    4.002\n"},
      {"after the peak less TSTUR: no case", 10, 17.0f, 100, 0, 100, 100, 0, false, ""},
      {"E: storage would overflow", 10, 17.0f, 300, 0, 200, 100, 0, true, E},
      // Day without a peak at 10:00 (SCO1 = -2000 lets A start): D forbids it,
      // ES + PHBT = 400 <= SCO3 + S = 465.625.
      {"D: off-peak day, little energy", 11, 10.0f, 200, 200, 100, -2000, 300, false,
       A + "    8.302    2.132    8.054   11.427    2.380\n" + Dl},
      {"E after D", 11, 10.0f, 300, 100, 200, -2000, 300, true,
       A + "    8.679    2.132    8.809   11.804    2.757\n" + Dl + E},
      {"off-peak day after A's window: neither B nor C", 11, 17.0f, 100, 500, 0, -2000, 0,
       false, ""},
  };
  for (const StartCase& c : cases) {
    Fixture f;
    SimState& S = f.S;
    plant(S);
    S.stg.ES = c.ES;
    S.dsp.PHBT = c.PHBT;
    S.dsp.PHBTS = c.PHBTS;
    S.dsp.SCO1 = c.SCO1;
    S.dsp.SCO3 = c.SCO3;
    S.stp.PFS = 7.0f;
    dispatch_at(f, c.T, c.nda);
    EXPECT_EQ(f.trc.str(), c.trace) << c.what;
    EXPECT_EQ(S.dsp.ISTART, c.start ? 1 : 0) << c.what;
    if (c.start) {
      EXPECT_EQ(flags(S), kStarting) << c.what;
      EXPECT_EQ(S.trb.NTSTRT, 1) << c.what;
      EXPECT_EQ(S.stp.PFS, 66.25f) << c.what;
      EXPECT_EQ(S.trb.TOFF, 5.0f) << c.what;
    } else {
      EXPECT_EQ(flags(S), kOff) << c.what;
      EXPECT_EQ(S.trb.NTSTRT, 0) << c.what;
      EXPECT_EQ(S.stp.PFS, 0.0f) << c.what;
      EXPECT_EQ(S.trb.TOFF, 5.25f) << c.what;
    }
  }
}

TEST(Maxout, NoTraceOffTraceDays) {
  Fixture f;
  plant(f.S);
  f.S.inp.IDF2 = 9;
  f.S.stg.ES = 200;
  f.S.dsp.PHBT = 2000;
  f.S.dsp.PHBTS = 100;
  f.S.dsp.SCO1 = 100;
  dispatch_at(f, 10.0f, 10);
  EXPECT_EQ(f.S.trb.ITSTUP, 1);
  EXPECT_EQ(f.trc.str(), "");
}

struct RunCase {
  const char* what;
  int32_t nda;
  float T, ES, PTS, PHBT, SCO1, SCO2, SCO3;
  Flags after;
  float PFS;
  std::string trace;
};

TEST(Maxout, RunningLoadByPeriod) {
  const std::string before = "          RUNNING BEFORE PEAK: FR1,FR2 FR=";
  const std::string during = "          RUNNING DURING PEAK: FR=";
  const std::string mid = "          RUNNING MID PEAK AFTER PEAK: FR=";
  const std::string after = "          RUNNING AFTER MID PEAK: FR=";
  const RunCase cases[] = {
      {"off-peak day with ES + PHBT <= SCO3", 11, 10.0f, 100, 0, 100, 0, 0, 250, kOff, 0,
       "          RUNNING,OFF PEAK DAY, AND PHBT+ES<=SCO3 SHUT OFF TURBINE\n"},
      // Before the peak, losses 2 + 3 MW: FR1 = min(75/66.25, 1), FR2 = (2193.125 - 8 h*270)/66.25.
      {"before the peak: derated by FR2", 10, 10.0f, 100, 100, 2143.125f, 50, 0, 0, kDerated,
       132.5f, before + "    1.000    0.500    0.500\n"},
      {"before the peak: full load against overflow", 10, 10.0f, 330, 200, 1913.125f, 50, 0,
       0, kRated, 265, before + "    1.000    0.500    1.000\n"},
      {"before the peak: not even minimum load in storage", 10, 10.0f, 10, 0, 3000, -5, 0, 0,
       kOff, 0, before + "    0.151    1.000    0.250\n"},
      // During the peak: what there is, at most one step of full load.
      {"during the peak: derated", 10, 14.0f, 40, 20, 0, 0, 0, 0, kDerated, 180,
       during + "    0.679\n"},
      {"during the peak: below minimum load", 10, 14.0f, 15, 0, 0, 0, 0, 0, kOff, 0,
       during + "    0.226\n"},
      {"the peak's last step: rated", 10, 18.0f, 100, 0, 0, 0, 0, 0, kRated, 265,
       during + "    1.000\n"},
      // After the peak: down to SCO2 until the mid-peak ends, then down to SCO3.
      {"mid-peak after the peak", 10, 18.25f, 100, 0, 0, 0, 60, 0, kDerated, 160,
       mid + "    0.604\n"},
      {"mid-peak: storage at SCO2", 10, 18.25f, 50, 0, 10, 0, 60, 0, kOff, 0, ""},
      {"mid-peak's last step", 10, 23.0f, 100, 0, 0, 0, 60, 80, kDerated, 160,
       mid + "    0.604\n"},
      {"after the mid-peak", 10, 23.25f, 100, 0, 0, 0, 0, 80, kDerated, 80,
       after + "    0.302\n\n\n"},
      {"after the mid-peak: storage at SCO3", 10, 23.25f, 70, 0, 10, 0, 0, 80, kOff, 0, ""},
      // Peak end 17.3: the step ending 17.5 lies between the end and the next grid point.
      {"between a period end and the grid", 12, 17.5f, 100, 0, 0, 0, 0, 0, kDerated, 123, ""},
  };
  for (const RunCase& c : cases) {
    Fixture f;
    SimState& S = f.S;
    plant(S);
    set_flags(S, kDerated);
    S.trb.TOFF = 0.0f;
    S.stg.ES = c.ES;
    S.stp.PTS = c.PTS;
    S.stp.PFS = 123.0f;
    S.stp.TPLDD = 2.0f;
    S.stp.TNKLS2 = 3.0f;
    S.dsp.PHBT = c.PHBT;
    S.dsp.SCO1 = c.SCO1;
    S.dsp.SCO2 = c.SCO2;
    S.dsp.SCO3 = c.SCO3;
    dispatch_at(f, c.T, c.nda);
    EXPECT_EQ(flags(S), c.after) << c.what;
    EXPECT_NEAR(S.stp.PFS, c.PFS, 1e-4) << c.what;
    EXPECT_EQ(f.trc.str(), c.trace) << c.what;
    EXPECT_EQ(S.trb.TOFF, c.after == kOff ? 0.25f : 0.0f) << c.what;
  }
}

TEST(Maxout, RedispatchAfterAMismatch) {
  struct Case { const char* what; float PFS; Flags after; float pfs_after; std::string trace; };
  const Case cases[] = {
      {"reduced flow above minimum: derated", 100.0f, kDerated, 100.0f, ""},
      {"reduced flow below minimum: shut down", 60.0f, kOff, 0.0f, ""},
      {"full flow: the period rules", 265.0f, kRated, 265.0f,
       "          RUNNING DURING PEAK: FR=    1.000\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    SimState& S = f.S;
    plant(S);
    set_flags(S, kRated);
    S.stg.ES = 100.0f;
    S.stp.PFS = c.PFS;
    S.stp.ISURP = 3;
    dispatch_at(f, 14.0f, 10);
    EXPECT_EQ(flags(S), c.after) << c.what;
    EXPECT_EQ(S.stp.PFS, c.pfs_after) << c.what;
    EXPECT_EQ(f.trc.str(), c.trace) << c.what;
  }
}

struct StartUpCase {
  const char* what;
  Flags before;
  int32_t ITRDY, ITURNON, ISURP;
  float T, TSYNC, TRAMP, ES, PTS, PHBT, SCO1;
  Flags after;
  float PFS;
  int32_t NTSTCM;
  std::string trace;
};

TEST(Maxout, StartUpSequence) {
  const std::string ramp = "         STARTING BEFORE PEAK: FR1,FR2 FR=";
  const std::string full = " GO TO FULL POWER BEFORE PEAK: FR1,FR2,FR=";
  const StartUpCase cases[] = {
      {"steam generator not ready: minimum flow", kStarting, 0, 0, 0, 9.0f, 0, 0, 100, 0, 0,
       0, kStarting, 66.25f, 0, ""},
      // Off 14 h: a warm start, synchronized 0.24 h later; no ramp power yet.
      {"steam generator ready: timing fixed", kStarting, 1, 1, 0, 9.0f, 0, 0, 100, 0, 0, 0,
       kStarting, 66.25f, 0, ""},
      // Ramp half way (132.5 MW); FR2 = (100 + 2172.375 - 8.5 h*265)/66.25 = 0.3.
      {"ramp capped before the peak", kStarting, 1, 0, 0, 9.5f, 9.0f, 10.0f, 100, 0,
       2172.375f, 0, kStarting, 79.5f, 0, ramp + "    0.500    0.300    0.300\n"},
      {"ramp kept when storage would overflow", kStarting, 1, 0, 0, 9.5f, 9.0f, 10.0f, 300,
       300, 1972.375f, 0, kStarting, 132.5f, 0, ramp + "    0.500    0.300    0.500\n"},
      {"ramp after the peak's start: not capped", kStarting, 1, 0, 0, 13.0f, 12.5f, 13.5f,
       100, 0, 0, 0, kStarting, 132.5f, 0, ""},
      {"completed after the peak's start: full load", kStarting, 1, 0, 0, 13.0f, 12.5f, 13.0f,
       100, 0, 0, 0, kRated, 265.0f, 1, ""},
      // FR1 = (10 + 100 - 50)/66.25, FR2 = (100 + 2103.125 - 50 - 8 h*265)/66.25 = 0.5.
      {"completed before the peak: a fraction", kStarting, 1, 0, 0, 10.0f, 9.0f, 10.0f, 100,
       40, 2103.125f, 50, kDerated, 132.5f, 1, full + "    0.906    0.500    0.500\n"},
      {"all flags clear at midnight: the start goes on", kNone, 0, 0, 0, 0.25f, 0, 0, 100, 0,
       0, 0, kStarting, 66.25f, 0, ""},
      {"all flags clear, storage short: abandoned", kNone, 1, 0, 3, 0.25f, 0.5f, 1.0f, 100,
       0, 0, 0, kOff, 0.0f, 0, ""},
      {"storage short during the ramp: abandoned", kStarting, 1, 0, 3, 9.5f, 9.0f, 10.0f,
       100, 0, 0, 0, kOff, 0.0f, 0, ""},
      {"train start fails: abandoned", kStarting, 0, 1, 4, 9.0f, 0, 0, 100, 0, 0, 0, kOff,
       0.0f, 0, ""},
  };
  for (const StartUpCase& c : cases) {
    Fixture f;
    SimState& S = f.S;
    plant(S);
    set_flags(S, c.before);
    S.trb.TOFF = 14.0f;
    S.trb.ITRDY = c.ITRDY;
    S.trb.TSYNC = c.TSYNC;
    S.trb.TRAMP = c.TRAMP;
    S.stp.ITURNON = c.ITURNON;
    S.stp.ISURP = c.ISURP;
    S.stg.ES = c.ES;
    S.stp.PTS = c.PTS;
    S.stp.PFS = 50.0f;
    S.dsp.PHBT = c.PHBT;
    S.dsp.SCO1 = c.SCO1;
    dispatch_at(f, c.T, 10, 2);
    EXPECT_EQ(flags(S), c.after) << c.what;
    EXPECT_NEAR(S.stp.PFS, c.PFS, 1e-4) << c.what;
    EXPECT_EQ(S.trb.NTSTCM, c.NTSTCM) << c.what;
    EXPECT_EQ(S.trb.NTSTRT, 0) << c.what;
    EXPECT_EQ(f.trc.str(), c.trace) << c.what;
    if (c.after == kOff) {
      EXPECT_EQ(S.trb.TOFF, 0.25f) << c.what;
      EXPECT_EQ(S.trb.ITRDY, 0) << c.what;
      EXPECT_EQ(f.prt.str(),
                "          At completion of startup, there was not enough\n"
                "          storage energy left to run the turbine ! \n")
          << c.what;
    } else if (c.NTSTCM == 1) {
      EXPECT_EQ(S.trb.TOFF, 0.0f) << c.what;
      EXPECT_EQ(S.trb.ITRDY, 0) << c.what;
    } else {
      EXPECT_EQ(S.trb.TOFF, 14.0f) << c.what;
    }
  }
}

TEST(Maxout, WarmStartTiming) {
  Fixture f;
  SimState& S = f.S;
  plant(S);
  set_flags(S, kStarting);
  S.trb.TOFF = 14.0f;
  S.trb.ITRDY = 1;
  S.stp.ITURNON = 1;
  S.stg.ES = 100.0f;
  dispatch_at(f, 9.0f, 10);
  EXPECT_FLOAT_EQ(S.trb.TSYNC, 9.24f);
  EXPECT_FLOAT_EQ(S.trb.TRAMP, 10.34f);
}

}  // namespace
}  // namespace albedra
