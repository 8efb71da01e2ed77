// Fuzz target: the group reader on arbitrary plant-file text.  The group NMLTEST declares
// one variable of every shape the plant file uses (integer and real scalars, integer and
// real lists, a real table).  After a successful read the echo of the group must read
// back to the same values (integers exactly, reals to the seven digits the echo shows);
// an input error must name the file first.
#include <cmath>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "input/namelist.h"
#include "albedra/errors.h"

using namespace albedra;

namespace {

constexpr const char* NAME = "ALBNML.DAT";

struct Vars {
  int32_t I = 7;
  float X = 0.25f;
  A1<int32_t, 5> IV{};
  A1<float, 8> XV{};
  A2<float, 3, 4> XM{};
};

struct Group {
  NmlVar vars[5];
  NmlGroup g;
  explicit Group(Vars& v)
      : vars{nml_var("I", v.I), nml_var("X", v.X), nml_var("IV", v.IV), nml_var("XV", v.XV),
             nml_var("XM", v.XM)},
        g{"NMLTEST", vars} {}
};

bool close(float a, float b) {
  return a == b || std::fabs(static_cast<double>(a) - b) <= 6e-7 * std::fabs(static_cast<double>(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Vars v;
  Group g(v);
  try {
    NMLREAD(text, NAME, g.g);
  } catch (const InputError& e) {
    fuzz::check_names_file(e.what(), NAME);
    return 0;
  } catch (const RunTerminated&) {
    return 0;
  }
  std::ostringstream echo;
  NMLECHO(echo, g.g);
  const std::string back_text = "TITLE\n" + echo.str();
  Vars w;
  w.I = -1;
  w.X = -1.0f;
  Group h(w);
  try {
    NMLREAD(back_text, NAME, h.g);
  } catch (const InputError& e) {
    fuzz::finding(std::string("the echo does not read back: ") + e.what() + "\n" + back_text);
  }
  bool same = v.I == w.I && close(v.X, w.X);
  for (int i = 1; i <= 5; ++i) same = same && v.IV[i] == w.IV[i];
  for (int i = 1; i <= 8; ++i) same = same && close(v.XV[i], w.XV[i]);
  for (int i = 1; i <= 12; ++i) same = same && close(v.XM[i], w.XM[i]);
  if (!same) fuzz::finding("the echo reads back to other values:\n" + back_text);
  return 0;
}
