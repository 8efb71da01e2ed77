// EPGS gross efficiency over wet bulb and load.
#include <gtest/gtest.h>

#include "albedra/errors.h"
#include "power/epgs.h"
#include "support/test_support.h"

namespace albedra {
namespace {

using test::Fixture;

TEST(Epss, NodesGiveTheTableValues) {
  Fixture f;
  const Inputs& in = f.S.inp;
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(EPSS(f.S, f.io, in.CEPSS[i], in.REPSS[j]), in.FEPSS[(j - 1) * 6 + i]) << i << j;
  EXPECT_EQ(f.con.str(), "");
}

TEST(Epss, ArgumentsAreClampedIntoTheTable) {
  Fixture f;
  struct Case {
    float wbt, fmf, eff;
  } cases[] = {
      {10, 1.5f, 0.4183f},   // cold, overload
      {100, 2.0f, 0.4183f},  // hot, overload
      {30, 0.0f, 0.3598f},   // no load: the smallest table load
      {80, -1.0f, 0.3598f},
      {-20, 0.5239f, 0.3992f},
  };
  for (const Case& c : cases) EXPECT_EQ(EPSS(f.S, f.io, c.wbt, c.fmf), c.eff) << c.wbt;
  EXPECT_FLOAT_EQ(EPSS(f.S, f.io, 74, 1), 0.4183f);
}

// Five wet bulbs (fewer than the six declared): the table is read five to a load.
TEST(Epss, TableWithFewerTemperatures) {
  Fixture f;
  Inputs& in = f.S.inp;
  in.NREPSS = 5;
  // eff = 0.2 + 0.001 WBT + 0.1 FMF, a plane that the splines reproduce
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 5; ++i)
      in.FEPSS[(j - 1) * 5 + i] = float(0.2 + 0.001 * in.CEPSS[i] + 0.1 * in.REPSS[j]);
  EXPECT_NEAR(EPSS(f.S, f.io, 45, 0.64f), 0.309, 1e-6);
  EXPECT_NEAR(EPSS(f.S, f.io, 80, 0.64f), 0.334, 1e-6);  // clamped to 70
  EXPECT_EQ(EPSS(f.S, f.io, 50, f.S.inp.REPSS[2]), in.FEPSS[5 + 3]);
}

TEST(Epss, BadTableStopsTheRunWithItsRecord) {
  struct Case {
    int32_t nrepss;
    float r2;
    const char* con;
    const char* code;
  } cases[] = {
      {3, 0.5239f, "  SPLIFT-THERE WERE LESS THAN 4 DATA VALUES.\n ERROR IN LEVEL ONE SPLIFT\n",
       "   4"},
      {6, 0.2907f,
       "  SPLIFT-THE ABSCISSAS WERE NOT STRICTLY INCREASING.\n ERROR IN LEVEL TWO SPLIFT\n",
       "   6"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.S.inp.NREPSS = c.nrepss;
    f.S.inp.REPSS[2] = c.r2;
    EXPECT_THROW(EPSS(f.S, f.io, 95.5f, 1.25f), RunTerminated);
    EXPECT_EQ(f.con.str(), c.con);
    EXPECT_EQ(f.prt.str(), std::string("\n\n ERROR") + c.code +
                               "   IN EPSS\n WBT =   95.5000\n FMF =    1.2500\n");
  }
}

}  // namespace
}  // namespace albedra
