// The weather file: header, six-number free-form records, and one day of weather.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/state.h"
#include "io/units.h"

namespace albedra {

// The weather file held in memory, read record by record.  Errors (end of file, a field
// that is not a number) throw InputError naming the file and the line.
class WeatherFile {
 public:
  // Reads the whole file; throws InputError when it cannot be opened.
  static WeatherFile open(const std::string& path, const std::string& display_name);
  static WeatherFile from_text(std::string text, std::string display_name);

  // Fixed-column header: the year in columns 1-4 (I4), the title in columns 5-80.
  void read_header(int32_t& IYEAR, char (&WTITLE)[77]);
  // Six free-form numbers; a record may run over several lines, numbers after the sixth on
  // the line where the sixth was found are ignored.
  void read_record(float (&v)[6]);
  // Back to the start of the file.
  void rewind();
  // First record read free-form into one integer (the year), positioned after it.
  void read_header_free(int32_t& year);

  const std::string& name() const { return name_; }
  int32_t line() const { return line_; }  // number of the last line read

 private:
  std::string name_;
  std::string text_;
  std::size_t pos_ = 0;
  int32_t line_ = 0;
};

// Wet-bulb temperature [F] from dry bulb [F], dew point [F] and station pressure [inHg].
float WETBULB(float DBT, float DPT, float SP);

// One day of weather into the day arrays, with the sun position at every grid point;
// the weather table at print level 4 and above.
void INPUT2(SimState& S, Io& io, int32_t NDA, int32_t IPRNT);

}  // namespace albedra
