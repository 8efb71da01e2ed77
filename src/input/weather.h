// The weather file: header, six-number free-form records, and one day of weather.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// The weather file held in memory and read as bytes, line by line.  Every read starts on a
// new line.  Errors (a bad header, a field that is not a number, an empty field, a slash,
// the end of the file) throw InputError naming the file and the line.
class WeatherFile {
 public:
  // Reads the whole file; throws InputError when it cannot be opened.
  static WeatherFile open(const std::string& path, const std::string& display_name);
  static WeatherFile from_text(std::string text, std::string display_name);

  // Fixed-column header: the year in columns 1-4 (I4, blanks ignored), the title in
  // columns 5-80 (76 characters, blank padded, NUL after the 76th).
  void read_header(int32_t& IYEAR, char (&WTITLE)[77]);
  // Six free-form numbers separated by blanks or commas; a record may run over several
  // lines, numbers after the sixth on the line where the sixth was found are ignored.
  // Returns false when the file ends before the sixth number (partial() tells how many
  // were read); v then holds those numbers and the file stays at its end.
  bool read_record(float (&v)[6]);
  // Numbers read by the last read_record that met the end of the file.
  int32_t partial() const { return partial_; }
  // Back to the start of the file.
  void rewind();
  // One integer read free-form (the year of the header line), positioned after its line.
  void read_header_free(int32_t& year);

  const std::string& name() const { return name_; }
  int32_t line() const { return line_; }  // number of the last line read

 private:
  // Reads up to n free-form values into v (integers only when integer is set); returns
  // the count read, below n only at the end of the file.
  int32_t scan(float* v, int32_t n, bool integer, int32_t* iv);
  [[noreturn]] void fail(std::string_view what) const;

  std::string name_;
  std::string text_;
  std::size_t pos_ = 0;   // start of the next unread line
  int32_t line_ = 0;
  int32_t partial_ = 0;
};

// Wet-bulb temperature [F] from dry bulb [F], dew point [F] and station pressure [inHg].
float WETBULB(float DBT, float DPT, float SP);

// One day of weather into the day arrays, with the sun position at every grid point;
// the weather table at print level 4 and above.
void INPUT2(SimState& S, Io& io, int32_t NDA, int32_t IPRNT);

}  // namespace albedra
