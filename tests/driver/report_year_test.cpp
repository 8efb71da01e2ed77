// The annual part: yearly tabulation, characteristics, efficiency table, plant summary.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/report.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;
using test::lines_of;

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Index of the first line at or after from that starts with prefix, or -1.
int find_line(const std::vector<std::string>& v, const std::string& prefix, int from = 0) {
  for (std::size_t i = static_cast<std::size_t>(from); i < v.size(); ++i) {
    if (v[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The records from index at on must be want.
void expect_block(const std::vector<std::string>& v, int at, const std::vector<std::string>& want) {
  ASSERT_GE(at, 0);
  ASSERT_LE(static_cast<std::size_t>(at) + want.size(), v.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(v[static_cast<std::size_t>(at) + i], want[i]) << "record " << at + static_cast<int>(i);
  }
}

const std::string BAR = " I-------------------------I";

// Run totals chosen so that every quantity of the summary comes out round:
// insolation 1000 = 250 outage + 750 on the field; 360 sent to the receiver (field
// efficiency 0.48, 0.5333 without the 0.9 reflectivity); receiver 264 / 330 = 0.8;
// piping 257.4 / 264 = 0.975; storage 225 / 250 = 0.9; EPGS 90 / 225 = 0.4; net 72.
void chosen_totals(SimState& S) {
  Totals& t = S.tot;
  S.inp.RFLCTY = 0.9f;
  S.inp.NDAL = 5;
  S.run.IYEAR = 1977;
  std::memset(S.run.TITLE, ' ', 80);
  std::memcpy(S.run.TITLE, "ANNUAL TEST", 11);
  t.YEOUTAGE = 250.0f;
  t.YDNI = 750.0f;
  t.YPTR = 300.0f;
  t.YSPTR = 15.0f;
  t.YSUPTR = 30.0f;
  t.YPLRMF = 15.0f;
  t.YPTWF = 264.0f;
  t.YRSTRT = 6.0f;
  t.YPWF = 257.4f;
  t.YPTS = 250.0f;
  t.YPTT = 225.0f;
  t.YGPFT = 90.0f;
  t.YPFT = 72.0f;
  t.YBOPPAR = 10.0f;
  t.YTPPAR = 5.0f;
  t.YSPPAR = 2.5f;
  t.YPMPAR = 1.25f;
  t.YSDPAR = 0.5f;
  t.YPARN = 19.25f;
  t.YPWRLS = 12.5f;
}

TEST(Annual, PlantSummaryBlocks) {
  Fixture f;
  SimState& S = f.S;
  chosen_totals(S);
  annual_report(S, f.io);
  const auto v = lines_of(f.prt.str());

  const int title = find_line(v, "1ANNUAL TEST");
  ASSERT_GE(title, 0);
  expect_block(v, title + 1,
               {"", sp(7) + "PLANT SUMMARY - DAYS 1 TO   5 YEAR 1977", "",
                "     EFFICIENCY        (MWHRS)           ENERGY LOSSES ",
                sp(12) + BAR + "   (MWHRS)", sp(12) + " I     TOTAL INSOLATION    I",
                sp(12) + " I          1000.00        I", sp(12) + BAR, sp(26) + "V"});

  // availability 1 - 250 / 1000
  expect_block(v, find_line(v, sp(12) + BAR + " OUTAGE LOSSES"),
               {sp(12) + BAR + " OUTAGE LOSSES",
                sp(7) + "0.750 I     AVAILABLE ENERGY    I     250.00 (YEOUTAGE)",
                sp(12) + " I           750.00        I", sp(12) + BAR, sp(26) + "V"});

  // reflectivity loss 0.1 * 750 = 75; geometric loss (1 - 0.5333) * 675 = 315;
  // redirected 675 - 315 = 360
  expect_block(v, find_line(v, sp(12) + BAR + " FIELD LOSSES"),
               {sp(12) + BAR + " FIELD LOSSES",
                sp(7) + "0.900 I    REDIRECTED ENERGY    I      75.00 REFLECTIVITY LOSS",
                sp(7) + "0.533 I           360.00        I     315.00 COSINE, SHADOWING, BLOCKING,",
                sp(12) + BAR + "              SPILLAGE, TRANSMISION (AND OPERATION LIMITS=  12.50)",
                sp(26) + "V"});

  // defocus (360 - 30) / 360; incident 360 - 30
  expect_block(v, find_line(v, sp(12) + BAR + " STORAGE FULL OR"),
               {sp(12) + BAR + " STORAGE FULL OR  CHARGING HX IN STARTUP",
                sp(7) + "0.917 I  RCVR INCIDENT ENERGY   I      30.00 DEFOCUS HELIOSTATS (YSUPTR)",
                sp(12) + " I           330.00        I", sp(12) + BAR, sp(26) + "V"});

  // absorptance (1 - 0.948) * 300 = 15.6; thermal loss 300 - 15.6 - 6 - 264 = 14.4
  expect_block(v, find_line(v, sp(12) + BAR + " RECEIVER LOSSES"),
               {sp(12) + BAR + " RECEIVER LOSSES",
                sp(12) + " I        RECEIVER         I      15.00 RCVR MIN FLOW (YPLRMF)",
                sp(12) + " I     ABSORBED ENERGY     I      15.00 SURPLUS ENERGY TO  RCVR (PTR TOO "
                         "BIG) DEFOCUS HELIOSTATS (YSPTR)",
                sp(7) + "0.800 I                         I      15.60 ABSORPTANCE",
                sp(12) + " I           264.00        I      14.40 THERMAL LOSS (RADIATION AND "
                         "CONVECTION)",
                sp(12) + BAR + "       6.00 RCVR STARTUP (YRSTRT)", sp(26) + "V"});

  // chain 0.8 * (0.5333 * 0.75 * 0.9 * 0.9167 * 0.8 * 0.975 * 0.9 * 0.4) = 0.0741;
  // overall 72 / 1000
  expect_block(v, find_line(v, sp(12) + BAR + " AUXILIARY ENERGY"),
               {sp(12) + BAR + " AUXILIARY ENERGY",
                sp(12) + " I       NET ENERGY        I      10.00 BALANCE OF PLANT (YBOPPAR)",
                sp(7) + "0.800 I         OUTPUT          I       5.00 TURBINE PLANT (YTPPAR)",
                sp(12) + " I                         I       2.50 SOLAR PLANT (YSPPAR)",
                sp(12) + " I            72.00 MWHe   I       1.25 OVERNIGHT  (YPMPAR)",
                sp(12) + BAR + "       0.50 SHUTDOWN (YSDPAR)",
                sp(7) + "0.074" + sp(28) + "(     19.25 TOTAL AUX ENERGY (YPARN))", "",
                sp(7) + "0.072 OVERALL PLANT EFFICIENCY (TOTAL NET ELECTRICITY/TOTAL DNI ON "
                        "FIELD)"});
  EXPECT_EQ(v.back(), sp(7) + "0.072 OVERALL PLANT EFFICIENCY (TOTAL NET ELECTRICITY/TOTAL DNI "
                              "ON FIELD)");
}

// NDAL with four digits in the yearly tabulation, three in the summary heading and footnote.
TEST(Annual, LastDayWidths) {
  struct Case {
    int32_t NDAL;
    std::string i4, i3;
  };
  const Case cases[] = {{5, "   5", "  5"}, {365, " 365", "365"}};
  for (const Case& c : cases) {
    Fixture f;
    SimState& S = f.S;
    chosen_totals(S);
    S.inp.NDAL = c.NDAL;
    S.stg.ES = 41.25f;
    annual_report(S, f.io);
    const auto v = lines_of(f.prt.str());
    SCOPED_TRACE(testing::Message() << "NDAL " << c.NDAL);
    EXPECT_GE(find_line(v, " " + sp(19) + "YEARLY TABULATION DAYS  1 TO" + c.i4), 0);
    EXPECT_GE(find_line(v, sp(7) + "PLANT SUMMARY - DAYS 1 TO " + c.i3 + " YEAR 1977"), 0);
    EXPECT_GE(find_line(v, sp(26) + "V" + sp(16) + "*   41.25 MWHRS IN STORAGE AT END OF DAY " +
                               c.i3),
              0);
  }
}

TEST(Annual, StorageReachedLine) {
  struct Case {
    float ESPEAK, EMAX;
    std::string pct;
  };
  const Case cases[] = {
      {330.0f, 330.0f, "100.00"},  // a step ended with a full storage
      {82.5f, 330.0f, " 25.00"},
      {0.0f, 0.0f, "   NaN"},   // no storage at all
      {10.0f, 0.0f, "   NaN"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.S.tot.ESPEAK = c.ESPEAK;
    f.S.inp.EMAX = c.EMAX;
    annual_report(f.S, f.io);
    const auto v = lines_of(f.prt.str());
    const int at = find_line(v, " STORAGE REACHED");
    ASSERT_GE(at, 0);
    EXPECT_EQ(v[static_cast<std::size_t>(at)], " STORAGE REACHED " + c.pct + "% OF CAPACITY")
        << "ESPEAK " << c.ESPEAK << " EMAX " << c.EMAX;
  }
}

// With a holding receiver the hold losses come out of the totals after the characteristics.
TEST(Annual, HoldCorrectionAfterTheNote) {
  const std::string note =
      "  ALL OF THE FOLLOWING CALUCLATIONS HAVE BEEN CORRECTED FOR RCVR HOLD LOSSES--THOSE "
      "ABOVE HAVE NOT";
  for (int32_t IFILL : {1, 2}) {
    Fixture f;
    SimState& S = f.S;
    chosen_totals(S);
    S.inp.IFILL = IFILL;
    S.tot.THLDH = 24.0f;
    S.tot.THLDT = 12.5f;
    annual_report(S, f.io);
    const auto v = lines_of(f.prt.str());
    SCOPED_TRACE(testing::Message() << "IFILL " << IFILL);
    // the tabulation is never corrected
    const int tab = find_line(v, " YEARLY ENERGY TO WORKING FLUID");
    ASSERT_GE(tab, 0);
    EXPECT_EQ(v[static_cast<std::size_t>(tab)],
              " YEARLY ENERGY TO WORKING FLUID        =         264.00     MWH(TH) (YPTWF)");
    const int hold = find_line(v, "  TOTAL HOLD THERMAL LOSSES=");
    const int chars = find_line(v, sp(10) + " TURBINE NET POWER");
    const int at = find_line(v, note);
    const int eff = find_line(v, sp(15) + "DESIGN POINT EFF.");
    const int piping = find_line(v, " PIPING   ");
    const int box = find_line(v, sp(12) + " I     ABSORBED ENERGY");
    ASSERT_GE(chars, 0);
    ASSERT_GE(eff, 0);
    ASSERT_GE(piping, 0);
    ASSERT_GE(box, 0);
    const std::string& fluid = v[static_cast<std::size_t>(box) + 2];
    if (IFILL == 1) {
      EXPECT_EQ(v[static_cast<std::size_t>(hold)],
                "  TOTAL HOLD THERMAL LOSSES=   24.00000     MWHR (ENERGY RETURNED TO RCVR FROM "
                "STORAGE");
      EXPECT_EQ(v[static_cast<std::size_t>(hold) + 1], "   TOTAL RECEIVER HOLD TIME=   12.50000     HRS");
      EXPECT_GT(at, chars);
      EXPECT_LT(at, eff);
      // piping (257.4 - 24) / (264 - 24) = 0.9725; the receiver box shows 264 - 24
      EXPECT_EQ(v[static_cast<std::size_t>(piping)].substr(38), "   0.97250");
      EXPECT_EQ(fluid.substr(0, 40), sp(12) + " I           240.00        I");
    } else {
      EXPECT_EQ(hold, -1);
      EXPECT_EQ(at, -1);
      EXPECT_EQ(v[static_cast<std::size_t>(piping)].substr(38), "   0.97500");
      EXPECT_EQ(fluid.substr(0, 40), sp(12) + " I           264.00        I");
    }
  }
}

// A run without any energy: every ratio prints as not a number, the report goes on.
TEST(Annual, ZeroDenominatorsPrintNotANumber) {
  Fixture f;
  SimState& S = f.S;
  S.fld.EFMAX = 0.68f;
  S.fld.IDEFMX = 172;
  S.run.EFRDP = 0.9f;
  annual_report(S, f.io);
  const auto v = lines_of(f.prt.str());
  const int at = find_line(v, " FIELD            ");
  ASSERT_GE(at, 0);
  expect_block(v, at,
               {std::string(" FIELD            ") + "   0.68000" + sp(10) + "       NaN", "",
                std::string(" RECEIVER         ") + "   0.90000" + sp(10) + "       NaN", ""});
  EXPECT_GE(find_line(v, std::string(" THERMAL STORAGE     N/A              ") + "       NaN"), 0);
  EXPECT_GE(find_line(v, std::string(" OVERALL             N/A              ") + "       NaN"), 0);
  EXPECT_GE(find_line(v, sp(10) + " FIELD EFFICIENCY         =     0.68000 ON DAY 172"), 0);
  EXPECT_GE(find_line(v, sp(7) + "  NaN I     AVAILABLE ENERGY    I       0.00 (YEOUTAGE)"), 0);
  EXPECT_EQ(v.back(), sp(7) + "  NaN OVERALL PLANT EFFICIENCY (TOTAL NET ELECTRICITY/TOTAL DNI "
                              "ON FIELD)");
}

}  // namespace
}  // namespace albedra
