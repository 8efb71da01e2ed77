#include "input/weather_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "albedra/errors.h"

namespace albedra {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Parse { OK, BAD, RANGE };

// A real in integer or real notation: [sign] digits [. digits] [E|D [sign] digits].
Parse parse_real(const char* b, const char* e, float& out) {
  // Short decimals without exponent (the usual weather record): at most 7 digits and at
  // most 10 after the point, so that the digits and the power of ten are exact floats and
  // one float division rounds correctly to the nearest real.
  {
    const char* q = b;
    bool neg = false;
    if (q < e && (*q == '+' || *q == '-')) neg = *q++ == '-';
    uint32_t m = 0;
    int digits = 0, significant = 0, frac = -1;
    bool plain = q < e;
    for (; q < e; ++q) {
      if (*q == '.') {
        if (frac >= 0) {
          plain = false;
          break;
        }
        frac = 0;
        continue;
      }
      if (!is_digit(*q)) {
        plain = false;
        break;
      }
      ++digits;
      if (frac >= 0) ++frac;
      if (m == 0 && *q == '0') continue;  // leading zeros are not significant
      m = m * 10 + static_cast<uint32_t>(*q - '0');
      ++significant;
    }
    if (plain && digits > 0 && significant <= 7 && frac <= 10) {
      static constexpr float kPow10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                           1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
      const float x = frac > 0 ? static_cast<float>(m) / kPow10[frac] : static_cast<float>(m);
      out = neg ? -x : x;
      return Parse::OK;
    }
  }
  const char* p = b;
  if (p < e && (*p == '+' || *p == '-')) ++p;
  int digits = 0;
  while (p < e && is_digit(*p)) ++p, ++digits;
  if (p < e && *p == '.') {
    ++p;
    while (p < e && is_digit(*p)) ++p, ++digits;
  }
  if (digits == 0) return Parse::BAD;
  if (p < e && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    int exp_digits = 0;
    while (p < e && is_digit(*p)) ++p, ++exp_digits;
    if (exp_digits == 0) return Parse::BAD;
  }
  if (p != e) return Parse::BAD;

  // from_chars takes no leading '+' and knows no D exponent: read a small stack copy.
  char buf[128];
  std::size_t n = 0;
  for (p = (*b == '+') ? b + 1 : b; p < e; ++p) {
    if (n == sizeof buf) return Parse::RANGE;
    buf[n++] = (*p == 'D' || *p == 'd') ? 'e' : *p;
  }
  auto r = std::from_chars(buf, buf + n, out, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a real reads as zero (or the nearest tiny real); too large is an error.
    double d = 0.0;
    auto rd = std::from_chars(buf, buf + n, d, std::chars_format::general);
    if (rd.ec != std::errc() || !(std::fabs(d) < FLT_MIN)) return Parse::RANGE;
    out = static_cast<float>(d);
    return Parse::OK;
  }
  if (r.ec != std::errc() || r.ptr != buf + n) return Parse::BAD;
  return Parse::OK;
}

// A short decimal read in one pass (see parse_real): on success p is past it; false leaves
// the token to the full reader.
bool quick_real(const char*& p, const char* e, float& out) {
  const char* q = p;
  bool neg = false;
  if (*q == '-' || *q == '+') neg = *q++ == '-';
  uint32_t m = 0;
  int digits = 0, significant = 0, frac = -1;
  for (; q < e; ++q) {
    const char c = *q;
    if (c >= '0' && c <= '9') {
      ++digits;
      if (frac >= 0) ++frac;
      if (m == 0 && c == '0') continue;
      m = m * 10 + static_cast<uint32_t>(c - '0');
      if (++significant > 7) return false;
    } else if (c == '.') {
      if (frac >= 0) return false;
      frac = 0;
    } else if (ends_value(c)) {
      break;
    } else {
      return false;
    }
  }
  if (digits == 0 || frac > 10) return false;
  static constexpr float kPow10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const float x = frac > 0 ? static_cast<float>(m) / kPow10[frac] : static_cast<float>(m);
  out = neg ? -x : x;
  p = q;
  return true;
}

// An integer: [sign] digits.
Parse parse_int(const char* b, const char* e, int32_t& out) {
  const char* p = b;
  if (p < e && *p == '+') ++p;
  const char* q = (p < e && *p == '-') ? p + 1 : p;
  if (q == e) return Parse::BAD;
  for (const char* c = q; c < e; ++c) {
    if (!is_digit(*c)) return Parse::BAD;
  }
  auto r = std::from_chars(p, e, out);
  if (r.ec == std::errc::result_out_of_range) return Parse::RANGE;
  if (r.ec != std::errc() || r.ptr != e) return Parse::BAD;
  return Parse::OK;
}

// The bytes of a token for a message, cut to a readable length.
std::string shown(const char* b, const char* e) {
  constexpr std::ptrdiff_t MAXSHOWN = 40;
  std::string s = "\"";
  if (e - b > MAXSHOWN) {
    s.append(b, MAXSHOWN);
    s += "...";
  } else {
    s.append(b, e);
  }
  return s + "\"";
}

}  // namespace

WeatherText WeatherText::from_text(std::string_view text, std::string display_name) {
  WeatherText w;
  w.text_ = text;
  const std::size_t last = text.rfind('\n');
  w.newline_end_ = last == std::string_view::npos ? 0 : last + 1;
  w.name_ = std::move(display_name);
  return w;
}

void WeatherText::fail(std::string_view what) const {
  throw InputError(name_ + " line " + std::to_string(line_) + ": " + std::string(what));
}

void WeatherText::read_header(int32_t& IYEAR, char (&WTITLE)[77]) {
  if (pos_ >= text_.size()) {
    throw InputError(name_ + " line " + std::to_string(line_ + 1) +
                     ": the weather file has no header line (the year in columns 1-4, "
                     "the title in columns 5-80)");
  }
  ++line_;
  std::size_t eol = text_.find('\n', pos_);
  if (eol == std::string_view::npos) eol = text_.size();
  std::size_t end = eol;
  if (end > pos_ && text_[end - 1] == '\r') --end;  // CRLF line end
  const char* line = text_.data() + pos_;
  const std::size_t len = end - pos_;
  pos_ = eol < text_.size() ? eol + 1 : eol;

  // Columns 1-4 as I4: blanks are ignored, a short line is padded with blanks.
  char digits[4];
  std::size_t n = 0;
  for (std::size_t i = 0; i < 4 && i < len; ++i) {
    if (line[i] != ' ') digits[n++] = line[i];
  }
  int32_t year = 0;
  if (n == 0 || parse_int(digits, digits + n, year) != Parse::OK) {
    fail("columns 1-4 " + shown(line, line + std::min<std::size_t>(len, 4)) +
         " hold no year: the header line starts with the year in columns 1-4, the title "
         "follows in columns 5-80");
  }
  IYEAR = year;
  for (std::size_t i = 0; i < 76; ++i) WTITLE[i] = (4 + i < len) ? line[4 + i] : ' ';
  WTITLE[76] = '\0';
}

int32_t WeatherText::scan(float* v, int32_t n, bool integer, int32_t* iv) {
  int32_t got = 0;
  bool after_comma = true;  // a comma before the first value leaves that value empty
  while (got < n) {
    if (pos_ >= text_.size()) return got;
    ++line_;
    std::size_t eol = text_.find('\n', pos_);
    if (eol == std::string_view::npos) eol = text_.size();
    const char* p = text_.data() + pos_;
    const char* e = text_.data() + eol;
    pos_ = eol < text_.size() ? eol + 1 : eol;
    // After the last value the rest of its line is skipped.
    while (p < e && got < n) {
      const char c = *p;
      if (is_blank(c)) {
        ++p;
      } else if (c == ',') {
        if (after_comma) {
          fail("an empty field (two commas in a row, or a comma first) in a weather record; "
               "every record needs six numbers");
        }
        after_comma = true;
        ++p;
      } else if (c == '/') {
        fail("a slash in a weather record ends it early; every record needs six numbers");
      } else {
        const char* b = p;
        if (!integer && quick_real(p, e, v[got])) {
          ++got;
          after_comma = false;
          continue;
        }
        p = b;
        while (p < e && !ends_value(*p)) ++p;
        Parse r;
        if (integer) {
          r = parse_int(b, p, iv[got]);
        } else {
          r = parse_real(b, p, v[got]);
        }
        if (r == Parse::BAD) {
          fail(shown(b, p) + (integer ? " is not an integer" : " is not a number") +
               " (value " + std::to_string(got + 1) + " of " + std::to_string(n) + ")");
        }
        if (r == Parse::RANGE) {
          fail(shown(b, p) + " is out of the range of a " + (integer ? "integer" : "real") +
               " (value " + std::to_string(got + 1) + " of " + std::to_string(n) + ")");
        }
        ++got;
        after_comma = false;
      }
    }
  }
  return got;
}

namespace {

// The usual record: six short decimals (as quick_real reads them) on a line that ends in a
// '\n' (it ends a value and is neither blank nor part of one, so no scan needs the line's
// end), separated by blanks or a comma between blanks.  Returns the end of the sixth value,
// or null, with nothing decided, when the line holds anything else (the general reader then
// reads it, and says what is wrong).  `at` says where the values were.
const char* six_on_the_line(const char* const line, float* v, WeatherText::ValueAt (&at)[6]) {
  const char* p = line;
  static constexpr float kPow10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const auto skip_blanks = [&](const char*& q) {
    while (*q == ' ') ++q;  // the usual blank first
    while (blank(*q)) ++q;
  };
  for (int got = 0; got < 6; ++got) {
    skip_blanks(p);
    if (got > 0 && *p == ',') {  // one comma after a value
      ++p;
      skip_blanks(p);
    }
    const bool neg = *p == '-';
    if (neg || *p == '+') ++p;
    const char* const first = p;
    uint32_t m = 0;
    uint32_t d;
    while ((d = static_cast<unsigned char>(*p) - uint32_t{'0'}) < 10) {
      m = m * 10 + d;
      ++p;
    }
    const char* point = nullptr;
    if (*p == '.') {
      point = p++;
      while ((d = static_cast<unsigned char>(*p) - uint32_t{'0'}) < 10) {
        m = m * 10 + d;
        ++p;
      }
    }
    const std::ptrdiff_t digits = (p - first) - (point != nullptr ? 1 : 0);
    if (!(blank(*p) || *p == ',' || *p == '\n')) return nullptr;
    // At most 7 significant digits (m below 10**7) and at most 10 after the point; more
    // than 9 digits might overflow m: left to the general reader, which reads them the same.
    const std::ptrdiff_t frac = point != nullptr ? p - point - 1 : 0;
    if (digits == 0 || digits > 9 || m >= 10000000u || frac > 10) return nullptr;
    const float x = frac > 0 ? static_cast<float>(m) / kPow10[frac] : static_cast<float>(m);
    v[got] = neg ? -x : x;
    const auto offset = [line](const char* q) { return static_cast<uint8_t>(q - line); };
    if (p - line < 64) {  // a longer line keeps no layout
      at[got] = {.first = offset(first), .point = offset(point != nullptr ? point : p),
                 .end = offset(p), .frac = static_cast<uint8_t>(frac), .neg = neg};
    }
  }
  return p;  // the rest of the line is not read
}

}  // namespace

// Reads a line laid out as the last usual record's: the same control flow as
// six_on_the_line (which depends on which bytes are digits and on the other bytes alone), the
// same digits into the same integer, the same division: the same floats.  False when the
// line differs or a value has more significant digits than the short form takes.
bool WeatherText::read_as_last(const char* p, float (&v)[6]) const {
  uint64_t digits = 0, same = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  for (uint32_t k = 0; 16 * k < layout_.length; ++k) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i x = _mm_sub_epi8(b, zero);
    const __m128i d = _mm_cmpeq_epi8(_mm_min_epu8(x, nine), x);
    const __m128i s =
        _mm_cmpeq_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(layout_.bytes + 16 * k)));
    digits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(d))} << (16 * k);
    same |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(s))} << (16 * k);
  }
#else
  for (uint32_t i = 0; i < layout_.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    digits |= uint64_t{c - uint32_t{'0'} < 10} << i;
    same |= uint64_t{c == layout_.bytes[i]} << i;
  }
#endif
  // Outside the lead bytes: digits where the layout has them, the other bytes its own.
  const uint64_t fixed = layout_.mask & ~layout_.leads;
  if (((digits ^ layout_.digits) & fixed) != 0 || ((digits | same) & fixed) != fixed) return false;
  // The lead bytes (blanks in the layout's bytes: there `same` tells a blank): blanks, then
  // digits up to the value's fixed bytes, no digit just before a blank (which would end the
  // value there).  Two neighbouring lead bytes are one value's: a separator lies between two
  // values'.
  const uint64_t leads = layout_.leads;
  if (((leads & ~(digits | same)) | (digits & (same >> 1) & leads & (leads >> 1))) != 0) return false;
  // Each value's 8 bytes to the integer of its digits, as m = 10 m + d digit by digit
  // gives it (below 10**8, exact), then float(m) / 10**frac with the sign: x / 1 is x and
  // -x only flips the sign bit, so these are the bits of six_on_the_line's reading.
#if defined(__SSE2__)
  const auto window = [&](int i) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + layout_.end[i] - 8));
  };
  const auto digits_of = [&](int i) {  // values i and i + 1, one in each 64-bit lane
    const __m128i x = _mm_unpacklo_epi64(window(i), window(i + 1));
    const __m128i above = _mm_load_si128(reinterpret_cast<const __m128i*>(layout_.above + i));
    const __m128i below = _mm_load_si128(reinterpret_cast<const __m128i*>(layout_.below + i));
    __m128i y = _mm_or_si128(_mm_and_si128(x, above), _mm_slli_epi64(_mm_and_si128(x, below), 8));
    // pairs (10 a + b), fours (100 ab + cd), eights (10000 abcd + efgh)
    y = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(y, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                      _mm_srli_epi16(y, 8));
    y = _mm_madd_epi16(y, _mm_set1_epi32(0x00010064));
    return _mm_add_epi64(_mm_mul_epu32(y, _mm_set1_epi32(10000)), _mm_srli_epi64(y, 32));
  };
  const __m128 m01 = _mm_castsi128_ps(digits_of(0));
  const __m128 m23 = _mm_castsi128_ps(digits_of(2));
  const __m128 m45 = _mm_castsi128_ps(digits_of(4));
  const __m128i lo = _mm_castps_si128(_mm_shuffle_ps(m01, m23, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i hi = _mm_castps_si128(_mm_shuffle_ps(m45, m45, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i most = _mm_set1_epi32(9999999);
  if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(lo, most), _mm_cmpgt_epi32(hi, most))) != 0) {
    return false;
  }
  const auto value = [&](__m128i m, int i) {
    const __m128 x = _mm_div_ps(_mm_cvtepi32_ps(m), _mm_load_ps(layout_.scale + i));
    return _mm_xor_ps(x, _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(layout_.sign + i))));
  };
  _mm_storeu_ps(v, value(lo, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(v + 4), _mm_castps_si128(value(hi, 4)));
#else
  float w[6];
  for (int i = 0; i < 6; ++i) {
    uint64_t x;
    std::memcpy(&x, p + layout_.end[i] - 8, sizeof x);  // the first digit in the low byte
    x = (x & layout_.above[i]) | ((x & layout_.below[i]) << 8);  // leading zeros below
    x = (x * 2561) >> 8;                                // pairs of digits
    x = ((x & 0x00FF00FF00FF00FFu) * 6553601) >> 16;    // fours
    const auto m = static_cast<uint32_t>(((x & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32);
    if (m >= 10000000u) return false;
    w[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(static_cast<float>(m) / layout_.scale[i]) ^
                                layout_.sign[i]);
  }
  std::memcpy(v, w, sizeof w);
#endif
  return true;
}

void WeatherText::keep_layout(const char* p, std::size_t length, const ValueAt (&at)[6]) {
  static constexpr float kPow10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  layout_.length = 0;
  // A layout is read 16 bytes at a time, each value from the 8 bytes that end with it: a
  // longer line, a value of more than 8 bytes, or one within 8 bytes of the text's start
  // keeps none (its like are read as the first one was).
  if (length > sizeof layout_.bytes) return;
  const std::size_t start = static_cast<std::size_t>(p - text_.data());
  // The low 4 bits of the bytes from..to (from 0, to excluded) of the 8-byte window.
  const auto nibbles = [](uint32_t from, uint32_t to) {
    if (from >= to) return uint64_t{0};
    const uint64_t upto = to >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * to)) - 1;
    const uint64_t below_from = (uint64_t{1} << (8 * from)) - 1;  // from < to <= 8
    return (upto & ~below_from) & 0x0F0F0F0F0F0F0F0Fu;
  };
  layout_.leads = 0;
  for (int i = 0; i < 6; ++i) {
    const ValueAt& a = at[i];
    if (a.end - a.first > 8 || start + a.end < 8) return;
    // The lead bytes of an unsigned value after a blank (or first on the line): the blanks
    // before it, within its 8 bytes and after its neighbour's separator, and its digits
    // before the point but the last where none follow the point (it keeps a digit).
    uint32_t lo = a.first;
    if (!a.neg && (a.first == 0 || p[a.first - 1] == ' ')) {
      const uint32_t floor = std::max(i == 0 ? 0u : at[i - 1].end + 1u, a.end >= 8 ? a.end - 8u : 0u);
      while (lo > floor && p[lo - 1] == ' ') --lo;
      const uint32_t hi = a.frac == 0 ? a.point - 1u : a.point;  // past the lead bytes
      if (lo < hi) {
        layout_.leads |= ((uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
      } else {
        lo = a.first;
      }
    }
    // byte k of the line is byte k + 8 - end of the window
    const uint32_t first = lo + 8u - a.end, point = a.point + 8u - a.end;
    uint64_t above = a.point < a.end ? nibbles(point + 1, 8) : 0;  // the digits after the point
    uint64_t below = nibbles(first, point);                          // and before it
    if (a.point == a.end) {  // no point: every digit stays where it is
      above = below;
      below = 0;
    }
    layout_.above[i] = above;
    layout_.below[i] = below;
    layout_.scale[i] = kPow10[a.frac];
    layout_.sign[i] = a.neg ? 0x80000000u : 0u;
    layout_.end[i] = a.end;
  }
  layout_.scale[6] = layout_.scale[7] = 1.0f;
  layout_.sign[6] = layout_.sign[7] = 0;
  std::memcpy(layout_.bytes, p, length);
  for (uint64_t m = layout_.leads; m != 0; m &= m - 1) layout_.bytes[std::countr_zero(m)] = ' ';
  layout_.digits = 0;
#if defined(__SSE2__)
  // 16 bytes at a time where the text holds them (as read_as_last reads the line)
  std::size_t i = 0;
  for (; i < length && start + i + 16 <= text_.size(); i += 16) {
    const __m128i x = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), _mm_set1_epi8('0'));
    const __m128i d = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x);
    layout_.digits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(d))} << i;
  }
  for (; i < length; ++i) {
    layout_.digits |= uint64_t{static_cast<unsigned char>(p[i]) - uint32_t{'0'} < 10} << i;
  }
#else
  for (std::size_t i = 0; i < length; ++i) {
    layout_.digits |= uint64_t{static_cast<unsigned char>(p[i]) - uint32_t{'0'} < 10} << i;
  }
#endif
  layout_.mask = length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
  layout_.digits &= layout_.mask;
  layout_.length = static_cast<uint32_t>(length);
}

bool WeatherText::read_record(float (&v)[6]) {
  // Every line that starts before the text's last '\n' ends in one.
  if (pos_ < newline_end_) {
    const char* const line = text_.data() + pos_;
    // Most lines of a fixed-column file are laid out as the one before.
    if (layout_.length != 0 && pos_ + ((layout_.length + 15) & ~15u) <= text_.size() &&
        read_as_last(line, v)) {
      ++line_;
      pos_ += layout_.length;
      partial_ = 0;
      return true;
    }
    ValueAt at[6];
    if (const char* p = six_on_the_line(line, v, at)) {
      while (*p != '\n') ++p;
      ++line_;
      const auto length = static_cast<std::size_t>(p + 1 - line);
      pos_ += length;
      partial_ = 0;
      keep_layout(line, length, at);
      return true;
    }
  }
  const int32_t got = scan(v, 6, false, nullptr);
  partial_ = got < 6 ? got : 0;
  return got == 6;
}

void WeatherText::read_header_free(int32_t& year) {
  int32_t y = 0;
  if (scan(nullptr, 1, true, &y) < 1) {
    throw InputError(name_ + " line " + std::to_string(line_ + 1) +
                     ": the weather file ends before the year of its header line");
  }
  year = y;
}

}  // namespace albedra
