// Free-form records: a blank, then texts unchanged, integers in 12 columns, reals in 15.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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
  EXPECT_EQ(int12(std::numeric_limits<int32_t>::max()), "  2147483647");
  EXPECT_EQ(int12(9), "           9");
  EXPECT_EQ(int12(10), "          10");
  EXPECT_EQ(int12(-1), "          -1");
  EXPECT_EQ(int12(-1000000000), " -1000000000");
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
      // the form and the decimals follow from the value rounded to seven digits
      {0.099999994f, "  9.9999994E-02"},  // the float is 0.0999999940
      {99999.99f, "   99999.99    "},     // the float is 99999.9921875
      {9.9999995f, "   9.999999    "},     // the float is 9.99999905
      {1.0e-6f, "  1.0000000E-06"},       // 9.99999997475E-07: the eighth digit carries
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

// At and around every power of ten from 1E-3 to 1E8 (the float below, the float nearest,
// the float above), in both signs: the form and the number of decimals follow from the
// exact value rounded once to seven significant digits.
TEST(ListTest, DecadeBounds) {
  struct Case {
    float v;
    const char* want;  // of v; -v is the same with a minus sign before the first digit
  };
  const Case cases[] = {
      {.v = 0x1.0624dcp-10f, .want = "  9.9999993E-04"},  // 0.000999999931
      {.v = 0x1.0624dep-10f, .want = "  1.0000000E-03"},  // 0.00100000005
      {.v = 0x1.0624e0p-10f, .want = "  1.0000002E-03"},  // 0.00100000016
      {.v = 0x1.47ae12p-7f, .want = "  9.9999988E-03"},   // 0.00999999885
      {.v = 0x1.47ae14p-7f, .want = "  9.9999998E-03"},   // 0.00999999978
      {.v = 0x1.47ae16p-7f, .want = "  1.0000001E-02"},   // 0.0100000007
      {.v = 0x1.999998p-4f, .want = "  9.9999994E-02"},   // 0.0999999940
      {.v = 0x1.99999ap-4f, .want = "  0.1000000    "},   // 0.100000001
      {.v = 0x1.99999cp-4f, .want = "  0.1000000    "},   // 0.100000009
      {.v = 0x1.fffffep-1f, .want = "  0.9999999    "},   // 0.999999940
      {.v = 0x1.000000p+0f, .want = "   1.000000    "},
      {.v = 0x1.000002p+0f, .want = "   1.000000    "},   // 1.00000012
      {.v = 0x1.3ffffep+3f, .want = "   9.999999    "},   // 9.99999905
      {.v = 0x1.400000p+3f, .want = "   10.00000    "},
      {.v = 0x1.400002p+3f, .want = "   10.00000    "},   // 10.0000010
      {.v = 0x1.8ffffep+6f, .want = "   99.99999    "},   // 99.9999924
      {.v = 0x1.900000p+6f, .want = "   100.0000    "},
      {.v = 0x1.900002p+6f, .want = "   100.0000    "},   // 100.000008
      {.v = 0x1.f3fffep+9f, .want = "   999.9999    "},   // 999.999939
      {.v = 0x1.f40000p+9f, .want = "   1000.000    "},
      {.v = 0x1.f40002p+9f, .want = "   1000.000    "},   // 1000.00006
      {.v = 0x1.387ffep+13f, .want = "   9999.999    "},  // 9999.99902
      {.v = 0x1.388000p+13f, .want = "   10000.00    "},
      {.v = 0x1.388002p+13f, .want = "   10000.00    "},  // 10000.0010
      {.v = 0x1.869ffep+16f, .want = "   99999.99    "},  // 99999.9922
      {.v = 0x1.86a000p+16f, .want = "   100000.0    "},
      {.v = 0x1.86a002p+16f, .want = "   100000.0    "},  // 100000.008
      {.v = 0x1.e847fep+19f, .want = "   999999.9    "},  // 999999.938
      {.v = 0x1.e84800p+19f, .want = "   1000000.    "},
      {.v = 0x1.e84802p+19f, .want = "   1000000.    "},  // 1000000.06
      {.v = 0x1.312cfep+23f, .want = "   9999999.    "},
      {.v = 0x1.312d00p+23f, .want = "  1.0000000E+07"},
      {.v = 0x1.312d02p+23f, .want = "  1.0000001E+07"},
      {.v = 0x1.7d783ep+26f, .want = "  9.9999992E+07"},  // 99999992
      {.v = 0x1.7d7840p+26f, .want = "  1.0000000E+08"},
      {.v = 0x1.7d7842p+26f, .want = "  1.0000001E+08"},  // 100000008
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(real15(c.v), c.want);
    std::string neg = c.want;
    const auto first = neg.find_first_not_of(' ');
    neg[first - 1] = '-';
    EXPECT_EQ(real15(-c.v), neg);
  }
}

// Every float as printf writes it (%.6E for the decimal exponent, then %15.7E or %#.*f in
// 11 columns and four blanks): random bit patterns of every magnitude, and the floats next
// to each power of ten.
TEST(ListTest, RealsAsPrintfWritesThem) {
  const auto printf_form = [](float v) {
    char t[80], e[32], fx[32];
    const double x = v;
    std::snprintf(e, sizeof e, "%.6E", x);
    const int X = std::atoi(std::strchr(e, 'E') + 1);
    if (X < -1 || X > 6) {
      std::snprintf(t, sizeof t, "%15.7E", x);
    } else {
      std::snprintf(fx, sizeof fx, "%#.*f", 6 - X, x);
      std::snprintf(t, sizeof t, "%11s    ", fx);
    }
    return std::string(t, 15);
  };
  std::vector<float> values;
  for (int k = -45; k <= 38; ++k) {
    const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    for (float v = std::nextafter(std::nextafter(p, 0.0f), 0.0f), i = 0; i < 5; ++i, v = std::nextafter(v, INFINITY)) {
      if (v != 0.0f) values.push_back(v);  // zero is written apart
    }
  }
  uint32_t bits = 12345u;
  for (int i = 0; i < 100000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    const float v = std::bit_cast<float>(bits);
    if (std::isfinite(v) && v != 0.0f) values.push_back(v);
  }
  int differ = 0;
  for (const float v : values) {
    for (const float s : {v, -v}) {
      if (real15(s) != printf_form(s) && ++differ <= 5) ADD_FAILURE() << std::hexfloat << s << ": " << real15(s);
    }
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace albedra
