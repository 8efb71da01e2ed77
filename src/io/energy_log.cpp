#include "io/energy_log.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "io/format.h"

namespace albedra {

namespace {

const PreparedFormat RECORD("2F8.3, 2I2");
constexpr std::size_t RECORD_CHARS = 21;

// "000".."999": three digits of each number below a thousand.
struct Digits3 {
  char d[1000][4];
  constexpr Digits3() : d{} {
    for (int i = 0; i < 1000; ++i) {
      d[i][0] = static_cast<char>('0' + i / 100);
      d[i][1] = static_cast<char>('0' + i / 10 % 10);
      d[i][2] = static_cast<char>('0' + i % 10);
      d[i][3] = 0;
    }
  }
};
constexpr Digits3 DIGITS3;

// F8.3 of v into p[0..8), as the record writer writes it (the value rounded once, ties to
// even, to thousandths); false when v is not finite or its text does not fit, which the
// record writer then writes.
bool put_f83(char* p, float v) {
  if (!std::isfinite(v)) return false;
  const double ax = std::fabs(static_cast<double>(v));
  const double x = ax * 1000.0;
  if (!(x < 1.0e7)) return false;
  // Adding and taking away 2**52 rounds a double in [0, 2**52) to an integer in the current
  // (default: to nearest, ties to even) rounding mode: what nearbyint gives.
  constexpr double TWO52 = 4503599627370496.0;
  const auto u = static_cast<uint32_t>((x + TWO52) - TWO52);
  const uint32_t ip = u / 1000, fp = u % 1000;
  const bool neg = std::signbit(v);
  // Integer digits (a 0 when there are none), the point and three decimals, right-aligned.
  const int idigits = ip >= 10000 ? 5 : ip >= 1000 ? 4 : ip >= 100 ? 3 : ip >= 10 ? 2 : 1;
  if (idigits + 4 + (neg ? 1 : 0) > 8) return false;
  char b[12];
  std::memset(b, ' ', 4);
  std::memcpy(b + 4, DIGITS3.d[ip % 1000], 4);  // b[4..7): the last three integer digits
  if (idigits == 4) b[3] = static_cast<char>('0' + ip / 1000);
  b[7] = '.';
  std::memcpy(b + 8, DIGITS3.d[fp], 4);
  // The integer digits start at 7 - idigits; blanks before them (the sign just before).
  for (int i = 4; i < 7 - idigits; ++i) b[i] = ' ';
  if (neg) b[6 - idigits] = '-';
  std::memcpy(p, b + 3, 8);
  return true;
}

// I2 of a flag of 0..9 into p[0..2); false for another value.
bool put_i2(char* p, int32_t i) {
  if (i < 0 || i > 9) return false;
  p[0] = ' ';
  p[1] = static_cast<char>('0' + i);
  return true;
}

// The record's usual text into p[0..RECORD_CHARS); false when the record writer writes it.
bool lay_out_record(char* p, const EnergyRecord& r) {
  if (put_f83(p, r.GPFT) && put_f83(p + 8, r.PARMW) && put_i2(p + 16, r.IFORC) && put_i2(p + 18, r.ISCHED)) {
    p[20] = '\n';
    return true;
  }
  return false;
}

void put(std::string& text, const char* b, std::size_t n) { text.append(b, n); }
void put(std::ostream& os, const char* b, std::size_t n) { os.write(b, static_cast<std::streamsize>(n)); }

// A record laid out directly where its values allow it, else by the record writer.
template <class Sink>
void energy_record_to(Sink& out, const EnergyRecord& r) {
  char b[RECORD_CHARS];
  if (lay_out_record(b, r)) {
    put(out, b, RECORD_CHARS);
  } else {
    WRITE(out, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
  }
}

}  // namespace

void append_energy_record(std::string& text, const EnergyRecord& r) { energy_record_to(text, r); }

void write_energy_record(std::ostream& os, const EnergyRecord& r) { energy_record_to(os, r); }

void EnergyLog::write(std::ostream& os) const {
  // In blocks of a few thousand records, through room made once (the whole text at once
  // would take as much memory again as the records).  A record with the same bits as the
  // one before (the night's, an outage's) has the same text: it is copied, not made again.
  constexpr std::size_t BLOCK = 64 * 1024;
  const auto buf = std::make_unique_for_overwrite<char[]>(BLOCK + RECORD_CHARS);
  std::size_t n = 0;
  char last[RECORD_CHARS];
  const EnergyRecord* laid = nullptr;  // the record whose text is in `last`
  std::string other;
  for (const EnergyRecord& r : recs_) {
    if (laid == nullptr || std::memcmp(laid, &r, sizeof r) != 0) {
      if (lay_out_record(last, r)) {
        laid = &r;
      } else {
        laid = nullptr;
        other.clear();
        WRITE(other, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
        os.write(buf.get(), static_cast<std::streamsize>(n));
        os.write(other.data(), static_cast<std::streamsize>(other.size()));
        n = 0;
        continue;
      }
    }
    std::memcpy(buf.get() + n, last, RECORD_CHARS);
    n += RECORD_CHARS;
    if (n >= BLOCK) {
      os.write(buf.get(), static_cast<std::streamsize>(n));
      n = 0;
    }
  }
  os.write(buf.get(), static_cast<std::streamsize>(n));
}

}  // namespace albedra
