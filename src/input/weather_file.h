// The weather file read once (its header and records) and a run's reading position in it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <string>
#include <string_view>


namespace albedra {

// A weather file read once into its header and records, immutable afterwards: one year may
// be shared by many runs on many threads.  Errors met while reading (a field that is not a
// number, an empty field, a slash) are kept with the record where they stand and raised
// by the run that reaches that record, so a run stops exactly where reading the file
// record by record would stop.
struct WeatherYear {
  std::string name;                 // display name for messages
  int32_t IYEAR = 0;                // year of the header, columns 1-4
  char WTITLE[77]{};                // title of the header, columns 5-80
  std::string header_error;         // why the header holds no year (empty: it does)
  int32_t free_year = 0;            // the header's year read free-form
  std::string free_year_error;      // why that read fails (empty: it does not)
  std::vector<float> values;        // six numbers a record, in file order
  std::vector<int32_t> lines;       // line of the last number of each record
  std::size_t error_record = SIZE_MAX;  // record at which reading stops with error
  std::string error;                // its message
  int32_t end_line = 0;             // lines of the file
  int32_t partial = 0;              // numbers of an incomplete last record
  std::size_t records() const { return lines.size(); }

  static std::shared_ptr<const WeatherYear> parse(std::string_view text, std::string display_name);
};

// The records of a weather year by column, with what a run derives from a record alone
// (DNI in kW/m2, the wet bulb): made once and read by every run on the year.
struct WeatherColumns {
  std::vector<float> DNI, WD, WS, DPT, SP, DBT, WBT;  // by record; DNI [kW/m2]
  std::size_t refused = SIZE_MAX;  // the first record holding a value no weather has
  std::size_t records() const { return DNI.size(); }
};

// A run's reading position in a weather year.  Every read starts on a new line.  Errors
// (a bad header, a field that is not a number, an empty field, a slash, the end of the
// file) throw InputError naming the file and the line.
class WeatherFile {
 public:
  // Reads the whole file; throws InputError when it cannot be opened.
  static WeatherFile open(const std::string& path, const std::string& display_name);
  static WeatherFile from_text(std::string_view text, std::string display_name);
  explicit WeatherFile(std::shared_ptr<const WeatherYear> year) : year_(std::move(year)) {}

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
  // The index of the record the next read_record reads.
  std::size_t next_record() const { return next_; }
  // Past n records taken from the year elsewhere: as n calls of read_record that succeed
  // (the caller makes sure that they would).
  void skip_records(std::size_t n) {
    next_ += n;
    line_ = year_->lines[next_ - 1];
  }
  // One integer read free-form (the year of the header line), positioned after its line.
  void read_header_free(int32_t& year);

  const std::string& name() const { return year_->name; }
  int32_t line() const { return line_; }  // number of the last line read
  const WeatherYear& year() const { return *year_; }

 private:
  std::shared_ptr<const WeatherYear> year_;
  std::size_t next_ = 0;  // next record
  int32_t line_ = 0;
  int32_t partial_ = 0;
};

// The year of the header line of a weather text (columns 1-4), as the run reads it; false
// when the header holds none.
bool header_year(std::string_view text, int32_t& IYEAR);

}  // namespace albedra
