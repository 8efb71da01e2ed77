// Fuzz target: the record writers on arbitrary values and arbitrary formats.
//
// The first byte picks the mode:
//   0  a format of the program (every WRITE literal under src/) with items of the kinds it
//      takes and arbitrary numbers: it must write, and every record must have the length
//      it has with zero numbers (numeric fields have fixed widths);
//   1  a free-form record of arbitrary items: 12 columns an integer, 15 a real, and the
//      numbers read back as written (seven significant digits);
//   2  one Iw, Fw.d or [kP,]Ew.d field: w columns, and the number read back within the
//      rounding of its last digit (or all asterisks);
//   3  an arbitrary format with arbitrary items: it writes or throws std::logic_error,
//      and the same format prepared once writes the same bytes (or is refused too).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "io/format.h"

using albedra::Item;
using albedra::fuzz::Bytes;
using albedra::fuzz::finding;

namespace {

constexpr std::size_t MAXITEMS = 64;

std::string show(const Item* items, std::size_t n) {
  std::string s;
  char b[64];
  for (std::size_t i = 0; i < n; ++i) {
    switch (items[i].kind) {
      case Item::Kind::Int:
        std::snprintf(b, sizeof b, " I:%d", items[i].i);
        break;
      case Item::Kind::Real:
        std::snprintf(b, sizeof b, " R:%a", static_cast<double>(items[i].r));
        break;
      default:
        std::snprintf(b, sizeof b, " T:%zu", items[i].s.size());
        break;
    }
    s += b;
  }
  return s;
}

// The kinds a program format takes, item by item: each found as the first kind the
// writer accepts after the ones before it (up to MAXITEMS, or until none fits).
struct Shape {
  std::string fmt;
  std::vector<Item::Kind> kinds;
};

std::vector<Shape>& shapes() {
  static std::vector<Shape> all = [] {
    std::vector<Shape> v;
    for (const std::string& f : albedra::fuzz::program_formats(ALBEDRA_SOURCE_DIR "/src")) {
      Shape s{f, {}};
      std::vector<Item> items;
      while (items.size() < MAXITEMS) {
        bool found = false;
        for (Item probe : {Item(int32_t{0}), Item(0.0f), Item("T")}) {
          items.push_back(probe);
          try {
            albedra::fuzz::NullStream os;
            albedra::write_formatted(os, f, items.data(), items.size());
            found = true;
            s.kinds.push_back(probe.kind);
            break;
          } catch (const std::logic_error&) {
            items.pop_back();
          }
        }
        if (!found) break;
      }
      v.push_back(std::move(s));
    }
    if (v.empty()) finding("no WRITE formats found under " ALBEDRA_SOURCE_DIR "/src");
    return v;
  }();
  return all;
}

std::vector<std::size_t> record_lengths(const std::string& s) {
  std::vector<std::size_t> r;
  std::size_t b = 0;
  for (std::size_t e = s.find('\n'); e != std::string::npos; e = s.find('\n', b)) {
    r.push_back(e - b);
    b = e + 1;
  }
  if (b != s.size()) finding("a record without its line end");
  return r;
}

void program_format(Bytes& in) {
  const auto& all = shapes();
  const Shape& sh = all[(static_cast<std::size_t>(in.u8()) << 8 | in.u8()) % all.size()];
  std::size_t n = in.u8() % (sh.kinds.size() + 1);
  std::vector<Item> items(n, Item(int32_t{0})), zeros(n, Item(int32_t{0}));
  for (std::size_t i = 0; i < n; ++i) {
    switch (sh.kinds[i]) {
      case Item::Kind::Int:
        items[i] = Item(in.i32());
        zeros[i] = Item(int32_t{0});
        break;
      case Item::Kind::Real:
        items[i] = Item(in.real());
        zeros[i] = Item(0.0f);
        break;
      default: {
        // the same text in both: text may hold line ends of its own
        items[i] = zeros[i] = Item(in.text(100));
        break;
      }
    }
  }
  std::ostringstream a, b;
  try {
    albedra::write_formatted(a, sh.fmt, items.data(), n);
    albedra::write_formatted(b, sh.fmt, zeros.data(), n);
  } catch (const std::logic_error& e) {
    finding(std::string("a program format refused items of its kinds: ") + e.what() + " |" +
            show(items.data(), n));
  }
  if (record_lengths(a.str()) != record_lengths(b.str())) {
    finding("record lengths depend on the values: " + sh.fmt + " |" + show(items.data(), n) + "\n" +
            a.str() + b.str());
  }
}

// A number read back from its text; false when the text is not one.
bool read_back(std::string t, double& v) {
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // an exponent of three digits stands without its E: "0.123+105"
  if (t.find('E') == std::string::npos) {
    const std::size_t s = t.find_last_of("+-");
    if (s != std::string::npos && s > 0) t = t.substr(0, s) + 'E' + t.substr(s);
  }
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return !t.empty() && *end == '\0';
}

bool nonfinite_text(const std::string& t, float v) {
  std::string s = t;
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (std::isnan(v)) return s == "NaN";
  if (v < 0) return s == "-Infinity" || s == "-Inf";
  return s == "Infinity" || s == "Inf";
}

void free_form(Bytes& in) {
  const std::size_t n = in.u8() % 12;
  std::vector<Item> items(n, Item(int32_t{0}));
  std::size_t want = 1;
  for (std::size_t i = 0; i < n; ++i) {
    switch (in.u8() % 3) {
      case 0:
        items[i] = Item(in.i32());
        want += 12;
        break;
      case 1:
        items[i] = Item(in.real());
        want += 15;
        break;
      default:
        items[i] = Item(in.text(40));
        want += items[i].s.size();
        break;
    }
  }
  std::ostringstream os;
  albedra::write_list(os, items.data(), n);
  const std::string s = os.str();
  if (s.size() != want + 1 || s.back() != '\n' || s.front() != ' ') {
    finding("a free-form record of the wrong length:" + show(items.data(), n) + "\n" + s);
  }
  std::size_t at = 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (items[i].kind == Item::Kind::Int) {
      const std::string f = s.substr(at, 12);
      if (std::strtol(f.c_str(), nullptr, 10) != items[i].i) finding("free-form integer " + f);
      at += 12;
    } else if (items[i].kind == Item::Kind::Real) {
      const std::string f = s.substr(at, 15);
      const float v = items[i].r;
      double back = 0;
      if (!std::isfinite(v)) {
        if (!nonfinite_text(f, v)) finding("free-form non-finite real " + f);
      } else if (!read_back(f, back) || std::fabs(back - v) > 6e-7 * std::fabs(v) + 1e-300) {
        char b[64];
        std::snprintf(b, sizeof b, "%a", static_cast<double>(v));
        finding("free-form real " + f + " for " + b);
      }
      at += 15;
    } else {
      at += items[i].s.size();
    }
  }
}

void one_field(Bytes& in) {
  const uint8_t kind = in.u8() % 4;
  const long w = 1 + in.u8() % 45;
  const long d = in.u8() % (w + 1);
  const int k = in.u8() % 2;  // scale factor of an E field
  char fmt[32];
  Item item(0.0f);
  if (kind == 0) {
    std::snprintf(fmt, sizeof fmt, "I%ld", w);
    item = Item(in.i32());
  } else if (kind == 1) {
    std::snprintf(fmt, sizeof fmt, "F%ld.%ld", w, d);
    item = Item(in.real());
  } else {
    if (k == 1 && d == 0) return;  // 1P needs a digit after the point
    std::snprintf(fmt, sizeof fmt, "%dP, E%ld.%ld", k, w, d == 0 ? 1 : d);
    item = Item(in.real());
  }
  std::ostringstream os;
  albedra::write_formatted(os, fmt, &item, 1);
  std::string s = os.str();
  if (s.size() != static_cast<std::size_t>(w) + 1 || s.back() != '\n') {
    finding(std::string("a field of the wrong width: ") + fmt + " |" + show(&item, 1) + "\n" + s);
  }
  s.pop_back();
  if (s.find_first_not_of('*') == std::string::npos) return;  // does not fit
  if (kind == 0) {
    if (std::strtol(s.c_str(), nullptr, 10) != item.i) finding(std::string(fmt) + " wrote " + s);
    return;
  }
  const float v = item.r;
  if (!std::isfinite(v)) {
    if (!nonfinite_text(s, v)) finding(std::string(fmt) + " wrote " + s);
    return;
  }
  double back = 0;
  if (!read_back(s, back)) finding(std::string(fmt) + " wrote " + s + " |" + show(&item, 1));
  double tol;
  if (kind == 1) {
    tol = 0.5000001 * std::pow(10.0, -static_cast<double>(d));
  } else {
    // mantissa in [0.1, 1) with 0P, [1, 10) with 1P
    const long dd = d == 0 ? 1 : d;
    tol = std::fabs(back) * (k == 1 ? 0.5000001 : 5.000001) * std::pow(10.0, -static_cast<double>(dd)) +
          (k == 1 ? 0.0 : 1e-300);
    if (back == 0.0) tol = std::fabs(static_cast<double>(v)) <= 1e-300 ? 0 : 1e-45;
  }
  tol += std::fabs(static_cast<double>(v)) * 4e-16;  // reading the text back in double
  if (std::fabs(back - v) > tol) {
    char b[64];
    std::snprintf(b, sizeof b, "%a", static_cast<double>(v));
    finding(std::string(fmt) + " wrote " + s + " for " + b);
  }
}

void any_format(Bytes& in) {
  const std::string fmt(in.text(120));
  const std::size_t n = in.u8() % 16;
  std::vector<Item> items(n, Item(int32_t{0}));
  for (std::size_t i = 0; i < n; ++i) {
    switch (in.u8() % 4) {
      case 0:
        items[i] = Item(in.i32());
        break;
      case 1:
        items[i] = Item(in.real());
        break;
      case 2:
        items[i] = Item(in.text(20));
        break;
      default:
        items[i] = Item::words(in.text(20), 1 + in.u8() % 6);
        break;
    }
  }
  // written directly and prepared once: the same bytes, or both refused
  albedra::fuzz::NullStream direct, prepared;
  std::string direct_error, prepared_error;
  try {
    albedra::write_formatted(direct, fmt, items.data(), n);
  } catch (const std::logic_error& e) {
    direct_error = e.what();
  }
  try {
    const albedra::PreparedFormat pf(fmt);
    albedra::write_prepared(prepared, pf, items.data(), n);
  } catch (const std::logic_error& e) {
    prepared_error = e.what();
  }
  if (prepared_error.find("too many items to prepare") != std::string::npos) return;
  if (direct_error.empty() != prepared_error.empty() ||
      (direct_error.empty() && (direct.buf.chars != prepared.buf.chars ||
                                direct.buf.hash != prepared.buf.hash))) {
    finding("a prepared format writes otherwise: " + fmt + " |" + show(items.data(), n) +
            "\ndirect: " + direct_error + "\nprepared: " + prepared_error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  switch (in.u8() % 4) {
    case 0:
      program_format(in);
      break;
    case 1:
      free_form(in);
      break;
    case 2:
      one_field(in);
      break;
    default:
      any_format(in);
      break;
  }
  return 0;
}
