#include "io/energy_log.h"

#include <cmath>
#include <cstring>
#include <string>

#include "io/format.h"

namespace albedra {

namespace {

const PreparedFormat RECORD("2F8.3, 2I2");
constexpr std::size_t RECORD_CHARS = 21;

// F8.3 of v into p[0..8), as the record writer writes it (the value rounded once, ties to
// even, to thousandths); false when v is not finite or its text does not fit, which the
// record writer then writes.
bool put_f83(char* p, float v) {
  if (!std::isfinite(v)) return false;
  const double ax = std::fabs(static_cast<double>(v));
  if (!(ax * 1000.0 < 1.0e7)) return false;
  auto u = static_cast<unsigned long long>(std::nearbyint(ax * 1000.0));
  char b[16];
  int q = 16;
  for (int j = 0; j < 3; ++j) {
    b[--q] = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  b[--q] = '.';
  const bool no_int = u == 0;
  while (u != 0) {
    b[--q] = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  const bool neg = std::signbit(v);
  if (no_int && 16 - q + 1 + (neg ? 1 : 0) <= 8) b[--q] = '0';
  if (neg) b[--q] = '-';
  const int len = 16 - q;
  if (len > 8) return false;
  std::memset(p, ' ', static_cast<std::size_t>(8 - len));
  std::memcpy(p + 8 - len, b + q, static_cast<std::size_t>(len));
  return true;
}

// I2 of a flag of 0..9 into p[0..2); false for another value.
bool put_i2(char* p, int32_t i) {
  if (i < 0 || i > 9) return false;
  p[0] = ' ';
  p[1] = static_cast<char>('0' + i);
  return true;
}

}  // namespace

void append_energy_record(std::string& text, const EnergyRecord& r) {
  char b[RECORD_CHARS];
  if (put_f83(b, r.GPFT) && put_f83(b + 8, r.PARMW) && put_i2(b + 16, r.IFORC) && put_i2(b + 18, r.ISCHED)) {
    b[20] = '\n';
    text.append(b, RECORD_CHARS);
  } else {
    WRITE(text, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
  }
}

void write_energy_record(std::ostream& os, const EnergyRecord& r) {
  char b[RECORD_CHARS];
  if (put_f83(b, r.GPFT) && put_f83(b + 8, r.PARMW) && put_i2(b + 16, r.IFORC) && put_i2(b + 18, r.ISCHED)) {
    b[20] = '\n';
    os.write(b, RECORD_CHARS);
  } else {
    WRITE(os, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
  }
}

void EnergyLog::write(std::ostream& os) const {
  // In blocks of a few thousand records, through room made once (the whole text at once
  // would take as much memory again as the records).
  constexpr std::size_t BLOCK = 64 * 1024;
  std::string text;
  text.reserve(BLOCK + 256);
  for (const EnergyRecord& r : recs_) {
    append_energy_record(text, r);
    if (text.size() >= BLOCK) {
      os.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace albedra
