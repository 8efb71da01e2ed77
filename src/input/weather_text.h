// The weather file's text read line by line: the fixed-column header line and the six-number
// free-form records, with the messages that name the file and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace albedra {

// Reads a weather text's bytes line by line (the text must outlive the scanner).  Errors
// throw InputError naming the file and the line.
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
  std::size_t newline_end_ = 0;  // past the text's last line end
  int32_t line_ = 0;
  int32_t partial_ = 0;
};

}  // namespace albedra
