// Record writers.  The format is parsed on the fly from its text; each record is built in
// a fixed buffer on the stack and written with one os.write (a record longer than the
// buffer is written in pieces, never cut).
#include "io/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace albedra {
namespace {

constexpr std::size_t kRecordBuffer = 256;
constexpr int kMaxCount = 100000;  // largest repeat count or width accepted
constexpr int kMaxDigits = 255;    // largest d of Fw.d / Ew.d and largest |k| of kP
constexpr double kMaxWork = 1.0e7; // largest work of one pass through a format

[[noreturn]] void bad_format(const char* what, std::string_view fmt) {
  std::string msg("bad format (");
  msg += what;
  msg += "): ";
  msg.append(fmt.data(), fmt.size());
  throw std::logic_error(msg);
}

// ---------------------------------------------------------------------------------------
// The record under construction.

struct Record {
  std::ostream* os;
  std::string* str;  // where the record goes instead of os when not null
  char buf[kRecordBuffer];
  std::size_t len = 0;
  int pending = 0;  // blanks of X items, written only when something follows them

  explicit Record(std::ostream& o) : os(&o), str(nullptr) {}
  explicit Record(std::string& s) : os(nullptr), str(&s) {}

  void spill() {
    if (len > 0) {
      if (str != nullptr) {
        str->append(buf, len);
      } else {
        os->write(buf, static_cast<std::streamsize>(len));
      }
    }
    len = 0;
  }
  void raw(char c) {
    if (len == kRecordBuffer) spill();
    buf[len++] = c;
  }
  void settle() {
    for (; pending > 0; --pending) raw(' ');
  }
  void put(char c) {
    settle();
    raw(c);
  }
  void put(const char* p, std::size_t n) {
    settle();
    while (n > 0) {
      if (len == kRecordBuffer) spill();
      std::size_t k = kRecordBuffer - len;
      if (k > n) k = n;
      std::memcpy(buf + len, p, k);
      len += k;
      p += k;
      n -= k;
    }
  }
  void blanks(long n) {
    settle();
    for (; n > 0; --n) raw(' ');
  }
  // A field of w columns holding text right-justified, or asterisks when it does not fit.
  void field(long w, const char* p, std::size_t n) {
    if (static_cast<long>(n) > w) {
      settle();
      for (long i = 0; i < w; ++i) raw('*');
      return;
    }
    blanks(w - static_cast<long>(n));
    put(p, n);
  }
  void end() {
    pending = 0;
    raw('\n');
    spill();
  }
};

// ---------------------------------------------------------------------------------------
// The output items, one element at a time (a character array gives several elements).

struct Element {
  Item::Kind kind;
  int32_t i;
  float r;
  std::string_view s;  // the bytes of a text element
  std::size_t length;  // its length; beyond s.size() it is blank (short last array element)
};

struct Cursor {
  const Item* items;
  std::size_t n;
  std::size_t idx = 0;
  std::size_t sub = 0;  // element within a character array

  static std::size_t count(const Item& it) {
    if (it.kind != Item::Kind::Words || it.width <= 0) return 1;
    std::size_t w = static_cast<std::size_t>(it.width);
    return (it.s.size() + w - 1) / w;
  }
  bool any() {
    while (idx < n && count(items[idx]) == 0) ++idx;
    return idx < n;
  }
  Element next() {  // any() must be true
    const Item& it = items[idx];
    Element e{it.kind, it.i, it.r, it.s, it.s.size()};
    if (it.kind == Item::Kind::Words && it.width > 0) {
      std::size_t w = static_cast<std::size_t>(it.width);
      std::size_t off = sub * w;
      e.s = it.s.substr(off, w);
      e.length = w;
      if (++sub < count(it)) return e;
    }
    sub = 0;
    ++idx;
    return e;
  }
};

// ---------------------------------------------------------------------------------------
// Numbers.

// Text of a non-finite value in a field of w columns: "NaN", "Infinity", "Inf" with the
// sign of a negative infinity, or nullptr when nothing fits.
const char* nonfinite_text(float v, long w) {
  if (std::isnan(v)) return w >= 3 ? "NaN" : nullptr;
  if (v < 0) return w >= 9 ? "-Infinity" : (w >= 4 ? "-Inf" : nullptr);
  return w >= 8 ? "Infinity" : (w >= 3 ? "Inf" : nullptr);
}

void asterisks(Record& rec, long w) {
  rec.settle();
  for (long i = 0; i < w; ++i) rec.raw('*');
}

void edit_int(Record& rec, long w, int32_t v) {
  char r[16];
  int m = 0;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    r[m++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) r[m++] = '-';
  char t[16];
  for (int i = 0; i < m; ++i) t[i] = r[m - 1 - i];
  rec.field(w, t, static_cast<std::size_t>(m));
}

void edit_nonfinite(Record& rec, long w, float v) {
  const char* t = nonfinite_text(v, w);
  if (t == nullptr) return asterisks(rec, w);
  rec.field(w, t, std::strlen(t));
}

// Fixed point with d digits after the point; the scale factor k multiplies by 10**k.
// The digits are rounded once, to nearest with ties to even, on the binary value; the
// scale factor only moves the decimal point.
void edit_fixed(Record& rec, long w, long d, int k, float v) {
  if (!std::isfinite(v)) return edit_nonfinite(rec, w, v);
  {
    // Common case (no scale factor, few digits, a moderate value): the digits of the value
    // rounded once (ties to even) to an integer count of 10**-d, laid out as below.
    static constexpr double kTenS[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double ax = std::fabs(static_cast<double>(v));
    if (k == 0 && d <= 9 && w <= 40 && ax * kTenS[d] < 1.0e15) {
      auto u = static_cast<unsigned long long>(std::nearbyint(ax * kTenS[d]));
      char b[48];
      int p = 48;
      for (long j = 0; j < d; ++j) {
        b[--p] = static_cast<char>('0' + u % 10);
        u /= 10;
      }
      b[--p] = '.';
      const bool no_int = u == 0;
      while (u != 0) {
        b[--p] = static_cast<char>('0' + u % 10);
        u /= 10;
      }
      // a zero before the point when there is room for it (always when d = 0)
      if (no_int && (d == 0 || 48 - p + 1 + (std::signbit(v) ? 1 : 0) <= w)) b[--p] = '0';
      if (std::signbit(v)) b[--p] = '-';
      rec.field(w, b + p, static_cast<std::size_t>(48 - p));
      return;
    }
  }
  char t[512];
  const double x = std::fabs(static_cast<double>(v));
  const long prec = d + k;  // digits after the point before the point is moved
  int n;
  long pos;  // the point falls after this many digits of t (may be <= 0)
  static constexpr double kTen[13] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5, 1e6,
                                      1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  if (prec >= 0 && prec <= 12 && x * kTen[prec] < 1.0e18) {
    // Fast path: a float times 10**prec (prec <= 12) is exact in double, so rounding the
    // product to an integer (ties to even) rounds the value itself.
    auto u = static_cast<unsigned long long>(std::nearbyint(x * kTen[prec]));
    char r[24];
    int m = 0;
    do {
      r[m++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    while (m <= prec) r[m++] = '0';  // at least one digit before the point
    for (n = 0; n < m; ++n) t[n] = r[m - 1 - n];
    pos = n - prec + k;
  } else if (prec >= 0) {
    n = std::snprintf(t, sizeof t, "%.*f", static_cast<int>(prec), x);
    if (n <= 0 || n >= static_cast<int>(sizeof t)) return asterisks(rec, w);
    char* dot = std::strchr(t, '.');
    if (dot != nullptr) {
      std::memmove(dot, dot + 1, static_cast<std::size_t>(t + n - dot));
      --n;
      pos = (dot - t) + k;
    } else {
      pos = n + k;
    }
  } else {
    // rounding falls before the units digit: round the scaled value to an integer
    n = std::snprintf(t, sizeof t, "%.0f", x * std::pow(10.0, static_cast<double>(prec)));
    if (n <= 0 || n >= static_cast<int>(sizeof t)) return asterisks(rec, w);
    pos = n - d;
  }
  // the integer part without its leading zeros, then the fraction
  long lead = 0;
  while (lead < pos && lead < n && t[lead] == '0') ++lead;
  char out[1400];  // n < 512 digits and at most 255 zeros after the point
  std::size_t o = 0;
  if (std::signbit(v)) out[o++] = '-';
  const std::size_t zero_at = o;
  if (lead >= pos) {
    out[o++] = '0';
  } else {
    std::memcpy(out + o, t + lead, static_cast<std::size_t>(pos - lead));
    o += static_cast<std::size_t>(pos - lead);
  }
  out[o++] = '.';
  for (long j = pos; j < n; ++j) out[o++] = j < 0 ? '0' : t[j];
  if (static_cast<long>(o) > w && d > 0 && lead >= pos) {
    // no room for the zero before the point: "0.50" becomes ".50", "-0.50" "-.50"
    std::memmove(out + zero_at, out + zero_at + 1, o - zero_at - 1);
    --o;
  }
  rec.field(w, out, o);
}

// Exponent form with d digits after the point; the scale factor k puts k digits before it.
void edit_exponent(Record& rec, long w, long d, int k, float v, std::string_view fmt) {
  if (k <= -d || k >= d + 2) bad_format("scale factor does not suit the E item", fmt);
  if (!std::isfinite(v)) return edit_nonfinite(rec, w, v);
  const long sig = k > 0 ? d + 1 : d + k;  // significant digits shown
  char digits[512];
  long exp10 = 0;
  if (v == 0.0f) {
    if (sig >= static_cast<long>(sizeof digits)) return asterisks(rec, w);
    std::memset(digits, '0', static_cast<std::size_t>(sig));
  } else {
    char t[600];
    int n = std::snprintf(t, sizeof t, "%.*e", static_cast<int>(sig - 1),
                          std::fabs(static_cast<double>(v)));
    if (n <= 0 || n >= static_cast<int>(sizeof t) || sig >= static_cast<long>(sizeof digits))
      return asterisks(rec, w);
    long j = 0;
    const char* p = t;
    for (; *p != 'e'; ++p)
      if (*p != '.') digits[j++] = *p;
    exp10 = std::strtol(p + 1, nullptr, 10) + 1 - k;
  }
  char out[600];
  std::size_t o = 0;
  if (std::signbit(v)) out[o++] = '-';
  std::size_t zero_at = o;
  if (k > 0) {
    std::memcpy(out + o, digits, static_cast<std::size_t>(k));
    o += static_cast<std::size_t>(k);
    out[o++] = '.';
    std::memcpy(out + o, digits + k, static_cast<std::size_t>(sig - k));
    o += static_cast<std::size_t>(sig - k);
  } else {
    out[o++] = '.';
    for (int j = 0; j < -k; ++j) out[o++] = '0';
    std::memcpy(out + o, digits, static_cast<std::size_t>(sig));
    o += static_cast<std::size_t>(sig);
  }
  long ae = exp10 < 0 ? -exp10 : exp10;
  if (ae > 999) return asterisks(rec, w);
  if (ae <= 99) {
    out[o++] = 'E';
    out[o++] = exp10 < 0 ? '-' : '+';
  } else {
    out[o++] = exp10 < 0 ? '-' : '+';
    out[o++] = static_cast<char>('0' + ae / 100);
  }
  out[o++] = static_cast<char>('0' + ae / 10 % 10);
  out[o++] = static_cast<char>('0' + ae % 10);
  if (k <= 0 && static_cast<long>(o) < w) {
    // a zero before the point when there is room for it
    std::memmove(out + zero_at + 1, out + zero_at, o - zero_at);
    out[zero_at] = '0';
    ++o;
  }
  rec.field(w, out, o);
}

void edit_text(Record& rec, bool has_w, long w, const Element& e) {
  long len = static_cast<long>(e.length);
  long have = static_cast<long>(e.s.size());
  if (!has_w || w == len) {
    rec.put(e.s.data(), e.s.size());
    rec.blanks(len - have);
  } else if (w > len) {
    rec.blanks(w - len);
    rec.put(e.s.data(), e.s.size());
    rec.blanks(len - have);
  } else {
    long k = have < w ? have : w;
    rec.put(e.s.data(), static_cast<std::size_t>(k));
    rec.blanks(w - k);
  }
}

// ---------------------------------------------------------------------------------------
// The format: one edit item (or group) at a time.

using Token = detail::FormatToken;

struct Format {
  std::string_view f;

  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

  long number(std::size_t& p, std::size_t e) const {
    long v = 0;
    while (p < e && digit(f[p])) {
      v = v * 10 + (f[p] - '0');
      if (v > kMaxCount) bad_format("number too large", f);
      ++p;
    }
    return v;
  }
  void skip_blanks(std::size_t& p, std::size_t e) const {
    while (p < e && f[p] == ' ') ++p;
  }
  // Past the closing quote of a literal opened at p.
  std::size_t literal_end(std::size_t p, std::size_t e) const {
    char q = f[p];
    for (++p; p < e; ++p) {
      if (f[p] == q) {
        if (p + 1 < e && f[p + 1] == q) {
          ++p;
          continue;
        }
        return p + 1;
      }
    }
    bad_format("unterminated literal", f);
  }
  // The closing parenthesis of the group opened at p.
  std::size_t group_end(std::size_t p, std::size_t e) const {
    int depth = 0;
    while (p < e) {
      char c = f[p];
      if (c == '\'' || c == '"') {
        p = literal_end(p, e);
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return p;
      ++p;
    }
    bad_format("unbalanced parentheses", f);
  }

  // The next token of [p, e); false at its end.
  bool next(std::size_t& p, std::size_t e, Token& t) const {
    while (p < e && (f[p] == ' ' || f[p] == ',')) ++p;
    if (p >= e) return false;
    t = Token{};
    t.start = p;
    bool neg = false, has_n = false;
    if (f[p] == '-' || f[p] == '+') {
      neg = f[p] == '-';
      ++p;
      skip_blanks(p, e);
      if (p >= e || !digit(f[p])) bad_format("sign without a number", f);
    }
    if (p < e && digit(f[p])) {
      has_n = true;
      t.count = number(p, e);
      skip_blanks(p, e);
    }
    if (p >= e) bad_format("number without an edit item", f);
    char c = upper(f[p]);
    if (neg && c != 'P') bad_format("sign before an item other than P", f);
    if (has_n && c != 'P' && c != 'X' && t.count == 0) bad_format("zero repeat count", f);
    switch (c) {
      case '\'':
      case '"':
        if (has_n) bad_format("repeat count before a literal", f);
        t.kind = Token::Literal;
        t.quote = f[p];
        t.a = p + 1;
        p = literal_end(p, e);
        t.b = p - 1;
        return true;
      case '/':
        t.kind = Token::Slash;
        ++p;
        return true;
      case '(':
        t.kind = Token::Group;
        t.a = p + 1;
        t.b = group_end(p, e);
        p = t.b + 1;
        return true;
      case ')':
        bad_format("unbalanced parentheses", f);
      case 'P':
        if (!has_n) bad_format("P without a scale factor", f);
        t.kind = Token::Scale;
        if (t.count > kMaxDigits) bad_format("scale factor too large", f);
        if (neg) t.count = -t.count;
        ++p;
        return true;
      case 'X':
        t.kind = Token::Skip;
        ++p;
        return true;
      case 'I':
      case 'F':
      case 'E':
      case 'A': {
        ++p;
        skip_blanks(p, e);
        if (p < e && digit(f[p])) {
          t.has_w = true;
          t.w = number(p, e);
          skip_blanks(p, e);
        }
        if (c == 'A') {
          t.kind = Token::Text;
          if (t.has_w && t.w == 0) bad_format("zero width", f);
          return true;
        }
        if (!t.has_w || t.w == 0) bad_format("edit item without a width", f);
        if (c == 'I') {
          t.kind = Token::Int;
          return true;
        }
        if (p >= e || f[p] != '.') bad_format("edit item without its digits", f);
        ++p;
        skip_blanks(p, e);
        if (p >= e || !digit(f[p])) bad_format("edit item without its digits", f);
        t.d = number(p, e);
        if (t.d > kMaxDigits) bad_format("too many digits", f);
        t.kind = c == 'F' ? Token::Fixed : Token::Exp;
        return true;
      }
      default:
        bad_format("unknown edit item", f);
    }
  }

  // Append the tokens of [p, e) to out with every group expanded; at the outer level note
  // where the expansion of the last parenthesized group begins.
  void flatten(std::size_t p, std::size_t e, bool outer, PreparedFormat& out) const {
    Token t;
    while (next(p, e, t)) {
      if (t.kind == Token::Group) {
        if (outer) out.reuse = out.n;
        for (long r = 0; r < t.count; ++r) flatten(t.a, t.b, false, out);
        continue;
      }
      if (out.n == PreparedFormat::MAXTOKENS) bad_format("too many items to prepare", f);
      out.tok[out.n++] = t;
    }
  }

  // Check [p, e) through and through; at the outer level note where the last
  // parenthesized group begins, which is where the format is used again.  Returns the
  // work of one pass (edit items run and columns written, repeat counts multiplied out).
  double check(std::size_t p, std::size_t e, bool outer, std::size_t& reuse) const {
    Token t;
    double work = 0.0;
    while (next(p, e, t)) {
      double one = 1.0;
      switch (t.kind) {
        case Token::Group:
          if (outer) reuse = t.start;
          // an empty group still runs its count of times
          one += static_cast<double>(t.count) * (1.0 + check(t.a, t.b, false, reuse));
          break;
        case Token::Literal:
          one += static_cast<double>(t.b - t.a);
          break;
        case Token::Slash:
        case Token::Skip:
          one += static_cast<double>(t.count);
          break;
        case Token::Scale:
          break;
        default:
          one += static_cast<double>(t.count) * static_cast<double>(t.w + 1);
          break;
      }
      work += one;
    }
    return work;
  }
  // Nested repeat counts multiply: refuse a format whose one pass would run for ages
  // ("99999(99999(99999X))") instead of writing it.
  void check(std::size_t& reuse) const {
    if (check(0, f.size(), true, reuse) > kMaxWork) bad_format("repeat counts too large", f);
  }
};

struct Writer {
  Format fmt;
  Record rec;
  Cursor cur;
  int scale = 0;
  bool done = false;      // the items ran out at a data item
  bool consumed = false;  // a data item was written in this pass through the format

  [[noreturn]] void mismatch(const char* what) { bad_format(what, fmt.f); }

  void literal(const Token& t) {
    const std::string_view f = fmt.f;
    std::size_t p = t.a;
    while (p < t.b) {
      std::size_t q = p;
      while (q < t.b && f[q] != t.quote) ++q;
      rec.put(f.data() + p, q - p);
      if (q < t.b) rec.put(t.quote);  // a doubled quote is one quote
      p = q + 2;
    }
  }

  void data(const Token& t) {
    Element e = cur.next();
    consumed = true;
    bool text = e.kind == Item::Kind::Text || e.kind == Item::Kind::Words;
    switch (t.kind) {
      case Token::Int:
        if (e.kind != Item::Kind::Int) mismatch(text ? "text item for I" : "real item for I");
        edit_int(rec, t.w, e.i);
        break;
      case Token::Fixed:
        if (e.kind != Item::Kind::Real) mismatch(text ? "text item for F" : "integer item for F");
        edit_fixed(rec, t.w, t.d, scale, e.r);
        break;
      case Token::Exp:
        if (e.kind != Item::Kind::Real) mismatch(text ? "text item for E" : "integer item for E");
        edit_exponent(rec, t.w, t.d, scale, e.r, fmt.f);
        break;
      default:
        if (!text) mismatch("number item for A");
        edit_text(rec, t.has_w, t.w, e);
        break;
    }
  }

  // One token other than a group; false once the items have run out at a data item.
  bool step(const Token& t) {
    switch (t.kind) {
      case Token::Literal:
        literal(t);
        break;
      case Token::Slash:
        for (long r = 0; r < t.count; ++r) rec.end();
        break;
      case Token::Scale:
        scale = static_cast<int>(t.count);
        break;
      case Token::Skip:
        rec.pending += static_cast<int>(t.count);
        break;
      default:
        for (long r = 0; r < t.count; ++r) {
          if (!cur.any()) {
            done = true;
            return false;
          }
          data(t);
        }
        break;
    }
    return true;
  }

  // The tokens [from, n) of a prepared format (its groups already expanded).
  void run_tokens(const PreparedFormat& pf, int from) {
    for (int j = from; j < pf.n; ++j) {
      if (!step(pf.tok[j])) return;
    }
  }

  void run(std::size_t p, std::size_t e) {
    Token t;
    while (fmt.next(p, e, t)) {
      if (t.kind == Token::Group) {
        for (long r = 0; r < t.count; ++r) {
          run(t.a, t.b);
          if (done) return;
        }
      } else if (!step(t)) {
        return;
      }
    }
  }
};

}  // namespace

void write_formatted(std::ostream& os, std::string_view fmt, const Item* items, std::size_t n) {
  Format f{fmt};
  std::size_t reuse = 0;
  f.check(reuse);
  Writer w{f, Record(os), Cursor{items, n}};
  w.run(0, fmt.size());
  while (!w.done && w.cur.any()) {
    if (!w.consumed) bad_format("no data item for the remaining items", fmt);
    w.consumed = false;
    w.rec.end();
    w.run(reuse, fmt.size());
  }
  w.rec.end();
}

PreparedFormat::PreparedFormat(std::string_view fmt) : text(fmt) {
  Format f{fmt};
  std::size_t reuse_pos = 0;
  f.check(reuse_pos);
  f.flatten(0, fmt.size(), true, *this);
}

namespace {

template <class Sink>
void run_prepared(Sink& out, const PreparedFormat& pf, const Item* items, std::size_t n) {
  Writer w{Format{pf.text}, Record(out), Cursor{items, n}};
  w.run_tokens(pf, 0);
  while (!w.done && w.cur.any()) {
    if (!w.consumed) bad_format("no data item for the remaining items", pf.text);
    w.consumed = false;
    w.rec.end();
    w.run_tokens(pf, pf.reuse);
  }
  w.rec.end();
}

}  // namespace

void write_prepared(std::ostream& os, const PreparedFormat& pf, const Item* items, std::size_t n) {
  run_prepared(os, pf, items, n);
}

void write_prepared(std::string& out, const PreparedFormat& pf, const Item* items, std::size_t n) {
  run_prepared(out, pf, items, n);
}

std::size_t list_int(char* out, int32_t v) {
  // Right-aligned in 12 columns (an int32 takes at most 11), as printf's "%12d".
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  std::size_t at = 12;
  do {
    out[--at] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out[--at] = '-';
  std::memset(out, ' ', at);
  return 12;
}

std::size_t list_real(char* out, float v) {
  // Right-aligned in 15 columns (a fixed-point form in the first 11, four blanks after).
  const auto fixed_form = [out](const char* b, std::size_t n) {
    std::memset(out, ' ', 15);
    std::memcpy(out + 11 - n, b, n);
  };
  if (std::isnan(v)) {
    fixed_form("NaN", 3);
  } else if (std::isinf(v)) {
    if (v < 0) {
      fixed_form("-Infinity", 9);
    } else {
      fixed_form("Infinity", 8);
    }
  } else if (v == 0.0f) {
    fixed_form("0.0000000", 9);
  } else {
    // Seven significant digits.  The form and the number of decimals follow from the
    // exact binary value rounded once to seven significant digits (ties to even): its
    // decimal exponent X gives the fixed-point form with 6 - X decimals when 0.1 <= |x|
    // < 10 000 000 after that rounding, so a value that rounds up into the next decade
    // is written as that decade writes it (and 9.9999999E+06 in exponent form).  The
    // conversions with a precision are printf's (%.6E, %.7E, %#.*f): exact, rounded once.
    const double x = static_cast<double>(v);
    char e[32];
    const char* end = std::to_chars(e, e + sizeof e, x, std::chars_format::scientific, 6).ptr;
    const char* ep = std::find(static_cast<const char*>(e), end, 'e');
    int X = 0;
    std::from_chars(ep + (ep[1] == '+' ? 2 : 1), end, X);
    if (X < -1 || X > 6) {
      char t[32];
      const char* te = std::to_chars(t, t + sizeof t, x, std::chars_format::scientific, 7).ptr;
      const std::size_t n = static_cast<std::size_t>(te - t);  // at most 15: two-digit exponents
      std::replace(t, t + n, 'e', 'E');
      std::memset(out, ' ', 15);
      std::memcpy(out + 15 - n, t, n);
    } else {
      char fx[32];
      char* fe = std::to_chars(fx, fx + sizeof fx - 1, x, std::chars_format::fixed, 6 - X).ptr;
      if (X == 6) *fe++ = '.';  // no decimals: the point all the same
      fixed_form(fx, static_cast<std::size_t>(fe - fx));
    }
  }
  return 15;
}

void write_list(std::ostream& os, const Item* items, std::size_t n) {
  if (os.rdbuf() == nullptr) return;  // a stream without a buffer keeps nothing: nothing to format
  Record rec(os);
  rec.put(' ');
  char t[16];
  for (std::size_t j = 0; j < n; ++j) {
    const Item& it = items[j];
    switch (it.kind) {
      case Item::Kind::Int:
        rec.put(t, list_int(t, it.i));
        break;
      case Item::Kind::Real:
        rec.put(t, list_real(t, it.r));
        break;
      default:
        rec.put(it.s.data(), it.s.size());
        break;
    }
  }
  rec.end();
}

}  // namespace albedra
