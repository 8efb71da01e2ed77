// Receiver state machine: scenarios over a few steps of a day from a fresh state.
//
// The day: DELT 0.25 h, sunrise 6.0 h, sunset 18.0 h, so grid point K lies at
// (K - 1) / 4 h (K = 41 is 10.0 h).  With the default flat loss curve the receiver loses
// XLOSS = 27.4 MW, absorbs 0.948 of PTR and the minimum flow is 0.1 * 365 = 36.5 MW.
// For PTR = 200: NET = 189.6 - 27.4 = 162.2, start-up output PSU = 189.6 - 27.4*200/365
// = 174.58630, which adds DELT * PSU = 43.646575 MWh per start-up step.  For PTR = 30 the
// net output 1.04 MW is below the minimum flow (a cloud step).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/receiver.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

constexpr float NET200 = 162.2f;
constexpr float PSU200 = 174.586301f;

int grid(double hour) { return static_cast<int>(hour / 0.25 + 0.5) + 1; }

void set_day(Fixture& f) {
  SimState& S = f.S;
  S.run.NSTEP = 97;
  for (int K = 1; K <= 97; ++K) {
    S.run.TIM[K] = static_cast<float>((K - 1) * 0.25);
    S.day.DNI[K] = 0.8f;
    S.day.EL[K] = 45.0f;
    S.day.WS[K] = 3.0f;
    S.day.DBT[K] = 70.0f;
  }
  S.day.SUNRISE = 6.0f;
  S.day.SUNSET = 18.0f;
}

// One step as the driver runs it: SPTR and RCVRST are cleared before the receiver.
void step(Fixture& f, int K, float ptr) {
  f.S.day.PTR[K] = ptr;
  f.S.stp.SPTR = 0.0f;
  f.S.stp.RCVRST = 0.0f;
  RCVR(f.S, f.io, K);
}

int count_lines(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++n;
  return n;
}

// Expected state after each step of a scenario.
struct Row {
  float ptr;  // incident power offered
  float PTWF;
  int IRCOFF, IRSTUP, IHOLD, NHOLD;
  float WTIME, STIME, RCVRST, HLDH, PLRMF;
};

void run_rows(Fixture& f, int K0, const std::vector<Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE("step " + std::to_string(i) + " K=" + std::to_string(K0 + i));
    step(f, K0 + static_cast<int>(i), r.ptr);
    EXPECT_NEAR(f.S.stp.PTWF, r.PTWF, 1e-3);
    EXPECT_EQ(f.S.rcv.IRCOFF, r.IRCOFF);
    EXPECT_EQ(f.S.rcv.IRSTUP, r.IRSTUP);
    EXPECT_EQ(f.S.rcv.IHOLD, r.IHOLD);
    EXPECT_EQ(f.S.rcv.NHOLD, r.NHOLD);
    EXPECT_FLOAT_EQ(f.S.stp.WTIME, r.WTIME);
    EXPECT_FLOAT_EQ(f.S.stp.STIME, r.STIME);
    EXPECT_NEAR(f.S.stp.RCVRST, r.RCVRST, 1e-3);
    EXPECT_FLOAT_EQ(f.S.stp.HLDH, r.HLDH);
    EXPECT_NEAR(f.S.stp.PLRMF, r.PLRMF, 1e-4);
  }
}

TEST(Receiver, ClearSkyEstimate) {
  struct Case {
    float dni, el, dnics;
  };
  // 1.35 * (1 - 0.239 * AM^0.415); AM = 1/cos(Z) below Z = 60, else with the
  // low-sun correction 41.97221 * E^X1.
  const Case cases[] = {
      {0.0f, 45.0f, -1.0f},     // no sun
      {-0.2f, 45.0f, -1.0f},    // no sun
      {0.8f, 90.0f, 1.02735f},  // AM = 1
      {0.8f, 45.0f, 0.977441f},
      {0.8f, 30.0f, 0.920424f},  // Z = 60: corrected air mass 1.99313
      {0.8f, 10.0f, 0.690518f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.el);
    Fixture f;
    set_day(f);
    f.S.day.DNI[41] = c.dni;
    f.S.day.EL[41] = c.el;
    step(f, 41, 0.0f);
    EXPECT_NEAR(f.S.stp.DNICS, c.dnics, 1e-5);
  }
}

TEST(Receiver, DefocusCutLeavesExactlyTheRating) {
  Fixture f;
  set_day(f);
  f.S.inp.EREQD = 0.0f;  // a start completes on the start step
  // PMAX = (27.4 + 365) / 0.948 = 413.92405
  step(f, 41, 500.0f);
  EXPECT_EQ(f.S.rcv.NRSTRT, 1);
  EXPECT_NEAR(f.S.stp.SPTR, 86.07595f, 1e-3);
  EXPECT_NEAR(f.S.day.PTR[41], 413.92405f, 1e-3);
  EXPECT_NEAR(f.S.stp.PTWF, 365.0f, 1e-3);
  EXPECT_EQ(f.S.rcv.IRON, 1);
  EXPECT_EQ(f.S.rcv.IRSTUP, 0);
  EXPECT_FLOAT_EQ(f.S.stp.STIME, 0.0f);

  step(f, 42, 1000.0f);  // running
  EXPECT_NEAR(f.S.stp.SPTR, 586.07595f, 1e-3);
  EXPECT_NEAR(f.S.stp.PTWF, 365.0f, 1e-3);

  step(f, 43, 300.0f);  // below the cut nothing is defocused
  EXPECT_FLOAT_EQ(f.S.stp.SPTR, 0.0f);
  EXPECT_FLOAT_EQ(f.S.day.PTR[43], 300.0f);
}

TEST(Receiver, StartUpCompletesOnTheStepAfterTheRequirementIsReached) {
  Fixture f;
  set_day(f);
  f.S.inp.EREQD = 80.0f;
  f.S.rcv.TCOOL = 20.0f;  // ALPHAR * TCOOL > 15: the full requirement
  // 80 -> 36.353425 -> -7.29315 (still a start-up step) -> delivers
  run_rows(f, grid(6.0), {
                             {200, 0, 0, 1, 0, 0, 0, 0.25f, PSU200, 0, 0},
                             {200, 0, 0, 1, 0, 0, 0, 0.25f, PSU200, 0, 0},
                             {200, NET200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {200, NET200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                         });
  EXPECT_NEAR(f.S.rcv.ERSTRT, 80.0 - 2 * 43.646575, 1e-3);
  EXPECT_EQ(f.S.rcv.NRSTRT, 1);
  EXPECT_EQ(f.S.rcv.IRON, 1);
  EXPECT_EQ(f.S.rcv.IBEGIN1, 1);
  EXPECT_EQ(f.S.rcv.IBEGIN4, 1);
  EXPECT_FLOAT_EQ(f.S.rcv.TCOOL, 0.0f);
}

TEST(Receiver, StartWindowAndWeatherDownTime) {
  struct Case {
    const char* name;
    double hour;
    float ptr, exfac;
    int32_t IFORC, ISCHED;
    int32_t starts;
    float WTIME;
  };
  const Case cases[] = {
      {"before sunrise", 5.75, 200, 0, 0, 0, 0, 0.0f},
      {"after sunset - 1.5", 16.75, 200, 0, 0, 0, 0, 0.0f},
      {"at sunset - 1.5", 16.5, 200, 0, 0, 0, 1, 0.0f},
      {"at sunrise", 6.0, 200, 0, 0, 0, 1, 0.0f},
      {"below minimum flow", 10.0, 30, 0, 0, 0, 0, 0.25f},
      {"forced outage", 10.0, 30, 0, 1, 0, 0, 0.0f},
      {"scheduled outage", 10.0, 30, 0, 0, 1, 0, 0.0f},
      // DNI 0.8 below 1.0 times the clear-sky estimate 0.977 at 45 deg
      {"sky test fails", 10.0, 200, 1.0f, 0, 0, 0, 0.25f},
      {"sky test holds", 10.0, 200, 0.8f, 0, 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    set_day(f);
    f.S.inp.EXFAC = c.exfac;
    f.S.drv.IFORC = c.IFORC;
    f.S.drv.ISCHED = c.ISCHED;
    const int K = grid(c.hour);
    step(f, K, c.ptr);
    EXPECT_EQ(f.S.rcv.NRSTRT, c.starts);
    EXPECT_FLOAT_EQ(f.S.stp.WTIME, c.WTIME);
    if (c.starts == 0) {
      EXPECT_EQ(f.S.rcv.IRCOFF, 1);
      EXPECT_FLOAT_EQ(f.S.stp.PLRMF, c.ptr);
      EXPECT_FLOAT_EQ(f.S.day.PTR[K], 0.0f);
      EXPECT_FLOAT_EQ(f.S.stp.PTWF, 0.0f);
      EXPECT_FLOAT_EQ(f.S.rcv.TCOOL, 8.25f);
    } else {
      EXPECT_EQ(f.S.rcv.IRSTUP, 1);  // default requirement: a start-up step
      EXPECT_FLOAT_EQ(f.S.stp.STIME, 0.25f);
      EXPECT_FLOAT_EQ(f.S.stp.PLRMF, 0.0f);
    }
  }
}

TEST(Receiver, StartCountsBySunriseWindow) {
  struct Case {
    double hour;
    int32_t b1, b2, b3, b4;
  };
  const Case cases[] = {
      {6.75, 1, 1, 1, 1}, {7.0, 0, 1, 1, 1}, {8.0, 0, 1, 1, 1},
      {9.0, 0, 0, 1, 1},  {9.25, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    Fixture f;
    set_day(f);
    step(f, grid(c.hour), 200.0f);
    EXPECT_EQ(f.S.rcv.IBEGIN1, c.b1);
    EXPECT_EQ(f.S.rcv.IBEGIN2, c.b2);
    EXPECT_EQ(f.S.rcv.IBEGIN3, c.b3);
    EXPECT_EQ(f.S.rcv.IBEGIN4, c.b4);
  }
}

TEST(Receiver, DayStartClearsTheDayState) {
  Fixture f;
  set_day(f);
  f.S.rcv.IRCOFF = 0;
  f.S.rcv.IRSTUP = 1;
  f.S.rcv.IHOLD = 1;
  f.S.rcv.IRON = 1;
  f.S.rcv.NRSTRT = 3;
  f.S.rcv.NHOLD = 2;
  f.S.rcv.NCOLD = 2;
  f.S.rcv.IBEGIN4 = 7;
  f.S.trb.ITSTUP = 1;
  step(f, 2, 0.0f);  // 0.25 h: night
  EXPECT_EQ(f.S.rcv.IRCOFF, 1);
  EXPECT_EQ(f.S.rcv.IRSTUP, 0);
  EXPECT_EQ(f.S.rcv.IHOLD, 0);
  EXPECT_EQ(f.S.rcv.IRON, 0);
  EXPECT_EQ(f.S.rcv.NRSTRT, 0);
  EXPECT_EQ(f.S.rcv.NHOLD, 0);
  EXPECT_EQ(f.S.rcv.NCOLD, 0);
  EXPECT_EQ(f.S.rcv.IBEGIN4, 7);  // a run total
  EXPECT_EQ(f.S.trb.ITSTUP, 0);
  EXPECT_FLOAT_EQ(f.S.rcv.TCOOL, 8.25f);
}

TEST(Receiver, HoldEndsOnTheThirdHoldStep) {
  Fixture f;
  set_day(f);
  f.S.inp.IFILL = 1;
  f.S.inp.EREQD = 0.0f;
  f.S.stg.ES = 100.0f;
  // each hold step draws DELT * PA(26) = 0.25 * 11.5 = 2.875 MWh from storage
  run_rows(f, grid(10.0), {
                              {200, NET200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                              {30, 0, 0, 1, 1, 1, 0.25f, 0, 0, 11.5f, 30},
                              {30, 0, 0, 1, 1, 2, 0.25f, 0, 0, 11.5f, 30},
                              {30, 0, 1, 0, 0, 0, 0.25f, 0, 0, 11.5f, 30},  // shut down
                          });
  EXPECT_FLOAT_EQ(f.S.stg.ES, 91.375f);
  EXPECT_FLOAT_EQ(f.S.stp.HLDT, 0.25f);
  EXPECT_FLOAT_EQ(f.S.rcv.TCOOL, 0.25f);
  EXPECT_EQ(f.S.rcv.NRSTRT, 1);
}

TEST(Receiver, GoodStepInHoldRestartsWithoutANewStart) {
  Fixture f;
  set_day(f);
  f.S.inp.IFILL = 1;
  f.S.inp.EREQD = 0.0f;
  run_rows(f, grid(10.0), {
                              {200, NET200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                              {30, 0, 0, 1, 1, 1, 0.25f, 0, 0, 11.5f, 30},
                              {30, 0, 0, 1, 1, 2, 0.25f, 0, 0, 11.5f, 30},
                              {200, 0, 0, 1, 0, 2, 0, 0.25f, NET200, 0, 0},  // restart step
                              {200, NET200, 0, 0, 0, 0, 0, 0, 0, 0, 0},      // delivers
                          });
  EXPECT_EQ(f.S.rcv.NRSTRT, 1);
  EXPECT_EQ(f.S.rcv.IBEGIN4, 1);
}

TEST(Receiver, NeverHoldsWithIfill2AndStartsAnew) {
  Fixture f;
  set_day(f);
  f.S.inp.EREQD = 200.0f;
  f.S.rcv.TCOOL = 0.0f;  // no cold time: the first start needs nothing
  // after the cloud TCOOL = DELT: requirement 200 * (1 - exp(-0.25)) = 44.239843,
  // 0.593268 left after the restart step
  run_rows(f, grid(10.0), {
                              {200, NET200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                              {30, 0, 1, 0, 0, 0, 0.25f, 0, 0, 0, 30},  // shut down
                              {200, 0, 0, 1, 0, 0, 0, 0.25f, PSU200, 0, 0},
                          });
  EXPECT_NEAR(f.S.rcv.ERSTRT, 0.593268f, 1e-4);
  run_rows(f, grid(10.75), {
                               {200, 0, 0, 1, 0, 0, 0, 0.25f, PSU200, 0, 0},
                               {200, NET200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           });
  EXPECT_EQ(f.S.rcv.NRSTRT, 2);
  EXPECT_EQ(f.S.rcv.IBEGIN4, 2);
}

TEST(Receiver, FourthStepBelowThePumpingParasiticLeavesService) {
  // PA(3) = 100 MW(e): at 162.2 MW the parasitic is 101.02 MW(e), 241.5 MW thermal
  for (int32_t ifill : {2, 1}) {
    SCOPED_TRACE(ifill);
    Fixture f;
    set_day(f);
    f.S.inp.IFILL = ifill;
    f.S.inp.EREQD = 0.0f;
    f.S.inp.PA[3] = 100.0f;
    const int K = grid(10.0);
    for (int i = 0; i < 3; ++i) {
      step(f, K + i, 200.0f);
      EXPECT_NEAR(f.S.stp.PTWF, NET200, 1e-3);
      EXPECT_EQ(f.S.rcv.IRON, 0);
      EXPECT_EQ(f.S.rcv.NCOLD, i + 1);
    }
    step(f, K + 3, 200.0f);
    EXPECT_FLOAT_EQ(f.S.stp.PTWF, 0.0f);
    EXPECT_EQ(f.S.rcv.NCOLD, 0);
    EXPECT_EQ(f.S.rcv.IRCOFF, ifill == 2 ? 1 : 0);
    EXPECT_EQ(f.S.rcv.IHOLD, ifill == 2 ? 0 : 1);
    EXPECT_EQ(f.S.rcv.NHOLD, ifill == 2 ? 0 : 1);
    EXPECT_FLOAT_EQ(f.S.stp.HLDH, ifill == 2 ? 0.0f : 11.5f);
    const std::string line = " cold pump par. exceeds ptwf\n";
    EXPECT_EQ(count_lines(f.prt.str(), line), 4);
    EXPECT_EQ(f.prt.str().size(), 4 * line.size());
  }
}

TEST(Receiver, StartEnergiesByColdTime) {
  struct Case {
    float tcool;
    int J;
  };
  // PAHR(J) = J hours; the first J with TCOOL <= PAHR(J), else the 16th entries
  const Case cases[] = {{0.5f, 1}, {1.0f, 1}, {1.25f, 2}, {15.0f, 15}, {15.5f, 16}, {40.0f, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tcool);
    Fixture f;
    set_day(f);
    for (int J = 1; J <= 16; ++J) {
      f.S.inp.RCVPAT[J] = static_cast<float>(J);
      f.S.inp.RCVPAE[J] = static_cast<float>(J) / 10.0f;
    }
    f.S.stg.ES = 100.0f;
    f.S.rcv.TCOOL = c.tcool;
    step(f, grid(10.0), 200.0f);
    EXPECT_FLOAT_EQ(f.S.stp.RSTTH, static_cast<float>(c.J));
    EXPECT_FLOAT_EQ(f.S.stp.RSTEL, static_cast<float>(c.J) / 10.0f);
    EXPECT_FLOAT_EQ(f.S.stg.ES, 100.0f - static_cast<float>(c.J));
    step(f, grid(10.25), 200.0f);  // only the start step draws
    EXPECT_FLOAT_EQ(f.S.stp.RSTTH, 0.0f);
    EXPECT_FLOAT_EQ(f.S.stp.RSTEL, 0.0f);
  }
}

TEST(Receiver, HoldAtItsStepLimitStillEnds) {
  struct Case {
    const char* name;
    float pa27;
    bool in_hold;  // entered with NHOLD = 1, as a discard by the storage handler leaves it
  };
  const Case cases[] = {{"limit 0", 0.0f, false}, {"limit 1, NHOLD already 1", 1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    set_day(f);
    f.S.inp.IFILL = 1;
    f.S.inp.EREQD = 0.0f;
    f.S.inp.PA[27] = c.pa27;
    const int K = grid(10.0);
    if (c.in_hold) {
      f.S.rcv.IRCOFF = 0;
      f.S.rcv.IRSTUP = 1;
      f.S.rcv.IHOLD = 1;
      f.S.rcv.NHOLD = 1;
    } else {
      step(f, K - 1, 200.0f);
      ASSERT_EQ(f.S.rcv.IRON, 1);
    }
    step(f, K, 30.0f);
    EXPECT_EQ(f.S.rcv.IRCOFF, 1);
    EXPECT_EQ(f.S.rcv.IHOLD, 0);
    EXPECT_EQ(f.S.rcv.IRSTUP, 0);
    EXPECT_EQ(f.S.rcv.NHOLD, 0);
    EXPECT_FLOAT_EQ(f.S.stp.HLDH, 11.5f);
    EXPECT_FLOAT_EQ(f.S.stp.WTIME, 0.25f);
    EXPECT_FLOAT_EQ(f.S.rcv.TCOOL, 0.25f);
  }
}

TEST(Receiver, LateDayFailureShutsDownInsteadOfHolding) {
  struct Case {
    double hour;
    float WTIME;
  };
  // T >= SUNSET - 1.5 refuses a hold; WTIME only while T < SUNSET
  const Case cases[] = {{16.5, 0.25f}, {17.75, 0.25f}, {18.25, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    Fixture f;
    set_day(f);
    f.S.inp.IFILL = 1;
    f.S.rcv.IRCOFF = 0;  // running
    step(f, grid(c.hour), 30.0f);
    EXPECT_EQ(f.S.rcv.IRCOFF, 1);
    EXPECT_EQ(f.S.rcv.IHOLD, 0);
    EXPECT_FLOAT_EQ(f.S.stp.HLDH, 0.0f);
    EXPECT_FLOAT_EQ(f.S.stp.WTIME, c.WTIME);
  }
}

}  // namespace
}  // namespace albedra
