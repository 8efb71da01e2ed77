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
  // Where the six values of a usual record lie on its line (offsets from the line's start).
  struct ValueAt {
    uint8_t first;  // the first digit
    uint8_t point;  // the point, or `end` when there is none
    uint8_t end;    // past the last digit
    uint8_t frac;   // digits after the point
    bool neg;
  };
  static WeatherText from_text(std::string_view text, std::string display_name);
  void read_header(int32_t& IYEAR, char (&WTITLE)[77]);
  bool read_record(float (&v)[6]);
  int32_t partial() const { return partial_; }
  void read_header_free(int32_t& year);
  int32_t line() const { return line_; }
  std::size_t consumed() const { return pos_; }  // bytes of the lines read

 private:
  // The last usual record's line: its bytes up to and including the '\n', which of them
  // are digits, and where its values lie.  A line whose bytes are the same except for the
  // digits' values reads the same way, its values at the same places.  So does one whose
  // unsigned values that follow a blank have more or fewer digits before the point, right
  // aligned: each such value's lead bytes (the blanks before it back to its neighbour's
  // separator and its digits before the point, but the last where none follow the point)
  // hold blanks and then digits.  Value i is read from the 8 bytes that end with it, at
  // end[i]: above[i] keeps the low 4 bits of its digits after the point, below[i] those
  // before it (moved up over the point), and of its lead bytes (a blank gives 0 there).
  struct Layout {
    alignas(16) unsigned char bytes[64];
    alignas(16) uint64_t above[6];
    alignas(16) uint64_t below[6];
    alignas(16) float scale[8];     // 10 to the digits after the point (1 past the sixth)
    alignas(16) uint32_t sign[8];   // the sign bit of a negative value (0 past the sixth)
    uint32_t end[6];
    uint64_t leads = 0;   // bit k: byte k is a lead byte
    uint64_t digits = 0;  // bit i: byte i is a digit
    uint64_t mask = 0;    // the line's bytes
    uint32_t length = 0;  // 0: no layout
  };
  bool read_as_last(const char* p, float (&v)[6]) const;
  void keep_layout(const char* p, std::size_t length, const ValueAt (&at)[6]);
  int32_t scan(float* v, int32_t n, bool integer, int32_t* iv);
  [[noreturn]] void fail(std::string_view what) const;

  std::string name_;
  std::string_view text_;
  std::size_t pos_ = 0;   // start of the next unread line
  std::size_t newline_end_ = 0;  // past the text's last line end
  int32_t line_ = 0;
  int32_t partial_ = 0;
  Layout layout_;
};

}  // namespace albedra
