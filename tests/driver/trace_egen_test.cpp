// Energy-file records and the driver's own dispatch-trace lines.
#include <gtest/gtest.h>

#include <string>

#include "driver/trace_egen.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

TEST(Egenrec, ColumnsOfAStepRecord) {
  struct Case { float gpft, par; int32_t iforc, isched; const char* line; };
  const Case cases[] = {
      // PAR 1234.5 kWh in a quarter hour: 4.938 MW(e).
      {98.7654f, 1234.5f, 0, 0, "  98.765   4.938 0 0\n"},
      {0.0f, 500.0f, 1, 0, "   0.000   2.000 1 0\n"},  // forced outage
      {0.0f, 750.0f, 0, 1, "   0.000   3.000 0 1\n"},  // scheduled outage
      {0.0f, 0.0f, 0, 0, "   0.000   0.000 0 0\n"},    // turbine off, no parasitics
      {110.25f, 2500.0f, 0, 0, " 110.250  10.000 0 0\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.S.stp.GPFT = c.gpft;
    f.S.stp.PAR = c.par;
    f.S.drv.IFORC = c.iforc;
    f.S.drv.ISCHED = c.isched;
    energy_record(f.S, f.io);
    EXPECT_EQ(f.egen.str(), c.line);
    EXPECT_EQ(f.trc.str(), "");
  }
}

TEST(Egenrec, MeanParasiticPowerUsesTheStepLength) {
  Fixture f;
  f.S.inp.DELT = 1.0f;
  f.S.stp.PAR = 1234.0f;
  energy_record(f.S, f.io);
  EXPECT_EQ(f.egen.str(), "   0.000   1.234 0 0\n");  // 1234 kWh in one hour
}

TEST(DriverTrace, LinesOfAStep) {
  // TPFSL 265: PTS 198.75 MW is 0.75 of full load, ES 397.5 MWh 1.5 h of it.
  Fixture f;
  SimState& S = f.S;
  S.run.TIM[30] = 7.25f;
  S.day.SUNAP[30] = 0.8124f;
  S.day.DNI[30] = 0.75f;
  S.dsp.PHBTS = 132.5f;
  S.dsp.PHBT = 530.0f;
  S.stp.PTS = 198.75f;
  S.stp.PFS = 66.25f;
  S.stg.ES = 397.5f;
  trace_adjust(S, f.io, 30);
  trace_predict(S, f.io, 30);
  trace_maxout(S, f.io, 30);
  trace_actual(S, f.io);
  EXPECT_EQ(f.trc.str(),
            "    Before Call ADJPRE: SUNAP(K),DNI(K)=    0.812    0.750\n"
            "    After Call PREDICT: K,PHBTS,PHBT=  30    0.500    2.000\n"
            "       Before Call MAXOUT: TIM(K),PTS,ES=    7.250    0.750    1.500\n"
            "             Actual Dispatch:  PTS,PFS=    0.750    0.250\n");
}

TEST(DriverTrace, TraceDays) {
  struct Case { int32_t idisp, nda; bool trace; };
  const Case cases[] = {{1, 9, false}, {1, 10, true}, {1, 12, true}, {1, 13, false},
                        {0, 10, false}};
  for (const Case& c : cases) {
    Fixture f;
    f.S.inp.IDISP = c.idisp;
    f.S.inp.IDF1 = 10;
    f.S.inp.IDF2 = 12;
    f.S.drv.NDA = c.nda;
    EXPECT_EQ(trace_day(f.S), c.trace) << c.idisp << " " << c.nda;
  }
  Fixture d;  // defaults: IDF1 400 > IDF2 0
  d.S.inp.IDISP = 1;
  d.S.drv.NDA = 1;
  EXPECT_FALSE(trace_day(d.S));
}

}  // namespace
}  // namespace albedra
