// The group reader and the group echo.
//
// Syntax accepted inside a group (after "&NAME" or "$NAME"):
//   NAME = v1, v2 ...        whole variable from its first element, in storage order
//   NAME(i) = v / NAME(i,j) = v
//                            one element; further values run on into the following
//                            elements in storage order (as in Fortran), up to the end
//                            of the array
//   NAME(i:j) / NAME(i:j,k:l) = ...
//                            exactly that section, first subscript fastest; more values
//                            than the section holds are "too many values"
//   r*v  r copies of v;  r*  r null values;  nothing between two commas  one null value
//   ! comment to the end of the line;  the group ends with /, &END or $END.
// Assignments are separated by commas, blanks or line ends and may span lines.
// A null leaves its element unchanged but still counts as a value.
#include "input/namelist.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "albedra/errors.h"
#include "io/format.h"

namespace albedra {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ident(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) { return nml_same_name(a, b); }

// An integer constant: optional sign and at least one digit, nothing else.  False when the
// text is not one or when it does not fit in 32 bits (*overflow set).
bool parse_int(std::string_view s, int32_t& out, bool* overflow = nullptr) {
  if (overflow) *overflow = false;
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = (s[i++] == '-');
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) {
      // keep checking that the rest is digits so that "12345678901x" is a plain bad value
      for (++i; i < s.size(); ++i) {
        if (!is_digit(s[i])) return false;
      }
      if (overflow) *overflow = true;
      return false;
    }
  }
  if (neg) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) {
    if (overflow) *overflow = true;
    return false;
  }
  out = static_cast<int32_t>(v);
  return true;
}

// A real constant: [sign] digits [. [digits]] or [sign] . digits, then an optional
// exponent E or D with optional sign and digits.
bool is_real_constant(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (upper(s[i]) == 'E' || upper(s[i]) == 'D')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// The elements a designator assigns: a run from one element to the end of the array, or
// a section (i1:i2, j1:j2) taken first subscript fastest.
struct Target {
  bool run_on = true;
  int32_t start = 0;  // run_on: storage offset of the first element
  int32_t i1 = 1, i2 = 1, j1 = 1, j2 = 1;
  int32_t count = 0;  // elements that may be assigned
  int32_t offset(int32_t k, int32_t n1) const {
    if (run_on) return start + k;
    const int32_t ni = i2 - i1 + 1;
    return (j1 - 1 + k / ni) * n1 + (i1 - 1 + k % ni);
  }
};

class GroupReader {
 public:
  GroupReader(std::string_view text, std::string_view file, const NmlGroup& group,
              bool* assigned = nullptr)
      : t_(text), file_(file), group_(group), assigned_(assigned) {}

  void read() {
    if (!find_group()) {
      fail(t_.size(), "group missing: end of file reached while searching for &" +
                          std::string(group_.name));
    }
    body();
  }

  // Just after the end of the group (0 when it is missing or cannot be read).
  std::size_t end() {
    try {
      read();
    } catch (const InputError&) {
      return 0;
    }
    return t_[p_] == '/' ? p_ + 1 : p_ + 4;
  }

  // The line of the last assignment to var in the group (of the group marker when none
  // names it, 0 when the group is missing).  Reads the group once more: reading the same
  // text again stores the same values.
  int32_t line_of(std::string_view var) {
    watch_ = lookup(var);
    try {
      read();
    } catch (const InputError&) {
    }
    if (watch_at_ != std::string_view::npos) return line_at(watch_at_);
    return marker_ != std::string_view::npos ? line_at(marker_) : 0;
  }

 private:
  std::string_view t_;
  std::string_view file_;
  const NmlGroup& group_;
  bool* assigned_;  // one flag per variable of the group, set when an assignment names it
  std::size_t p_ = 0;
  const NmlVar* var_ = nullptr;
  std::string_view vname_;  // the name of the assignment being read, known or not
  const NmlVar* watch_ = nullptr;                  // line_of: the variable looked for
  std::size_t watch_at_ = std::string_view::npos;  // its last assignment
  std::size_t marker_ = std::string_view::npos;    // the group marker found

  int32_t line_at(std::size_t pos) const {
    if (pos > t_.size()) pos = t_.size();
    int32_t line = 1;
    for (std::size_t i = 0; i < pos; ++i) {
      if (t_[i] == '\n') ++line;
    }
    // the end of a file whose last line is complete belongs to that last line
    if (pos == t_.size() && pos > 0 && t_[pos - 1] == '\n') --line;
    return line;
  }

  [[noreturn]] void fail(std::size_t at, const std::string& what) const {
    std::string msg(file_);
    msg += " line " + std::to_string(line_at(at)) + ": group " + std::string(group_.name);
    if (!vname_.empty()) {
      msg += ": variable ";
      for (char c : vname_) msg += upper(c);
    }
    msg += ": " + what;
    throw InputError(msg);
  }

  [[noreturn]] void fail_eof() const {
    fail(t_.size(), "end of file inside the group (no / or &END before the end of the file)");
  }

  // Finds "&NAME" or "$NAME" from line 2 on; leaves p_ just after the name.  Text after a
  // '!' is a comment and never starts a group.
  bool find_group() {
    std::size_t p = t_.find('\n');
    if (p == std::string_view::npos) return false;
    ++p;
    while (p < t_.size()) {
      std::size_t e = t_.find('\n', p);
      if (e == std::string_view::npos) e = t_.size();
      for (std::size_t q = p; q < e; ++q) {
        const char c = t_[q];
        if (c == '!') break;
        if (c != '&' && c != '$') continue;
        std::size_t s = q + 1, r = s;
        while (r < e && is_ident(t_[r])) ++r;
        if (r > s && same_name(t_.substr(s, r - s), group_.name)) {
          p_ = r;
          marker_ = q;
          return true;
        }
      }
      p = e + 1;
    }
    return false;
  }

  // Skips blanks, line ends and comments.
  void skip_space() {
    while (p_ < t_.size()) {
      const char c = t_[p_];
      if (is_blank(c) || c == '\n') {
        ++p_;
      } else if (c == '!') {
        while (p_ < t_.size() && t_[p_] != '\n') ++p_;
      } else {
        break;
      }
    }
  }

  // The first character after blanks, line ends and comments from pos (0 at the end).
  char peek_from(std::size_t pos) const {
    while (pos < t_.size()) {
      const char c = t_[pos];
      if (is_blank(c) || c == '\n') {
        ++pos;
      } else if (c == '!') {
        while (pos < t_.size() && t_[pos] != '\n') ++pos;
      } else {
        return c;
      }
    }
    return 0;
  }

  // "&END" or "$END" (any case) at pos.
  bool is_end_marker(std::size_t pos) const {
    if (pos + 4 > t_.size()) return false;
    if (!same_name(t_.substr(pos + 1, 3), "END")) return false;
    return pos + 4 == t_.size() || !is_ident(t_[pos + 4]);
  }

  // At a letter: true when the identifier there is followed by '=' or '(' (a new assignment).
  bool at_assignment() const {
    std::size_t q = p_;
    while (q < t_.size() && is_ident(t_[q])) ++q;
    const char c = peek_from(q);
    return c == '=' || c == '(';
  }

  void body() {
    for (;;) {
      vname_ = {};
      var_ = nullptr;
      skip_space();
      if (p_ >= t_.size()) fail_eof();
      const char c = t_[p_];
      if (c == ',') {
        ++p_;
        continue;
      }
      if (c == '/') return;
      if (c == '&' || c == '$') {
        if (is_end_marker(p_)) return;
        fail(p_, "syntax error: a group marker inside the group (is the / of the group missing?)");
      }
      if (!is_alpha(c)) {
        fail(p_, std::string("syntax error: a variable name expected, found '") + c + "'");
      }
      const std::size_t s = p_;
      while (p_ < t_.size() && is_ident(t_[p_])) ++p_;
      vname_ = t_.substr(s, p_ - s);
      const char next = peek_from(p_);
      if (next != '=' && next != '(') fail(s, "syntax error: '=' missing after the name");
      var_ = lookup(vname_);
      if (var_ == nullptr) {
        std::vector<std::string_view> names;
        for (const NmlVar& v : group_.vars) names.push_back(v.name);
        const auto near = nml_nearest(vname_, names);
        fail(s, "unknown variable: the group declares no such name" +
                    (near.empty() ? std::string()
                                  : " (the nearest of group " + std::string(group_.name) + ": " +
                                        nml_names_text(near) + ")"));
      }
      if (var_ == watch_) watch_at_ = s;
      if (assigned_ != nullptr) assigned_[var_ - group_.vars.data()] = true;
      skip_space();
      Target tg;
      tg.count = var_->size();
      if (t_[p_] == '(') tg = subscripts();
      skip_space();
      if (p_ >= t_.size()) fail_eof();
      if (t_[p_] != '=') fail(p_, "syntax error: '=' missing after the subscripts");
      ++p_;
      values(tg);
    }
  }

  const NmlVar* lookup(std::string_view name) const {
    for (const NmlVar& v : group_.vars) {
      if (same_name(v.name, name)) return &v;
    }
    return nullptr;
  }

  // Reads "(s1[,s2])" at p_, each s an integer or a range i:j, and checks the bounds.
  Target subscripts() {
    const std::size_t open = p_;
    std::size_t close = open + 1;
    while (close < t_.size() && t_[close] != ')' && t_[close] != '\n' && t_[close] != '(' &&
           t_[close] != '=') {
      ++close;
    }
    if (close >= t_.size() || t_[close] != ')') {
      fail(open, "syntax error: unbalanced parentheses in the subscripts");
    }
    p_ = close + 1;
    const std::string_view inside = t_.substr(open + 1, close - open - 1);
    if (var_->rank == 0) fail(open, "bad subscript: the variable is not an array");

    int32_t lo[2] = {1, 1}, hi[2] = {1, 1};
    bool range = false;
    int32_t nsub = 0;
    std::size_t b = 0;
    for (;;) {
      std::size_t e = inside.find(',', b);
      std::string_view part = inside.substr(b, e == std::string_view::npos ? inside.npos : e - b);
      if (nsub == 2) fail(open, "bad subscript: too many subscripts");
      std::size_t colon = part.find(':');
      std::string_view a = trim(part.substr(0, colon));
      std::string_view z = colon == std::string_view::npos ? a : trim(part.substr(colon + 1));
      if (!parse_int(a, lo[nsub]) || !parse_int(z, hi[nsub])) {
        fail(open, "bad subscript: '" + std::string(trim(part)) + "' is not an integer or a range i:j");
      }
      if (colon != std::string_view::npos) range = true;
      ++nsub;
      if (e == std::string_view::npos) break;
      b = e + 1;
    }
    if (nsub != var_->rank) {
      fail(open, "bad subscript: " + std::to_string(var_->rank) + " subscript(s) expected, " +
                     std::to_string(nsub) + " given");
    }
    const int32_t ext[2] = {var_->n1, var_->n2};
    for (int32_t d = 0; d < nsub; ++d) {
      if (lo[d] < 1 || lo[d] > ext[d] || hi[d] < 1 || hi[d] > ext[d]) {
        fail(open, "bad subscript: (" + std::string(trim(inside)) + ") outside the bounds 1.." +
                       std::to_string(ext[d]));
      }
      if (lo[d] > hi[d]) {
        fail(open, "bad subscript: the range " + std::to_string(lo[d]) + ":" +
                       std::to_string(hi[d]) + " is empty");
      }
    }
    Target tg;
    if (range) {
      tg.run_on = false;
      tg.i1 = lo[0];
      tg.i2 = hi[0];
      tg.j1 = lo[1];
      tg.j2 = hi[1];
      tg.count = (tg.i2 - tg.i1 + 1) * (tg.j2 - tg.j1 + 1);
    } else {
      tg.start = (lo[1] - 1) * var_->n1 + (lo[0] - 1);
      tg.count = var_->size() - tg.start;
    }
    return tg;
  }

  static std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
  }

  static bool is_value_end(char c) {
    return is_blank(c) || c == '\n' || c == ',' || c == '/' || c == '!' || c == '&' || c == '$';
  }

  // Reads the value list of one assignment, up to the next name, '/' or end marker.
  void values(const Target& tg) {
    int32_t k = 0;
    bool expect_value = true;  // a comma now stands for a null value
    for (;;) {
      skip_space();
      if (p_ >= t_.size()) fail_eof();
      const char c = t_[p_];
      if (c == ',') {
        if (expect_value) put_null(tg, k, p_);
        ++p_;
        expect_value = true;
        continue;
      }
      if (c == '/' || c == '&' || c == '$') return;
      if (is_alpha(c) && at_assignment()) return;
      const std::size_t s = p_;
      while (p_ < t_.size() && !is_value_end(t_[p_])) ++p_;
      item(tg, k, t_.substr(s, p_ - s), s);
      expect_value = false;
    }
  }

  void too_many(const Target& tg, std::size_t at) const {
    fail(at, "too many values (" + std::to_string(tg.count) + " element" +
                 (tg.count == 1 ? "" : "s") + ")");
  }

  void put_null(const Target& tg, int32_t& k, std::size_t at) {
    if (k >= tg.count) too_many(tg, at);
    ++k;
  }

  // One value item: v, r*v or r*.
  void item(const Target& tg, int32_t& k, std::string_view tok, std::size_t at) {
    int32_t repeat = 1;
    std::string_view v = tok;
    const std::size_t star = tok.find('*');
    if (star != std::string_view::npos) {
      const std::string_view r = tok.substr(0, star);
      bool ok = !r.empty();
      for (char ch : r) ok = ok && is_digit(ch);
      if (!ok || !parse_int(r, repeat) || repeat < 1) {
        fail(at, "input conversion error: bad repeat count in '" + std::string(tok) + "'");
      }
      v = tok.substr(star + 1);
      if (v.empty()) {
        for (int32_t n = 0; n < repeat; ++n) put_null(tg, k, at);
        return;
      }
    }
    int32_t iv = 0;
    float rv = 0.0f;
    if (var_->type == NmlType::Int) {
      iv = to_int(v, at);
    } else {
      rv = to_real(v, at);
    }
    for (int32_t n = 0; n < repeat; ++n) {
      if (k >= tg.count) too_many(tg, at);
      const int32_t off = tg.offset(k, var_->n1);
      if (var_->type == NmlType::Int) {
        static_cast<int32_t*>(var_->data)[off] = iv;
      } else {
        static_cast<float*>(var_->data)[off] = rv;
      }
      ++k;
    }
  }

  int32_t to_int(std::string_view v, std::size_t at) const {
    int32_t out = 0;
    bool overflow = false;
    if (parse_int(v, out, &overflow)) return out;
    if (overflow) {
      fail(at, "input conversion error: the integer '" + std::string(v) + "' does not fit in 32 bits");
    }
    fail(at, "input conversion error: '" + std::string(v) + "' is not an integer constant");
  }

  // The float nearest the decimal text; a value too large or too small for a float is refused.
  float to_real(std::string_view v, std::size_t at) const {
    if (!is_real_constant(v)) {
      fail(at, "input conversion error: '" + std::string(v) + "' is not a real constant");
    }
    char buf[128];
    if (v.size() >= sizeof buf) {
      fail(at, "input conversion error: the constant '" + std::string(v) + "' is too long");
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      char c = v[i];
      if (i == 0 && c == '+') continue;
      if (c == 'D' || c == 'd') c = 'E';
      buf[n++] = c;
    }
    buf[n] = 0;
    float f = 0.0f;
    const auto res = std::from_chars(buf, buf + n, f);
    if (res.ec == std::errc::result_out_of_range) {
      const double d = std::strtod(buf, nullptr);
      if (std::fabs(d) >= 1.0) {
        fail(at, "input conversion error: '" + std::string(v) + "' is too large for a real");
      }
      // below the normal range: the nearest float, refused when that is zero for a value
      // that is not (its magnitude below 7E-46, half the smallest 32-bit real)
      f = std::strtof(buf, nullptr);
      bool nonzero = false;
      for (std::size_t i = 0; i < n && buf[i] != 'E' && buf[i] != 'e'; ++i) nonzero = nonzero || (buf[i] >= '1' && buf[i] <= '9');
      if (f == 0.0f && nonzero) {
        fail(at, "input conversion error: '" + std::string(v) + "' is too small for a real (the smallest is 1.4E-45)");
      }
    } else if (res.ec != std::errc() || res.ptr != buf + n) {
      fail(at, "input conversion error: '" + std::string(v) + "' is not a real constant");
    }
    return f;
  }
};

// Echo lines are cut before this many columns.
constexpr std::size_t ECHO_WIDTH = 80;

bool same_bits(const NmlVar& v, int32_t a, int32_t b) {
  if (v.type == NmlType::Int) {
    return static_cast<const int32_t*>(v.data)[a] == static_cast<const int32_t*>(v.data)[b];
  }
  return std::memcmp(static_cast<const float*>(v.data) + a, static_cast<const float*>(v.data) + b,
                     sizeof(float)) == 0;
}

// The free-form field of element k; with a repeat count r > 1 "r*number", right-aligned
// in the same width so that columns line up.
std::size_t echo_item(char* out, const NmlVar& v, int32_t k, int32_t r) {
  char field[32];
  std::size_t n = v.type == NmlType::Int ? list_int(field, static_cast<const int32_t*>(v.data)[k])
                                         : list_real(field, static_cast<const float*>(v.data)[k]);
  if (r == 1) {
    std::memcpy(out, field, n);
    return n;
  }
  std::size_t lead = 0;
  while (lead < n && field[lead] == ' ') ++lead;
  char rep[16];
  const int rn = std::snprintf(rep, sizeof rep, "%d*", r);
  const std::size_t body = static_cast<std::size_t>(rn) + (n - lead);
  const std::size_t pad = body < n ? n - body : 0;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, rep, static_cast<std::size_t>(rn));
  std::memcpy(out + pad + rn, field + lead, n - lead);
  return pad + body;
}

}  // namespace

bool nml_same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

namespace {

// Letters added, dropped, changed or two neighbours swapped, without regard to case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> d((a.size() + 1) * (b.size() + 1));
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * (b.size() + 1) + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1;
      std::size_t v = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && upper(a[i - 1]) == upper(b[j - 2]) && upper(a[i - 2]) == upper(b[j - 1])) {
        v = std::min(v, at(i - 2, j - 2) + 1);
      }
      at(i, j) = v;
    }
  }
  return at(a.size(), b.size());
}

}  // namespace

std::size_t NMLEND(std::string_view text, const NmlGroup& group) { return GroupReader(text, {}, group).end(); }

std::vector<std::string_view> nml_nearest(std::string_view name, std::span<const std::string_view> candidates,
                                          std::size_t most) {
  std::vector<std::pair<std::size_t, std::size_t>> scored;  // distance, index
  // near: a third of its letters or fewer wrong, and not every one of them
  const std::size_t far = std::min(std::max<std::size_t>(1, (name.size() + 2) / 3), name.size() - std::min<std::size_t>(name.size(), 1));
  std::size_t best = far + 1;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::size_t dist = edit_distance(name, candidates[i]);
    if (dist <= far) scored.emplace_back(dist, i);
    best = std::min(best, dist);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string_view> out;
  for (const auto& [dist, i] : scored) {
    if (out.size() == most || dist > best) break;
    out.push_back(candidates[i]);
  }
  return out;
}

std::string nml_names_text(std::span<const std::string_view> names) {
  std::string out;
  for (const std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

void NMLREAD(std::string_view text, std::string_view file_name, const NmlGroup& group,
             bool* assigned) {
  GroupReader(text, file_name, group, assigned).read();
}

int32_t assignment_line(std::string_view text, const NmlGroup& group, std::string_view var) {
  return GroupReader(text, {}, group).line_of(var);
}

void NMLECHO(std::ostream& os, const NmlGroup& group) {
  // names of at most 31 characters keep every record inside the buffer
  char line[ECHO_WIDTH + 64];
  assert(group.name.size() <= 31);
  std::size_t len = 0;
  line[len++] = ' ';
  line[len++] = '&';
  for (char c : group.name) line[len++] = upper(c);
  line[len++] = '\n';
  os.write(line, static_cast<std::streamsize>(len));

  for (const NmlVar& v : group.vars) {
    assert(v.name.size() <= 31);
    len = 0;
    line[len++] = ' ';
    for (char c : v.name) line[len++] = upper(c);
    std::memcpy(line + len, " = ", 3);
    len += 3;
    const std::size_t indent = len;
    bool first = true;
    for (int32_t k = 0; k < v.size();) {
      int32_t r = 1;
      while (k + r < v.size() && same_bits(v, k, k + r)) ++r;
      char item[48];
      const std::size_t n = echo_item(item, v, k, r);
      if (!first && len + n + 1 > ECHO_WIDTH) {
        line[len++] = '\n';
        os.write(line, static_cast<std::streamsize>(len));
        std::memset(line, ' ', indent);
        len = indent;
      }
      std::memcpy(line + len, item, n);
      len += n;
      line[len++] = ',';
      first = false;
      k += r;
    }
    line[len++] = '\n';
    os.write(line, static_cast<std::streamsize>(len));
  }
  os.write(" /\n", 3);
}

}  // namespace albedra
