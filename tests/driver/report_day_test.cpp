// The day pages: header, field efficiency table, per-step lines, daily tabulation.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/accounting.h"
#include "driver/report.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using test::lines_of;

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Index of the first line that starts with prefix, or -1.
int find_line(const std::vector<std::string>& v, const std::string& prefix) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  }
  return -1;
}

const char* const TITLE = "SOLAR ONE TEST PLANT";

void set_title(SimState& S) {
  std::memset(S.run.TITLE, ' ', 80);
  std::memcpy(S.run.TITLE, TITLE, std::strlen(TITLE));
  S.run.TITLE[80] = 0;
}

void set_grid(SimState& S, float DELT) {
  S.inp.DELT = DELT;
  S.run.NSTEP = static_cast<int32_t>(24.0f / DELT + 0.5f) + 1;
  for (int32_t K = 1; K <= S.run.NSTEP; ++K) S.run.TIM[K] = static_cast<float>(K - 1) * DELT;
}

TEST(Dayhead, ColumnForColumn) {
  Fixture f;
  f.S.drv.NDA = 172;
  f.S.day.SUNRISE = 4.75f;
  f.S.day.SUNSET = 19.125f;
  day_header(f.S, f.io);
  EXPECT_EQ(f.prt.str(), "1DAY  172" + sp(10) + "SUNRISE  4.750" + sp(10) + "SUNSET 19.125\n");
}

TEST(Eftable, SixTriplesToARecord) {
  struct Case {
    float DELT;
    int records;  // records of triples
  };
  const Case cases[] = {{0.25f, 16}, {1.0f, 4}, {0.125f, 32}};
  for (const Case& c : cases) {
    Fixture f;
    SimState& S = f.S;
    set_grid(S, c.DELT);
    for (int32_t I = 2; I <= S.run.NSTEP; ++I) {
      S.day.EF[I] = 0.5f;
      S.day.PTR[I] = 12.25f;
    }
    S.day.EF[2] = 0.68f;
    S.day.PTR[2] = 0.0f;  // lost to the field's limits
    S.day.PTR[S.run.NSTEP] = 361.5f;
    field_efficiency_table(S, f.io);
    const auto v = lines_of(f.prt.str());
    SCOPED_TRACE(testing::Message() << "DELT " << c.DELT);
    // two blank records, heading and a blank record, then the triples
    ASSERT_EQ(static_cast<int>(v.size()), 3 + 2 + c.records);
    EXPECT_EQ(v[0], "");
    EXPECT_EQ(v[1], "");
    EXPECT_EQ(v[2], "");
    std::string head;
    for (int i = 0; i < 6; ++i) head += sp(7) + "TIM" + sp(3) + "EF" + sp(4) + "PTR";
    EXPECT_EQ(v[3], head);
    EXPECT_EQ(v[4], "");
    // first triple: TIM F10.3, EF F5.2, PTR F7.1
    const std::string first = v[5].substr(0, 22);
    EXPECT_EQ(first.substr(0, 10), sp(5) + (c.DELT == 0.125f ? "0.125" : c.DELT == 1.0f ? "1.000" : "0.250"));
    EXPECT_EQ(first.substr(10, 5), " 0.68");
    EXPECT_EQ(first.substr(15, 7), "    0.0");
    for (int r = 0; r < c.records; ++r) EXPECT_EQ(v[5 + r].size(), 6u * 22u) << "record " << r;
    // the last triple of the day is midnight
    EXPECT_EQ(v.back().substr(5 * 22), "    24.000 0.50  361.5");
  }
}

TEST(Stephead, Heading) {
  Fixture f;
  step_table_head(f.S, f.io);
  const auto v = lines_of(f.prt.str());
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], "");
  EXPECT_EQ(v[1], sp(10) + "**" + sp(12) + "POWER (MW)" + sp(22) + "**-**" + sp(8) +
                      "AUX. POWER (KW-HRS)" + sp(5) + "**-**" + sp(8) + "STORAGE" + sp(6) + "**");
  EXPECT_EQ(v[2], "  TIME    PTR     PTWF    PWF     PTS     PFS     PTT     GPFT  BOPPAR  TPPAR"
                  "      SPPAR  PMPAR    PAR   ES (MWH)    SUPTS   UPFS");
  EXPECT_EQ(v[3], "");
}

// The step line after the booking: parasitics in kWh, 14 columns, SUPTS and UPFS empty.
TEST(Stepline, ColumnsAfterBooking) {
  Fixture f;
  SimState& S = f.S;
  StepValues& s = S.stp;
  zero_day_totals(S);
  S.drv.K = 50;
  S.run.TIM[50] = 12.25f;
  S.day.PTR[50] = 300.5f;
  s.PTWF = 280.25f;
  s.PWF = 279.75f;
  s.PTS = 279.75f;
  s.PFS = 265.0f;
  s.PTT = -1.5f;
  s.GPFT = 110.0f;
  s.BOPPAR = 2.0f;   // MW: 500 kWh in 0.25 h
  s.TPPAR = 1.15f;   // 287.5 kWh
  s.SPPAR = 6.471f;  // 1617.75 kWh
  s.PMPAR = 0.0f;
  s.SDPAR = 0.2f;    // 50 kWh, in PAR only
  S.stg.ES = 123.5f;
  book_step(S);
  step_line(S, f.io);
  EXPECT_EQ(f.prt.str(),
            " 12.25  300.50  280.25  279.75  279.75  265.00   -1.50  110.00    500.00  287.50"
            " 1617.75    0.00   2455.25   123.50\n");
}

TEST(Stepline, EventLinesInFixedOrder) {
  const std::string step = " 12.25    0.00    0.00    0.00    0.00    0.00    0.00    0.00      0.00"
                           "    0.00    0.00    0.00      0.00     0.00";
  const std::vector<std::string> all = {
      sp(7) + "PLRMF=  36.50 RECEIVER MIN FLOW",
      sp(7) + "SPTR=  12.25 DEFOCUS HELIOSTATS - PTR TOO BIG",
      "  HOLD THERMAL LOSS=   3.500000    ",
      sp(7) + "SUPTR=  20.00 DEFOCUS HELIOSTATS, STRG/RCVR MISMATCH",
      sp(7) + "RCVRST=  15.00 RECEIVER STARTUP",
      sp(7) + "CHARG HX STRT=   1.50",
      sp(7) + "EXTR HX STRT=  -2.50",
      sp(7) + "TRBNST=  30.00 TURBINE STARTUP",
  };
  struct Case {
    int32_t IFILL;
    bool events;
    std::vector<int> expect;  // indexes into all
  };
  const Case cases[] = {
      {1, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {2, true, {0, 1, 3, 4, 5, 6, 7}},  // no hold line unless the receiver may hold
      {1, false, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    SimState& S = f.S;
    StepValues& s = S.stp;
    S.inp.IFILL = c.IFILL;
    S.drv.K = 50;
    S.run.TIM[50] = 12.25f;
    if (c.events) {
      // set in reverse of the printed order
      s.TRBNST = 30.0f;
      s.ESTRT = -2.5f;
      s.CSTRT = 1.5f;
      s.RCVRST = 15.0f;
      s.SUPTR = 20.0f;
      s.HLDH = 3.5f;
      s.SPTR = 12.25f;
      s.PLRMF = 36.5f;
    }
    step_line(S, f.io);
    std::string want = step + "\n";
    for (int i : c.expect) want += all[static_cast<std::size_t>(i)] + "\n";
    EXPECT_EQ(f.prt.str(), want) << "IFILL " << c.IFILL << " events " << c.events;
  }
}

// The first block of the tabulation of a forced-outage day.
TEST(Daytab, OutageDayTabulation) {
  Fixture f;
  SimState& S = f.S;
  Totals& t = S.tot;
  set_title(S);
  S.drv.IPRNT = 1;
  S.drv.NDA = 17;
  S.drv.IFORC = 1;
  t.DBOPPAR = 39600.0f;
  t.DTPPAR = 27600.0f;
  t.DSPPAR = 155304.25f;
  t.DPMPAR = 0.0f;
  t.DPAR = 222504.25f;
  t.DDNI = 0.0f;
  t.DPTR = 0.0f;
  t.EOUTAGE = 11308.8f;
  t.DRTRHR = 6.5f;
  t.DDTRHR = 1.25f;
  t.DRCVHR = 8.75f;
  t.DPWRLS = 12.125f;
  daily_tabulation(S, f.io);
  const auto v = lines_of(f.prt.str());
  const std::vector<std::string> head = {
      "1",
      std::string(" ").append(TITLE).append(sp(80 - static_cast<int>(std::strlen(TITLE)))),
      sp(11) + "FORCED OUTAGE ALL DAY",
      sp(20) + "DAILY TABULATION   DAY  17",
      "",
      "  DAILY PARASITICS - BALANCE OF PLANT  =       39600.00     KWH (DBOPPAR)",
      "  DAILY PARASITICS - TURBINE PLANT     =       27600.00     KWH (DTPPAR)",
      "  DAILY PARASITICS - SOLAR PLANT       =      155304.25     KWH (DSPPAR)",
      "  DAILY PARASITICS - PM SHUTDOWN       =           0.00     KWH (DPMPAR)",
      "  DAILY PARASITICS FURNISHED PLANT     =      222504.25     KWH (DPAR)",
      "",
      "  DAILY ENERGY TO COL. FLD.            =           0.00     MWH(TH) (DDNI)",
      "",
      "  DAILY ENERGY TO RECEIVER             =           0.00     MWH(TH) (DPTR)",
      "",
      "",
      "  DAILY ENERGY TO WORKING FLUID        =           0.00     MWH(TH) (DPTWF)",
  };
  ASSERT_GE(v.size(), head.size());
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(v[i], head[i]) << "record " << i;
  const int out = find_line(v, "  DAILY ENERGY LOSS DUE TO OUTAGE TIME");
  ASSERT_GE(out, 0);
  EXPECT_EQ(v[static_cast<std::size_t>(out)],
            "  DAILY ENERGY LOSS DUE TO OUTAGE TIME =       11308.80     MWH(TH) (EOUTAGE)");
  // 2 + outage line + five blocks of 13, 18, 10, 12 and 4 records; IFILL = 2: no DHLDH line
  ASSERT_EQ(v.size(), 60u);
  EXPECT_EQ(v[56], "");
  EXPECT_EQ(v[57], "  DAILY HOURS OF TURBINE RATED AND DE-RATED OPERATION     6.500,  1.250"
                   " HOURS (DRTRHR, DDTRHR)");
  EXPECT_EQ(v[58], "  DAILY HOURS OF RECEIVER OPERATION           =     8.750 HRS (DRCVHR)");
  EXPECT_EQ(v[59], " DAILY ENERGY LOST TO FIELD OPERATION LIMITS  =    12.125 MWH (DPWRLS)");
}

TEST(Daytab, ScheduledOutageAndHoldLine) {
  Fixture f;
  SimState& S = f.S;
  set_title(S);
  S.inp.IFILL = 1;
  S.drv.IPRNT = 2;
  S.drv.NDA = 3;
  S.drv.ISCHED = 1;
  S.tot.DHLDH = 0.875f;
  daily_tabulation(S, f.io);
  const auto v = lines_of(f.prt.str());
  ASSERT_EQ(v.size(), 61u);
  EXPECT_EQ(v[2], sp(11) + "SCHEDULED OUTAGE ALL DAY");
  EXPECT_EQ(v[3], sp(20) + "DAILY TABULATION   DAY   3");
  EXPECT_EQ(v[60], " DHLDH=  0.8750000    ");
}

// A day without detail prints one line, and only when energy was defocused for storage.
TEST(Daytab, DayWithoutDetail) {
  struct Case {
    int32_t IPRNT;
    float DSUPTR;
    std::string want;
  };
  const Case cases[] = {
      {0, 0.0f, ""},
      {0, 2.5f, " DSUPTR =    2.500000     ON DAY           17\n"},
      {-1, 2.5f, " DSUPTR =    2.500000     ON DAY           17\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.S.drv.IPRNT = c.IPRNT;
    f.S.drv.NDA = 17;
    f.S.tot.DSUPTR = c.DSUPTR;
    f.S.inp.IFILL = 1;
    daily_tabulation(f.S, f.io);
    EXPECT_EQ(f.prt.str(), c.want) << "IPRNT " << c.IPRNT << " DSUPTR " << c.DSUPTR;
  }
}

}  // namespace
}  // namespace albedra
