// Free-form records: a blank, then texts unchanged, integers in 12 columns, reals in 15.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "io/format.h"

namespace albedra {
namespace {

template <class... Ts>
std::string L(const Ts&... xs) {
  std::ostringstream o;
  LIST(o, xs...);
  return o.str();
}

std::string real15(float v) {
  char t[15];
  EXPECT_EQ(list_real(t, v), 15u);
  return std::string(t, 15);
}

std::string int12(int32_t v) {
  char t[12];
  EXPECT_EQ(list_int(t, v), 12u);
  return std::string(t, 12);
}

TEST(ListTest, Records) {
  EXPECT_EQ(L("*******   BEGINNING OF DAY ", 5), " *******   BEGINNING OF DAY            5\n");
  EXPECT_EQ(L(" HOLD THERMAL LOSS=", 2.5f), "  HOLD THERMAL LOSS=   2.500000    \n");
  EXPECT_EQ(L("DSUPTR = ", 12.25f, " ON DAY ", 31),
            " DSUPTR =    12.25000     ON DAY           31\n");
  EXPECT_EQ(L(A4("ABCDEFG")), " ABCDEFG\n");
  EXPECT_EQ(L(), " \n");
}

TEST(ListTest, LongRecordStaysOne) {
  std::string want = " ";
  for (int i = 0; i < 20; ++i) want += "   1.000000    ";
  want += "\n";
  EXPECT_EQ(L(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
              1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f),
            want);
}

TEST(ListTest, Integers) {
  EXPECT_EQ(int12(0), "           0");
  EXPECT_EQ(int12(-17), "         -17");
  EXPECT_EQ(int12(std::numeric_limits<int32_t>::min()), " -2147483648");
}

TEST(ListTest, Reals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float v;
    const char* want;
  } cases[] = {
      {1.0f, "   1.000000    "},
      {-3.5f, "  -3.500000    "},
      {0.1f, "  0.1000000    "},
      {-0.12345678f, " -0.1234568    "},
      {123456.78f, "   123456.8    "},    // the float is 123456.78125
      {9999999.0f, "   9999999.    "},
      {9999999.5f, "  1.0000000E+07"},    // the float is 10 000 000
      {-1.0e10f, " -1.0000000E+10"},
      {0.09999999f, "  9.9999987E-02"},   // the float is 0.0999999866
      {1.0e-40f, "  9.9999461E-41"},      // subnormal
      // within rounding of a decade bound the form of the decade above is used
      {0.099999994f, "  0.1000000    "},
      {99999.99f, "   100000.0    "},     // the float is 99999.9921875
      {9.9999995f, "   10.00000    "},     // the float is 9.99999905
      {0.0f, "  0.0000000    "},
      {-0.0f, "  0.0000000    "},
      {nan, "        NaN    "},
      {inf, "   Infinity    "},
      {-inf, "  -Infinity    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(real15(c.v), c.want);
  }
}

}  // namespace
}  // namespace albedra
