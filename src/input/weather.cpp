#include "input/weather.h"

#include <fstream>
#include <sstream>

#include "io/errors.h"

namespace albedra {

WeatherFile WeatherFile::open(const std::string& path, const std::string& display_name) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw InputError("cannot open the weather file " + display_name);
  std::ostringstream ss;
  ss << f.rdbuf();
  return from_text(ss.str(), display_name);
}

WeatherFile WeatherFile::from_text(std::string text, std::string display_name) {
  WeatherFile w;
  w.text_ = std::move(text);
  w.name_ = std::move(display_name);
  return w;
}

void WeatherFile::read_header(int32_t& IYEAR, char (&WTITLE)[77]) {
  IYEAR = 1977;
  for (int i = 0; i < 76; ++i) WTITLE[i] = ' ';
  WTITLE[76] = 0;
}
void WeatherFile::read_record(float (&v)[6]) {
  for (float& x : v) x = 0;
}
void WeatherFile::rewind() { pos_ = 0; line_ = 0; }
void WeatherFile::read_header_free(int32_t& year) { year = 0; }

float WETBULB(float DBT, float, float) { return DBT; }

void INPUT2(SimState&, Io&, int32_t, int32_t) {}

}  // namespace albedra
