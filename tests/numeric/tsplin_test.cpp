// Two-level spline table lookup: plain TSPLIN and the prepared table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "state/state.h"
#include "numeric/spline.h"

namespace albedra {
namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

struct Tab {
  std::vector<float> X, Y, Z;
};

// The default field table: elevation rows, azimuth columns.
Tab field_table() {
  const Inputs in{};
  Tab t;
  t.X.assign(in.ELR.data(), in.ELR.data() + 7);
  t.Y.assign(in.AZR.data(), in.AZR.data() + 7);
  t.Z.assign(in.FR.data(), in.FR.data() + 49);
  return t;
}

struct Out {
  float ZI;
  int32_t IERR;
  std::string con;
};

Out plain(const Tab& t, float xi, float yi, int32_t nx = -1, int32_t ny = -1) {
  std::ostringstream con;
  Out o{-5.0f, -1, ""};
  TSPLIN(t.X.data(), nx < 0 ? int32_t(t.X.size()) : nx, t.Y.data(),
         ny < 0 ? int32_t(t.Y.size()) : ny, t.Z.data(), xi, yi, o.ZI, o.IERR, con);
  o.con = con.str();
  return o;
}

TEST(Tsplin, NodesGiveTheTableValues) {
  const Tab t = field_table();
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 7; ++i) {
      const Out o = plain(t, t.X[i], t.Y[j]);
      EXPECT_EQ(o.IERR, 0);
      EXPECT_EQ(o.ZI, t.Z[j * 7 + i]) << i << "," << j;
      EXPECT_EQ(o.con, "");
    }
  }
}

TEST(Tsplin, BoundaryPointsAreInterpolated) {
  const Tab t = field_table();
  const float pts[][2] = {{0, 45}, {89.5f, 45}, {30, 0}, {30, 130}, {89.5f, 130}};
  for (const auto& p : pts) {
    const Out o = plain(t, p[0], p[1]);
    EXPECT_EQ(o.IERR, 0) << p[0] << "," << p[1];
    EXPECT_GE(o.ZI, 0.0f);
    EXPECT_LE(o.ZI, 0.7f);
  }
}

// Reference: /usr/bin/python3 with Debian's python3-scipy: for each azimuth column,
// CubicSpline(ELR, FR(:,j), bc_type='natural') at EL; then CubicSpline(AZR, U, 'natural')
// at AZ (float32 table values and points).
TEST(Tsplin, AgreesWithIndependentNestedNaturalSplines) {
  const Tab t = field_table();
  const double ref[][3] = {{60, 0, 0.652184267},
                           {10, 45, 0.410049449},
                           {33.3, 100, 0.615061127},
                           {80, 125, 0.669925839},
                           {2, 70, 0.142087387}};
  for (const auto& r : ref) {
    const Out o = plain(t, float(r[0]), float(r[1]));
    EXPECT_EQ(o.IERR, 0);
    EXPECT_NEAR(o.ZI, r[2], 1e-6) << r[0] << "," << r[1];
  }
}

TEST(Tsplin, TableFlatInTheSecondVariableGivesTheOneDimensionalSpline) {
  Tab t{{0, 1, 2, 3}, {10, 20, 30, 40, 50}, {}};
  for (int j = 0; j < 5; ++j)
    for (float v : {0.0f, 1.0f, 0.0f, 1.0f}) t.Z.push_back(v);
  for (float yi : {10.0f, 17.5f, 33.0f, 50.0f}) {
    EXPECT_FLOAT_EQ(plain(t, 0.5f, yi).ZI, 0.75f);  // the spline of y = 0, 1, 0, 1 at 0.5
    EXPECT_FLOAT_EQ(plain(t, 1.5f, yi).ZI, 0.5f);
  }
}

// A table declared 7 x 7 but used with 5 rows is read five values to a column.
TEST(Tsplin, LeadingDimensionIsTheCountUsed) {
  Tab t = field_table();
  std::vector<float> Z(49);
  for (int k = 0; k < 49; ++k) Z[k] = 0.01f * k;
  t.Z = Z;
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 5; ++i) {
      const Out o = plain(t, t.X[i], t.Y[j], 5, 7);
      EXPECT_EQ(o.IERR, 0);
      EXPECT_EQ(o.ZI, Z[j * 5 + i]);
    }
  }
}

TEST(Tsplin, FailureCodesAndMessages) {
  const Tab f = field_table();
  Tab rx = f;
  rx.X[3] = rx.X[2];  // repeated elevation
  Tab ry = f;
  ry.Y[6] = ry.Y[5];  // repeated azimuth
  Tab big{std::vector<float>(21), {0, 1, 2, 3}, std::vector<float>(84, 1.0f)};
  for (int i = 0; i < 21; ++i) big.X[i] = float(i);
  Tab bigy{{0, 1, 2, 3}, std::vector<float>(21), std::vector<float>(84, 1.0f)};
  for (int j = 0; j < 21; ++j) bigy.Y[j] = float(j);
  const std::string few = "  SPLIFT-THERE WERE LESS THAN 4 DATA VALUES.\n";
  const std::string order = "  SPLIFT-THE ABSCISSAS WERE NOT STRICTLY INCREASING.\n";
  struct Case {
    const Tab* t;
    float xi, yi;
    int32_t nx, ny;
    int32_t ierr;
    std::string con;
  } cases[] = {
      {&f, -0.01f, 30, 7, 7, 1, "  X VALUE OUT OF RANGE\n"},
      {&f, 89.6f, 30, 7, 7, 1, "  X VALUE OUT OF RANGE\n"},
      {&f, -1, 30, 1, 7, 1, "  X VALUE OUT OF RANGE\n"},  // range first, even with one row
      {&f, 30, -1, 7, 7, 2, " Y VALUE OUT OF RANGE\n"},
      {&f, 30, 131, 7, 7, 2, " Y VALUE OUT OF RANGE\n"},
      {&f, 0, 30, 1, 7, 3, " NUMBER OF X OR Y VALUES IS ONE OR LESS\n"},
      {&f, 30, 0, 7, 1, 3, " NUMBER OF X OR Y VALUES IS ONE OR LESS\n"},
      {&big, 5, 1, 21, 4, 8, " ONE DIMENSION OF THE ARRAY OF VALUES EXCEEDS 20\n"},
      {&bigy, 1, 5, 4, 21, 8, " ONE DIMENSION OF THE ARRAY OF VALUES EXCEEDS 20\n"},
      {&f, 10, 30, 3, 7, 4, few + " ERROR IN LEVEL ONE SPLIFT\n"},
      {&rx, 10, 30, 7, 7, 4, order + " ERROR IN LEVEL ONE SPLIFT\n"},
      {&f, 10, 30, 7, 3, 6, few + " ERROR IN LEVEL TWO SPLIFT\n"},
      {&ry, 10, 30, 7, 7, 6, order + " ERROR IN LEVEL TWO SPLIFT\n"},
      // Points that are not numbers pass the range tests and are refused by the evaluations.
      {&f, NaN, 30, 7, 7, 5, " ERROR IN LEVEL ONE SPLINT\n"},
      {&f, 30, NaN, 7, 7, 7, " ERROR IN LEVEL TWO SPLINT\n"},
  };
  for (const Case& c : cases) {
    const Out o = plain(*c.t, c.xi, c.yi, c.nx, c.ny);
    EXPECT_EQ(o.IERR, c.ierr) << c.con;
    EXPECT_EQ(o.con, c.con);
    EXPECT_EQ(o.ZI, -5.0f) << c.con;  // kept on failure
  }
}

// The prepared table gives bit for bit what the plain lookup gives: value, code, messages.
void expect_same_as_plain(const Tab& t, int32_t nx, int32_t ny) {
  Table2 T;
  prepare_table2(T, t.X.data(), nx, t.Y.data(), ny, t.Z.data());
  ASSERT_TRUE(T.ready);
  const float x0 = t.X[0], x1 = t.X[std::max(nx, 1) - 1];
  const float y0 = t.Y[0], y1 = t.Y[std::max(ny, 1) - 1];
  std::vector<float> xs = {x0, x1, NaN, x0 - 1.0f, x1 + 1.0f};
  std::vector<float> ys = {y0, y1, NaN, y0 - 1.0f, y1 + 1.0f};
  for (int k = 0; k <= 12; ++k) {
    xs.push_back(x0 + (x1 - x0) * float(k) / 12.0f);
    ys.push_back(y0 + (y1 - y0) * float(12 - k) / 12.0f);
  }
  for (int i = 0; i < nx && i < int(t.X.size()); ++i) xs.push_back(t.X[i]);
  for (int j = 0; j < ny && j < int(t.Y.size()); ++j) ys.push_back(t.Y[j]);
  int n = 0;
  std::vector<float> fx, fy, fz;  // the clean points, for the lookups side by side
  for (float xi : xs) {
    for (float yi : ys) {
      const Out a = plain(t, xi, yi, nx, ny);
      // clean: the lookup succeeds and writes nothing
      ASSERT_EQ(table2_fits(T, xi, yi), a.IERR == 0 && a.con.empty()) << xi << "," << yi;
      if (table2_fits(T, xi, yi)) {
        fx.push_back(xi);
        fy.push_back(yi);
        fz.push_back(a.ZI);
      }
      std::ostringstream con;
      Out b{-5.0f, -1, ""};
      TSPLIN(T, xi, yi, b.ZI, b.IERR, con);
      b.con = con.str();
      ASSERT_EQ(a.IERR, b.IERR) << xi << "," << yi;
      ASSERT_EQ(a.con, b.con) << xi << "," << yi;
      ASSERT_EQ(std::memcmp(&a.ZI, &b.ZI, sizeof(float)), 0) << xi << "," << yi;
      ++n;
    }
  }
  EXPECT_GT(n, 300);
  // side by side, in groups and one by one (every count up to a few groups)
  for (std::size_t count : {fx.size(), fx.size() - fx.size() % 4 + 1, std::size_t{3}, std::size_t{6}}) {
    count = std::min(count, fx.size());
    std::vector<float> z(count, NaN);
    table2_values(T, fx.data(), fy.data(), z.data(), count);
    for (std::size_t k = 0; k < count; ++k) {
      ASSERT_EQ(std::memcmp(&z[k], &fz[k], sizeof(float)), 0) << fx[k] << "," << fy[k];
    }
  }
}

TEST(TsplinPrepared, SameAsPlainOnGoodTables) {
  expect_same_as_plain(field_table(), 7, 7);
  expect_same_as_plain(field_table(), 5, 6);
  const Inputs in{};
  Tab e;
  e.X.assign(in.CEPSS.data(), in.CEPSS.data() + 6);
  e.Y.assign(in.REPSS.data(), in.REPSS.data() + 4);
  e.Z.assign(in.FEPSS.data(), in.FEPSS.data() + 24);
  expect_same_as_plain(e, 6, 4);
  Tab w{{0, 1, 2.5f, 3, 5, 6.25f}, {-2, 0, 1, 4, 4.5f}, {}};
  for (int k = 0; k < 30; ++k) w.Z.push_back(float((k * 7919) % 23) * 0.37f - 3.0f);
  expect_same_as_plain(w, 6, 5);
}

// At the last knot of the second variable a lookup takes the last column's value when that
// gives the same bits; the tables here make it give way (a zero there, values whose fits
// could overflow) and must still match the plain lookup.
TEST(TsplinPrepared, SameAsPlainAtTheLastKnot) {
  const Inputs in{};
  Tab e;
  e.X.assign(in.CEPSS.data(), in.CEPSS.data() + 6);
  e.Y.assign(in.REPSS.data(), in.REPSS.data() + 4);
  e.Z.assign(in.FEPSS.data(), in.FEPSS.data() + 24);
  struct Case {
    const char* name;
    std::vector<float> last_column;  // the table's last column, else the EPGS table's
    float scale;                     // every value times this
    bool shortcut;                   // the last column's value is taken
  };
  const float mz = -0.0f;
  const Case cases[] = {
      {.name = "EPGS table", .last_column = {}, .scale = 1.0f, .shortcut = true},
      {.name = "zeros", .last_column = {0, mz, 0, mz, 0, 0}, .scale = 1.0f, .shortcut = true},
      {.name = "negative zeros", .last_column = {mz, mz, mz, mz, mz, mz}, .scale = 1.0f,
       .shortcut = true},
      {.name = "a zero and negatives", .last_column = {-0.3f, 0, -0.1f, mz, 0.2f, 0.4f},
       .scale = 1.0f, .shortcut = true},
      {.name = "near overflow", .last_column = {}, .scale = 3.0e38f, .shortcut = false},
      {.name = "large", .last_column = {}, .scale = 1.0e29f, .shortcut = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tab t = e;
    for (std::size_t i = 0; i < c.last_column.size(); ++i) t.Z[18 + i] = c.last_column[i];
    for (float& z : t.Z) z *= c.scale;
    Table2 T;
    prepare_table2(T, t.X.data(), 6, t.Y.data(), 4, t.Z.data());
    EXPECT_EQ(T.top_is_last_column, c.shortcut);
    expect_same_as_plain(t, 6, 4);
  }
}

TEST(TsplinPrepared, SameAsPlainOnFailingTables) {
  const Tab f = field_table();
  expect_same_as_plain(f, 3, 7);  // too few rows
  expect_same_as_plain(f, 7, 3);  // too few columns
  expect_same_as_plain(f, 1, 7);
  expect_same_as_plain(f, 7, 0);
  Tab rx = f;
  rx.X[6] = rx.X[5];
  expect_same_as_plain(rx, 7, 7);
  Tab ry = f;
  ry.Y[1] = ry.Y[0];
  expect_same_as_plain(ry, 7, 7);
  Tab bigy{{0, 1, 2, 3}, std::vector<float>(21), std::vector<float>(84, 1.0f)};
  for (int j = 0; j < 21; ++j) bigy.Y[j] = float(j);
  expect_same_as_plain(bigy, 4, 21);
  Tab big{std::vector<float>(21), {0, 1, 2, 3}, std::vector<float>(84, 1.0f)};
  for (int i = 0; i < 21; ++i) big.X[i] = float(i);
  expect_same_as_plain(big, 21, 4);
}

}  // namespace
}  // namespace albedra
