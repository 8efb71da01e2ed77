// Record writers: formatted records in the report notation, and free-form records.
//
// WRITE(os, "'1DAY', I5, 10X, 'SUNRISE', F7.3", NDA, SUNRISE) writes the items with the
// format exactly as the report layout gives it: Iw, Fw.d, Ew.d with kP, nX, Aw, A,
// quoted literals, '/', n( ... ) groups; it stops at the next data item when the items
// run out and reverts to the last parenthesized group when items remain.  Every record
// ends with '\n'; column 1 keeps its carriage-control character as written.
//
// LIST(os, " HOLD THERMAL LOSS=", HLDH) writes one free-form record: a blank, then each
// item (text unchanged, an integer in 12 columns, a real in 15 columns).
//
// Neither writer allocates: a record is built in a fixed buffer and written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace albedra {

// One output item.
struct Item {
  enum class Kind { Int, Real, Text, Words };
  Kind kind;
  int32_t i = 0;
  float r = 0.0f;
  std::string_view s{};
  int32_t width = 0;  // Words: the text is cut into items of this many characters

  Item(int32_t v) : kind(Kind::Int), i(v) {}
  Item(float v) : kind(Kind::Real), r(v) {}
  Item(double v) : kind(Kind::Real), r(static_cast<float>(v)) {}  // an expression is stored as a real
  Item(std::string_view v) : kind(Kind::Text), s(v) {}
  Item(const char* v) : kind(Kind::Text), s(v) {}

  // A character array written as consecutive items of w characters (TITLE with 20A4).
  static Item words(std::string_view text, int32_t w) {
    Item it(text);
    it.kind = Kind::Words;
    it.width = w;
    return it;
  }
};

// TITLE and WTITLE are character arrays of 4-character elements.
inline Item A4(std::string_view text) { return Item::words(text, 4); }

namespace detail {
// One edit item of a format.
struct FormatToken {
  enum Kind { Literal, Slash, Group, Scale, Skip, Int, Fixed, Exp, Text } kind = Literal;
  long count = 1;     // repeat count; the n of nX; the k of kP
  long w = 0, d = 0;  // width and digits
  bool has_w = false;
  std::size_t a = 0, b = 0;  // literal body or group contents [a, b) in the format text
  std::size_t start = 0;     // where the token (with its repeat count) begins
  char quote = '\'';
};
}  // namespace detail

// A format parsed once (groups expanded), for records written at every step:
// static const PreparedFormat EGEN("2F8.3, 2I2"); WRITE(os, EGEN, ...) writes exactly what
// WRITE(os, "2F8.3, 2I2", ...) writes.  The text must outlive it (a string literal).
class PreparedFormat {
 public:
  explicit PreparedFormat(std::string_view fmt);
  static constexpr int MAXTOKENS = 64;
  std::string_view text;
  detail::FormatToken tok[MAXTOKENS];
  int n = 0;      // tokens
  int reuse = 0;  // where the format is used again when items remain
};

void write_formatted(std::ostream& os, std::string_view fmt, const Item* items, std::size_t n);
void write_prepared(std::ostream& os, const PreparedFormat& fmt, const Item* items, std::size_t n);
// The same records appended to a string.
void write_prepared(std::string& out, const PreparedFormat& fmt, const Item* items, std::size_t n);
void write_list(std::ostream& os, const Item* items, std::size_t n);

// The free-form layout of one number, without the record's leading blank: an integer in
// 12 columns, a real in 15.  Returns the number of characters written to out.
std::size_t list_int(char* out, int32_t v);   // out has room for 12 characters
std::size_t list_real(char* out, float v);    // out has room for 15 characters

template <class... Ts>
void WRITE(std::ostream& os, std::string_view fmt, const Ts&... xs) {
  if constexpr (sizeof...(Ts) == 0) {
    write_formatted(os, fmt, nullptr, 0);
  } else {
    const Item items[] = {Item(xs)...};
    write_formatted(os, fmt, items, sizeof...(Ts));
  }
}

template <class... Ts>
void WRITE(std::ostream& os, const PreparedFormat& fmt, const Ts&... xs) {
  if constexpr (sizeof...(Ts) == 0) {
    write_prepared(os, fmt, nullptr, 0);
  } else {
    const Item items[] = {Item(xs)...};
    write_prepared(os, fmt, items, sizeof...(Ts));
  }
}

template <class... Ts>
void WRITE(std::string& out, const PreparedFormat& fmt, const Ts&... xs) {
  const Item items[] = {Item(xs)...};
  write_prepared(out, fmt, items, sizeof...(Ts));
}

template <class... Ts>
void LIST(std::ostream& os, const Ts&... xs) {
  if constexpr (sizeof...(Ts) == 0) {
    write_list(os, nullptr, 0);
  } else {
    const Item items[] = {Item(xs)...};
    write_list(os, items, sizeof...(Ts));
  }
}

}  // namespace albedra
