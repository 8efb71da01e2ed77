#include "input/weather_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "input/weather_text.h"
#include "albedra/errors.h"

namespace albedra {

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

}  // namespace albedra
