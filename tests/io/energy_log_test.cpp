// The energy file's records: the usual values laid out directly give the bytes of the record
// writer's "2F8.3, 2I2", and every other value is left to the record writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "io/energy_log.h"
#include "io/format.h"

namespace albedra {
namespace {

std::string by_the_writer(const EnergyRecord& r) {
  std::ostringstream os;
  WRITE(os, "2F8.3, 2I2", r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
  return os.str();
}

TEST(EnergyRecord, BytesOfTheRecordWriter) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 0.0005f, 0.0015f, 0.0025f, 0.00049999f, 0.3096f, 1.2345f, 9.9995f,
                          -0.0004f, -0.0006f, -1.5f, -99.9994f, -999.999f, -1000.0f, 99.9999f, 999.9995f,
                          9999.999f, 9999.9995f, 10000.0f, 123456.7f, 1.0e-30f, 5.0e7f, inf, -inf,
                          std::numeric_limits<float>::quiet_NaN(), 13.568f, 0.125f, 0.0625f};
  const int32_t flags[] = {0, 1, 9, 10, -1, 99, 100, -10};
  std::size_t compared = 0;
  for (float g : values) {
    for (float p : values) {
      for (int32_t f : flags) {
        const EnergyRecord r{g, p, f, f == 1 ? 0 : 1};
        std::ostringstream os;
        write_energy_record(os, r);
        std::string appended = "x";
        append_energy_record(appended, r);
        const std::string want = by_the_writer(r);
        ASSERT_EQ(os.str(), want) << g << " " << p << " " << f;
        ASSERT_EQ(appended, "x" + want) << g << " " << p << " " << f;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, std::size(values) * std::size(values) * std::size(flags));
  // A dense sweep through the ranges where the text fits, ties of thousandths included.
  for (float base : {0.0f, 0.9995f, 9.9985f, 99.9985f, 999.9985f, 9999.9985f}) {
    float v = base;
    for (int i = 0; i < 4000; ++i, v = std::nextafter(v, 2.0f * base + 1.0f)) {
      for (float s : {v, -v}) {
        std::string appended;
        append_energy_record(appended, {s, 0.0f, 0, 0});
        ASSERT_EQ(appended, by_the_writer({s, 0.0f, 0, 0})) << s;
      }
    }
  }
  // 0.0625 is 62.5 thousandths exactly: the tie goes to the even 62
  EXPECT_EQ(by_the_writer({0.0625f, 13.568f, 0, 1}), "   0.062  13.568 0 1\n");
}

// The log's text is its records' texts one after the other, through runs of equal records
// (0 and -0 are not equal), records the record writer writes, and more than a block.
TEST(EnergyRecord, LogWritesEveryRecordInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const EnergyRecord pattern[] = {{0.0f, 0.31f, 0, 0}, {0.0f, 0.31f, 0, 0}, {-0.0f, 0.31f, 0, 0},
                                  {0.0f, 0.31f, 0, 0}, {nan, 0.31f, 0, 0},  {nan, 0.31f, 0, 0},
                                  {1.5f, 2.0f, 1, 0},  {1.5f, 2.0f, 1, 0},  {1.5f, 2.0f, 12, 0},
                                  {1.5f, 2.0f, 12, 0}, {1.5f, 2.0f, 0, 1},  {123456.7f, 0.0f, 0, 0}};
  EnergyLog log(1);
  std::string want;
  for (int i = 0; i < 800; ++i) {
    for (std::size_t k = 0; k < std::size(pattern); ++k) {
      EnergyRecord r = pattern[k];
      if (k == 6 && i % 3 == 0) r.GPFT = static_cast<float>(i);
      log.add(r);
      want += by_the_writer(r);
    }
  }
  std::ostringstream os;
  log.write(os);
  EXPECT_EQ(os.str(), want);
}

}  // namespace
}  // namespace albedra
