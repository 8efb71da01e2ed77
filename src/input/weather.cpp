#include "input/weather.h"

#include <memory>
#include <sstream>
#include <vector>

#include "state/sun_table.h"

#include <cstdint>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <fstream>
#include <iterator>

#include "io/errors.h"
#include "io/format.h"
#include "solar/sunpos.h"

namespace albedra {

namespace {

constexpr std::string_view PLANT_FILE_NAME = "ALBNML.DAT";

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

namespace {

// The text scanner behind WeatherYear::parse: reads the file's bytes line by line.
class WeatherText {
 public:
  static WeatherText from_text(std::string_view text, std::string display_name);
  void read_header(int32_t& IYEAR, char (&WTITLE)[77]);
  bool read_record(float (&v)[6]);
  int32_t partial() const { return partial_; }
  void read_header_free(int32_t& year);
  int32_t line() const { return line_; }
  std::size_t consumed() const { return pos_; }  // bytes of the lines read

 private:
  int32_t scan(float* v, int32_t n, bool integer, int32_t* iv);
  [[noreturn]] void fail(std::string_view what) const;

  std::string name_;
  std::string_view text_;
  std::size_t pos_ = 0;   // start of the next unread line
  int32_t line_ = 0;
  int32_t partial_ = 0;
};

}  // namespace

WeatherText WeatherText::from_text(std::string_view text, std::string display_name) {
  WeatherText w;
  w.text_ = text;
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

bool WeatherText::read_record(float (&v)[6]) {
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

namespace {

// The header into y: the year read free-form, and the year and title of the fixed columns,
// with w after the header line; false when the header holds no year (y says why).
bool read_head(WeatherYear& y, std::string_view text, WeatherText& w) {
  WeatherText free = WeatherText::from_text(text, y.name);
  try {
    free.read_header_free(y.free_year);
  } catch (const InputError& e) {
    y.free_year_error = e.what();
  }
  try {
    w.read_header(y.IYEAR, y.WTITLE);
  } catch (const InputError& e) {
    y.header_error = e.what();
    return false;
  }
  return true;
}

// Room for every record a text of `size` bytes can hold: a record takes at least 11 of them.
void make_room(WeatherYear& y, std::size_t size) {
  const std::size_t most = size / 11 + 2;
  y.values.reserve(6 * most);
  y.lines.reserve(most);
}

// The records after the header, read one by one.
void read_records(WeatherYear& y, WeatherText& w) {
  try {
    float v[6];
    while (w.read_record(v)) {
      y.values.insert(y.values.end(), v, v + 6);
      y.lines.push_back(w.line());
    }
    y.partial = w.partial();
  } catch (const InputError& e) {
    y.error_record = y.lines.size();
    y.error = e.what();
  } catch (const std::exception& e) {
    y.error_record = y.lines.size();
    y.error = y.name + " line " + std::to_string(w.line() + 1) + ": the weather file could not be read (" +
              e.what() + ")";
  }
  y.end_line = w.line();
}

}  // namespace

std::shared_ptr<const WeatherYear> WeatherYear::parse(std::string_view text, std::string display_name) {
  auto y = std::make_shared<WeatherYear>();
  y->name = display_name;
  WeatherText w = WeatherText::from_text(text, std::move(display_name));
  if (!read_head(*y, text, w)) return y;
  make_room(*y, text.size());
  read_records(*y, w);
  return y;
}

WeatherFile WeatherFile::open(const std::string& path, const std::string& display_name) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw InputError("cannot open the weather file " + display_name);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw InputError("cannot read the weather file " + display_name);
  return from_text(text, display_name);
}

WeatherFile WeatherFile::from_text(std::string_view text, std::string display_name) {
  return WeatherFile(WeatherYear::parse(text, std::move(display_name)));
}

void WeatherFile::read_header(int32_t& IYEAR, char (&WTITLE)[77]) {
  const WeatherYear& y = *year_;
  if (!y.header_error.empty()) throw InputError(y.header_error);
  IYEAR = y.IYEAR;
  std::memcpy(WTITLE, y.WTITLE, sizeof WTITLE);
  next_ = 0;
  line_ = 1;
  partial_ = 0;
}

bool WeatherFile::read_record(float (&v)[6]) {
  const WeatherYear& y = *year_;
  if (next_ == y.error_record) throw InputError(y.error);
  if (next_ >= y.records()) {
    partial_ = y.partial;
    line_ = y.end_line;
    return false;
  }
  std::memcpy(v, &y.values[6 * next_], sizeof v);
  line_ = y.lines[next_];
  ++next_;
  return true;
}

void WeatherFile::rewind() {
  next_ = 0;
  line_ = 0;
  partial_ = 0;
}

void WeatherFile::read_header_free(int32_t& year) {
  const WeatherYear& y = *year_;
  if (!y.free_year_error.empty()) throw InputError(y.free_year_error);
  year = y.free_year;
  next_ = 0;
  line_ = 1;
}

float WETBULB(float DBT, float DPT, float SP) {
  const float X = R((D(DBT) - DPT) / 10.0_r);
  // The test is on 0 F, not on the freezing point.
  if (DBT < 0.0f) {
    return R(D(DBT) - (0.034_r * X - 0.006_r * X * X) * (0.6_r * (D(DBT) + DPT) - 2.0_r * SP +
                                                         108.0_r));
  }
  return R(D(DBT) -
           (0.034_r * X - 0.00072_r * X * (D(X) - 1.0_r)) * (D(DBT) + DPT - 2.0_r * SP + 108.0_r));
}

namespace {

// The end of the weather file in the middle of day NDA: say where, and how NDAL sets the
// number of days the run reads.
[[noreturn]] void weather_ended(const SimState& S, const WeatherFile& w, int32_t NDA,
                                int32_t record) {
  const int32_t per_day = S.run.NSTEP - 1;
  const int32_t full = NDA - 1;
  std::string m = w.name() + ": the weather file ends at line " + std::to_string(w.line()) +
                  ", during day " + std::to_string(NDA) + " (record " + std::to_string(record) +
                  " of " + std::to_string(per_day);
  if (w.partial() > 0) m += ", after " + std::to_string(w.partial()) + " of its six numbers";
  m += "); the run asks for " + std::to_string(S.inp.NDAL) + " days (NDAL of group PRNTOUT in " +
       std::string(PLANT_FILE_NAME) + ", default 366)";
  const std::string days = std::to_string(full) + (full == 1 ? " full day" : " full days");
  if (record == 1 && w.partial() == 0 && full == 365) {
    m += ": set NDAL = 365 for a 365-day year";
  } else if (record == 1 && w.partial() == 0 && full > 0) {
    m += ": the file holds " + days + "; set NDAL = " + std::to_string(full) + " to run " +
         (full == 1 ? "it" : "them");
  } else {
    m += ": the file holds " + days + " and " + std::to_string(record - 1) + " of the " +
         std::to_string(per_day) + " records of day " + std::to_string(NDA) +
         " (a day has 24/DELT records)";
  }
  throw InputError(m);
}

// A weather value that no weather has stops the run, naming the file, the line, the day,
// the record of the day and the value.
[[noreturn]] void weather_refused(const SimState& S, const WeatherFile& w, int32_t line,
                                  int32_t NDA, int32_t record, const std::string& what) {
  throw InputError(w.name() + " line " + std::to_string(line) + ": day " + std::to_string(NDA) +
                   ", record " + std::to_string(record) + " of " +
                   std::to_string(S.run.NSTEP - 1) + ": " + what);
}

std::string value_text(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", static_cast<double>(v));
  return b;
}

// The range a weather value must lie in, in the units of the weather file.
struct WeatherRange {
  const char* what;
  float lo, hi;
  const char* unit;
  const char* note;  // the range in other units, or empty
};
// Dry bulb and dew point -90..60 C, wind speed 0..100 m/s, wind direction 0..360 degrees,
// station pressure 500..1100 mbar, DNI at most 1400 W/m2 (above the solar constant at the
// ground).
constexpr WeatherRange DNI_RANGE{"DNI", 0.0f, 1400.0f, "W/m2", ""};
constexpr WeatherRange WD_RANGE{"wind direction", 0.0f, 360.0f, "degrees", ""};
constexpr WeatherRange WS_RANGE{"wind speed", 0.0f, 100.0f, "m/s", ""};
constexpr WeatherRange DPT_RANGE{"dew point", -130.0f, 140.0f, "F", " (-90..60 C)"};
constexpr WeatherRange SP_RANGE{"station pressure", 14.7f, 32.5f, "inHg", " (500..1100 mbar)"};
constexpr WeatherRange DBT_RANGE{"dry bulb", -130.0f, 140.0f, "F", " (-90..60 C)"};

std::string outside(const WeatherRange& r, float v, const char* where = "") {
  if (!std::isfinite(v)) return std::string(r.what) + " " + value_text(v) + " is not a finite number";
  return std::string(r.what) + " " + value_text(v) + " " + r.unit + where + " is outside " +
         value_text(r.lo) + ".." + value_text(r.hi) + " " + r.unit + r.note;
}

}  // namespace

void INPUT2(SimState& S, Io& io, int32_t NDA, int32_t IPRNT) {
  const RunConstants& run = S.run;
  DayArrays& d = S.day;
  WeatherFile& w = *io.WEA;

  // The whole day is read, with the wet bulb, before the first sun position.  A value that
  // no weather has is refused; a negative DNI only in daylight, below.
  int32_t LINE[MAXGRID + 1];  // line of the record of each grid point
  float DNIW[MAXGRID + 1];    // DNI as the file gives it [W/m2]
  for (int32_t J = 2; J <= run.NSTEP; ++J) {
    float v[6];
    if (!w.read_record(v)) weather_ended(S, w, NDA, J - 1);
    LINE[J] = w.line();
    DNIW[J] = v[0];
    const WeatherRange* range[6] = {&DNI_RANGE, &WD_RANGE, &WS_RANGE, &DPT_RANGE, &SP_RANGE, &DBT_RANGE};
    for (int i = 0; i < 6; ++i) {
      const float lo = i == 0 ? -FLT_MAX : range[i]->lo;
      if (!(v[i] >= lo && v[i] <= range[i]->hi)) {
        weather_refused(S, w, LINE[J], NDA, J - 1, outside(*range[i], v[i]));
      }
    }
    d.DNI[J] = R(D(v[0]) * 0.001_r);
    d.WD[J] = v[1];
    d.WS[J] = v[2];
    d.DPT[J] = v[3];
    d.SP[J] = v[4];
    d.DBT[J] = v[5];
    d.WBT[J] = WETBULB(d.DBT[J], d.DPT[J], d.SP[J]);
  }

  if (IPRNT >= 4) {
    WRITE(io.PRT, "'1', /, '  DAY ', I4, ' YEAR ', I4, /", NDA, run.IYEAR);
    WRITE(io.PRT, "/");
    WRITE(io.PRT,
          "4X, 'TIME', 6X, 'AZ', 8X, 'EL', 7X, 'DNI', 7X, 'WD', 7X, 'WS', 6X, 'DBT', 7X, 'DPT', "
          "7X, 'SP', 7X, 'WBT', /");
  }

  const float DAY = static_cast<float>(NDA);
  const SunTable* sun = io.SUN != nullptr && IPRNT < 4 ? io.SUN->table(S) : nullptr;
  d.EFAHEAD = nullptr;
  if (sun != nullptr && NDA >= 1 && NDA <= sun->days) {
    // The same values SUNPOS gives, computed once for every run on this site and grid.
    const std::size_t n = static_cast<std::size_t>(run.NSTEP - 1);
    const std::size_t at = static_cast<std::size_t>(NDA - 1) * n;
    if (sun->field_fits(S.inp)) d.EFAHEAD = sun->EF.data() + at;
    for (int32_t J = 2; J <= run.NSTEP; ++J) {
      d.EL[J] = sun->EL[at + static_cast<std::size_t>(J - 2)];
      d.AZ[J] = sun->AZ[at + static_cast<std::size_t>(J - 2)];
      if (d.EL[J] <= 0.0f) d.DNI[J] = 0.0f;
    }
    if (d.DAYLST != DAY) {
      d.DAYLST = DAY;
      d.SUNRISE = sun->SUNRISE[static_cast<std::size_t>(NDA - 1)];
      d.SUNSET = sun->SUNSET[static_cast<std::size_t>(NDA - 1)];
    }
    return;
  }
  for (int32_t J = 2; J <= run.NSTEP; ++J) {
    // Clock time split into whole hours, whole minutes and seconds.
    const float H = static_cast<float>(INT(run.TIM[J]));
    const double minutes = (D(run.TIM[J]) - H) * 60.0_r;
    const float M = static_cast<float>(INT(minutes));
    const float SEC = R((minutes - M) * 60.0_r);
    SUNPOS(S, io, DAY, H, M, SEC, d.EL[J], d.AZ[J]);
    if (d.EL[J] <= 0.0f) {
      d.DNI[J] = 0.0f;
    } else if (d.DNI[J] < 0.0f) {
      const std::string where = " in daylight (sun elevation " + value_text(d.EL[J]) + " degrees)";
      weather_refused(S, w, LINE[J], NDA, J - 1,
                      outside(DNI_RANGE, DNIW[J], where.c_str()));
    }
    if (IPRNT >= 4) {
      WRITE(io.PRT, "1X, F7.3, 2F10.1, F10.3, F9.0, F9.2, 3F9.1, F9.1", run.TIM[J], d.AZ[J],
            d.EL[J], d.DNI[J], d.WD[J], d.WS[J], d.DBT[J], d.DPT[J], d.SP[J], d.WBT[J]);
    }
  }

  if (IPRNT >= 4) WRITE(io.PRT, "/");
}

}  // namespace albedra

namespace albedra {

bool header_year(std::string_view text, int32_t& IYEAR) {
  WeatherText w = WeatherText::from_text(text, std::string());
  char WTITLE[77];
  try {
    w.read_header(IYEAR, WTITLE);
  } catch (const InputError&) {
    return false;
  }
  return true;
}

namespace {

// An empty table of the site, year and grid of S0 for days 1..days.
std::shared_ptr<SunTable> empty_sun_table(const SimState& S0, int32_t days) {
  auto t = std::make_shared<SunTable>();
  t->ALAT = S0.inp.ALAT;
  t->ALONG = S0.inp.ALONG;
  t->ZONE = S0.inp.ZONE;
  t->IYEAR = S0.run.IYEAR;
  t->NSTEP = S0.run.NSTEP;
  t->days = days;
  for (int32_t J = 2; J <= t->NSTEP; ++J) t->TIM.push_back(S0.run.TIM[J]);
  const std::size_t n = static_cast<std::size_t>(t->NSTEP - 1);
  t->EL.resize(n * static_cast<std::size_t>(days));
  t->AZ.resize(t->EL.size());
  t->SUNRISE.resize(static_cast<std::size_t>(days));
  t->SUNSET.resize(static_cast<std::size_t>(days));
  return t;
}

// Days 1..days of the table, on a scratch state with the site, year and grid (SUNPOS reads
// nothing else).
void sun_days(SunTable& t, const SimState& S0) {
  auto S = std::make_unique<SimState>();
  S->inp = S0.inp;
  S->inp.IFLAGP = 0;
  S->run.IYEAR = S0.run.IYEAR;
  S->run.NSTEP = S0.run.NSTEP;
  S->run.TIM = S0.run.TIM;
  std::ostringstream sink;
  Io io{sink, sink, sink, sink, nullptr};
  const std::size_t n = static_cast<std::size_t>(t.NSTEP - 1);
  for (int32_t NDA = 1; NDA <= t.days; ++NDA) {
    const float DAY = static_cast<float>(NDA);
    S->day.DAYLST = 0.0f;
    for (int32_t J = 2; J <= t.NSTEP; ++J) {
      const float H = static_cast<float>(INT(S->run.TIM[J]));
      const double minutes = (D(S->run.TIM[J]) - H) * 60.0_r;
      const float M = static_cast<float>(INT(minutes));
      const float SEC = R((minutes - M) * 60.0_r);
      const std::size_t k = static_cast<std::size_t>(NDA - 1) * n + static_cast<std::size_t>(J - 2);
      SUNPOS(*S, io, DAY, H, M, SEC, t.EL[k], t.AZ[k]);
    }
    t.SUNRISE[static_cast<std::size_t>(NDA - 1)] = S->day.SUNRISE;
    t.SUNSET[static_cast<std::size_t>(NDA - 1)] = S->day.SUNSET;
  }
}

}  // namespace

SunTable SUNTABLE(const SimState& S0, int32_t days) {
  std::shared_ptr<SunTable> t = empty_sun_table(S0, days);
  sun_days(*t, S0);
  return std::move(*t);
}

}  // namespace albedra
