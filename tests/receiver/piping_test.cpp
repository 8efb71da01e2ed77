// Piping: the loss is RS times the loss factor at the step's dry bulb, whatever the flow.
#include <gtest/gtest.h>

#include "receiver/piping.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

TEST(Piping, LossByFlowAndTemperature) {
  struct Case {
    const char* name;
    float ptwf, dbt;
    float PWF, PTWF;
  };
  // default table: 0.0003473 at -22 F (0.1267645 MW), 0.0003152 at 50 F (0.115048 MW),
  // 0.000283 at 122 F (0.103295 MW); outside the table its end values
  const Case cases[] = {
      {"no output", 0.0f, 70.0f, 0.0f, 0.0f},
      {"negative output is cleared", -5.0f, 70.0f, 0.0f, 0.0f},
      {"output below the loss", 0.05f, -22.0f, 0.0f, 0.05f},
      {"cold end", 100.0f, -22.0f, 99.8732355f, 100.0f},
      {"below the table", 100.0f, -40.0f, 99.8732355f, 100.0f},
      {"mid table point", 100.0f, 50.0f, 99.884952f, 100.0f},
      {"hot end", 100.0f, 122.0f, 99.896705f, 100.0f},
      {"above the table", 100.0f, 140.0f, 99.896705f, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.S.stp.PTWF = c.ptwf;
    f.S.day.DBT[10] = c.dbt;
    PIPE(f.S, f.io, 10, 1);
    EXPECT_NEAR(f.S.stp.PWF, c.PWF, 2e-5);
    EXPECT_FLOAT_EQ(f.S.stp.PTWF, c.PTWF);
  }
}

TEST(Piping, NoOutputLeavesTheCurveUnused) {
  Fixture f;
  f.S.inp.TXLP[2] = f.S.inp.TXLP[1];  // a table that cannot be fitted
  f.S.stp.PTWF = 0.0f;
  EXPECT_NO_THROW(PIPE(f.S, f.io, 10, 1));
  EXPECT_FLOAT_EQ(f.S.stp.PWF, 0.0f);
  EXPECT_FALSE(f.S.crv.xlp.set);
  EXPECT_TRUE(f.prt.str().empty());
  EXPECT_TRUE(f.con.str().empty());
}

}  // namespace
}  // namespace albedra
