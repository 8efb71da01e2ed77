#include "input/weather_text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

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
// reads it, and says what is wrong).
const char* six_on_the_line(const char* p, float* v) {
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
  }
  return p;  // the rest of the line is not read
}

}  // namespace

bool WeatherText::read_record(float (&v)[6]) {
  // Every line that starts before the text's last '\n' ends in one.
  if (pos_ < newline_end_) {
    if (const char* p = six_on_the_line(text_.data() + pos_, v)) {
      while (*p != '\n') ++p;
      ++line_;
      pos_ = static_cast<std::size_t>(p + 1 - text_.data());
      partial_ = 0;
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
