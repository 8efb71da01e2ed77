// The group reader and the echo, on a small group of every shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "input/namelist.h"
#include "albedra/errors.h"

namespace albedra {
namespace {

struct Vars {
  int32_t N = 5;
  float X = 1.5f;
  A1<float, 8> V{{1, 2, 3, 4, 5, 6, 7, 8}};
  A1<int32_t, 5> IV{{10, 20, 30, 40, 50}};
  A2<float, 3, 2> M{{11, 21, 31, 12, 22, 32}};  // M(i,j) = 10*i + j
};

struct TestGroup {
  Vars v;
  NmlVar vars[5] = {nml_var("N", v.N), nml_var("X", v.X), nml_var("V", v.V),
                    nml_var("IV", v.IV), nml_var("M", v.M)};
  NmlGroup group{"TESTG", vars};
  TestGroup() = default;
  TestGroup(const TestGroup&) = delete;
};

std::vector<float> vec(const float* p, int n) { return std::vector<float>(p, p + n); }
std::vector<int32_t> vec(const int32_t* p, int n) { return std::vector<int32_t>(p, p + n); }

struct ReadCase {
  const char* what;
  const char* text;  // file text after the title line
  int32_t N;
  float X;
  std::vector<float> V;
  std::vector<int32_t> IV;
  std::vector<float> M;
};

const std::vector<float> V0{1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<int32_t> IV0{10, 20, 30, 40, 50};
const std::vector<float> M0{11, 21, 31, 12, 22, 32};

const ReadCase kReadCases[] = {
    {"empty group", "&TESTG /\n", 5, 1.5f, V0, IV0, M0},
    {"empty group, slash joined", "&TESTG/\n", 5, 1.5f, V0, IV0, M0},
    {"lower case names", "&testg n = 7, x = 2 /\n", 7, 2.0f, V0, IV0, M0},
    {"dollar markers and $END", "$TESTG N=3 $END\n", 3, 1.5f, V0, IV0, M0},
    {"marker inside the line, &end", "  some text &TESTG X = 3 &end\n", 5, 3.0f, V0, IV0, M0},
    {"leading part of an array", "&TESTG V = 0, 2, 4 /\n", 5, 1.5f, {0, 2, 4, 4, 5, 6, 7, 8}, IV0, M0},
    {"one element of a 2-D array", "&TESTG M(2,2) = 0.5 /\n", 5, 1.5f, V0, IV0,
     {11, 21, 31, 12, 0.5f, 32}},
    {"repeat count over the whole array", "&TESTG V = 8*0.9 /\n", 5, 1.5f,
     std::vector<float>(8, 0.9f), IV0, M0},
    {"repeated nulls", "&TESTG V = 2*, 0.7 /\n", 5, 1.5f, {1, 2, 0.7f, 4, 5, 6, 7, 8}, IV0, M0},
    {"null between commas", "&TESTG V = 9,,9 /\n", 5, 1.5f, {9, 2, 9, 4, 5, 6, 7, 8}, IV0, M0},
    {"null right after =", "&TESTG V = , 7 /\n", 5, 1.5f, {1, 7, 3, 4, 5, 6, 7, 8}, IV0, M0},
    {"trailing comma is no null", "&TESTG N = 3, /\n", 3, 1.5f, V0, IV0, M0},
    {"element designator runs on", "&TESTG V(3) = 1, 2 /\n", 5, 1.5f, {1, 2, 1, 2, 5, 6, 7, 8},
     IV0, M0},
    {"last element", "&TESTG V(8) = -1 /\n", 5, 1.5f, {1, 2, 3, 4, 5, 6, 7, -1}, IV0, M0},
    {"1-D range", "&TESTG V(2:4) = 3*0 /\n", 5, 1.5f, {1, 0, 0, 0, 5, 6, 7, 8}, IV0, M0},
    {"column range", "&TESTG M(1:3,2) = 7, 8, 9 /\n", 5, 1.5f, V0, IV0, {11, 21, 31, 7, 8, 9}},
    {"row range", "&TESTG M(2,1:2) = 5, 6 /\n", 5, 1.5f, V0, IV0, {11, 5, 31, 12, 6, 32}},
    {"2-D section, first subscript fastest", "&TESTG M(2:3,1:2) = 1,2,3,4 /\n", 5, 1.5f, V0, IV0,
     {11, 1, 2, 12, 3, 4}},
    {"integer constant for a real", "&TESTG X = 1 /\n", 5, 1.0f, V0, IV0, M0},
    {"D exponent", "&TESTG X = 1.5D2 /\n", 5, 150.0f, V0, IV0, M0},
    {"signed E exponent", "&TESTG X = -2.5e-1 /\n", 5, -0.25f, V0, IV0, M0},
    {"plus signs, no digits after the point", "&TESTG X = +4.E+1, N = +2 /\n", 2, 40.0f, V0, IV0,
     M0},
    {"point first", "&TESTG X = .5 /\n", 5, 0.5f, V0, IV0, M0},
    {"nearest float", "&TESTG X = 0.1 /\n", 5, 0.1f, V0, IV0, M0},
    {"below the normal range: the nearest float", "&TESTG X = 1E-40 /\n", 5, 1e-40f, V0, IV0, M0},
    {"the smallest float", "&TESTG X = -1.4E-45 /\n", 5, -1.4e-45f, V0, IV0, M0},
    {"zero in many forms", "&TESTG X = 0.000E-99 /\n", 5, 0.0f, V0, IV0, M0},
    {"integer limits", "&TESTG N = -2147483648, IV = 2147483647 /\n",
     std::numeric_limits<int32_t>::min(), 1.5f, V0, {2147483647, 20, 30, 40, 50}, M0},
    {"blanks separate values and assignments", "&TESTG N=2 X=3 V=4 5 6/\n", 2, 3.0f,
     {4, 5, 6, 4, 5, 6, 7, 8}, IV0, M0},
    {"value list over lines with comments",
     "&TESTG V = 1,\n 2\n   3 ! N = 9\n N = 4 ! comment\n /\n", 4, 1.5f, {1, 2, 3, 4, 5, 6, 7, 8},
     IV0, M0},
    {"mixed repeats", "&TESTG IV = 2*7 3*8 /\n", 5, 1.5f, V0, {7, 7, 8, 8, 8}, M0},
    {"name and = on separate lines", "&TESTG\nN\n=\n6\n/\n", 6, 1.5f, V0, IV0, M0},
    {"only the first occurrence", "&TESTG N=1 /\n&TESTG N=2 X=9 /\n", 1, 1.5f, V0, IV0, M0},
    {"other groups and text skipped", "free text\n&OTHER N=9, Q=1 /\n\n&TESTG N=3 /\ntail\n", 3,
     1.5f, V0, IV0, M0},
    {"a longer group name is another group", "&TESTGX N=9 /\n&TESTG N=4 /\n", 4, 1.5f, V0, IV0,
     M0},
    {"a commented-out group is skipped", "! &TESTG N=9 /\n&TESTG N=4 /\n", 4, 1.5f, V0, IV0, M0},
    {"no line end at the end of the file", "&TESTG N=8 /", 8, 1.5f, V0, IV0, M0},
};

TEST(NmlRead, SyntaxCases) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.what);
    TestGroup g;
    NMLREAD(std::string("TITLE\n") + c.text, "F.DAT", g.group);
    EXPECT_EQ(g.v.N, c.N);
    EXPECT_EQ(g.v.X, c.X);
    EXPECT_EQ(vec(g.v.V.data(), 8), c.V);
    EXPECT_EQ(vec(g.v.IV.data(), 5), c.IV);
    EXPECT_EQ(vec(g.v.M.data(), 6), c.M);
  }
}

TEST(NmlRead, TitleLineIsNeverAGroup) {
  TestGroup g;
  NMLREAD("&TESTG N=9 /\n&TESTG N=4 /\n", "F.DAT", g.group);
  EXPECT_EQ(g.v.N, 4);
  TestGroup h;
  EXPECT_THROW(NMLREAD("&TESTG N=9 /\n", "F.DAT", h.group), InputError);
}

struct ErrorCase {
  const char* text;  // file text after the title line
  const char* message;
};

const ErrorCase kErrorCases[] = {
    // group missing
    {"&OTHER /\n",
     "F.DAT line 2: group TESTG: group missing: end of file reached while searching for &TESTG"},
    // end of file inside the group
    {"&TESTG N=3,\n X=1\n",
     "F.DAT line 3: group TESTG: variable X: end of file inside the group (no / or &END before "
     "the end of the file)"},
    // unknown variable
    {"&TESTG\n Q = 1 /\n",
     "F.DAT line 3: group TESTG: variable Q: unknown variable: the group declares no such name"},
    // bad subscripts
    {"&TESTG V(9) = 1 /\n",
     "F.DAT line 2: group TESTG: variable V: bad subscript: (9) outside the bounds 1..8"},
    {"&TESTG V(0) = 1 /\n",
     "F.DAT line 2: group TESTG: variable V: bad subscript: (0) outside the bounds 1..8"},
    {"&TESTG M(1,3) = 1 /\n",
     "F.DAT line 2: group TESTG: variable M: bad subscript: (1,3) outside the bounds 1..2"},
    {"&TESTG V(4:2) = 1 /\n",
     "F.DAT line 2: group TESTG: variable V: bad subscript: the range 4:2 is empty"},
    {"&TESTG N(1) = 1 /\n",
     "F.DAT line 2: group TESTG: variable N: bad subscript: the variable is not an array"},
    {"&TESTG M(1) = 1 /\n",
     "F.DAT line 2: group TESTG: variable M: bad subscript: 2 subscript(s) expected, 1 given"},
    {"&TESTG V(a) = 1 /\n",
     "F.DAT line 2: group TESTG: variable V: bad subscript: 'a' is not an integer or a range i:j"},
    // too many values
    {"&TESTG V = 9*0 /\n", "F.DAT line 2: group TESTG: variable V: too many values (8 elements)"},
    {"&TESTG X = 1, 2 /\n", "F.DAT line 2: group TESTG: variable X: too many values (1 element)"},
    {"&TESTG X = 1,, /\n", "F.DAT line 2: group TESTG: variable X: too many values (1 element)"},
    {"&TESTG\nV(7) = 1,\n 2, 3 /\n",
     "F.DAT line 4: group TESTG: variable V: too many values (2 elements)"},
    {"&TESTG V(2:3) = 1, 2, 3 /\n",
     "F.DAT line 2: group TESTG: variable V: too many values (2 elements)"},
    // conversion errors
    {"&TESTG N = 1.5 /\n",
     "F.DAT line 2: group TESTG: variable N: input conversion error: '1.5' is not an integer "
     "constant"},
    {"&TESTG N = 2147483648 /\n",
     "F.DAT line 2: group TESTG: variable N: input conversion error: the integer '2147483648' "
     "does not fit in 32 bits"},
    {"&TESTG X = 1.2.3 /\n",
     "F.DAT line 2: group TESTG: variable X: input conversion error: '1.2.3' is not a real "
     "constant"},
    {"&TESTG X = abc /\n",
     "F.DAT line 2: group TESTG: variable X: input conversion error: 'abc' is not a real "
     "constant"},
    {"&TESTG X = 1E39 /\n",
     "F.DAT line 2: group TESTG: variable X: input conversion error: '1E39' is too large for a "
     "real"},
    {"&TESTG X = 1e-400 /\n",
     "F.DAT line 2: group TESTG: variable X: input conversion error: '1e-400' is too small for a "
     "real (the smallest is 1.4E-45)"},
    {"&TESTG V = 1, -5E-46 /\n",
     "F.DAT line 2: group TESTG: variable V: input conversion error: '-5E-46' is too small for a "
     "real (the smallest is 1.4E-45)"},
    {"&TESTG V = 0*1 /\n",
     "F.DAT line 2: group TESTG: variable V: input conversion error: bad repeat count in '0*1'"},
    // syntax errors
    {"&TESTG N 3 /\n",
     "F.DAT line 2: group TESTG: variable N: syntax error: '=' missing after the name"},
    {"&TESTG V(1 = 2 /\n",
     "F.DAT line 2: group TESTG: variable V: syntax error: unbalanced parentheses in the "
     "subscripts"},
    {"&TESTG = 3 /\n",
     "F.DAT line 2: group TESTG: syntax error: a variable name expected, found '='"},
    {"&TESTG N=1\n&OTHER /\n",
     "F.DAT line 3: group TESTG: syntax error: a group marker inside the group (is the / of the "
     "group missing?)"},
};

TEST(NmlRead, ErrorClasses) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.text);
    TestGroup g;
    try {
      NMLREAD(std::string("TITLE\n") + c.text, "F.DAT", g.group);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(NmlRead, ValuesBeforeAFailureAreKept) {
  TestGroup g;
  EXPECT_THROW(NMLREAD("T\n&TESTG N = 7, V = 9*0 /\n", "F.DAT", g.group), InputError);
  EXPECT_EQ(g.v.N, 7);
  EXPECT_EQ(vec(g.v.V.data(), 8), std::vector<float>(8, 0.0f));
  EXPECT_EQ(g.v.X, 1.5f);
}

TEST(NmlEcho, Layout) {
  TestGroup g;
  g.v.V[8] = 0.1f;
  g.v.IV[1] = -3;
  g.v.M(3, 2) = 1.5e8f;
  std::ostringstream os;
  NMLECHO(os, g.group);
  const std::string expected =
      " &TESTG\n"
      " N =            5,\n"
      " X =    1.500000    ,\n"
      " V =    1.000000    ,   2.000000    ,   3.000000    ,   4.000000    ,\n"
      "        5.000000    ,   6.000000    ,   7.000000    ,  0.1000000    ,\n"
      " IV =           -3,          20,          30,          40,          50,\n"
      " M =    11.00000    ,   21.00000    ,   31.00000    ,   12.00000    ,\n"
      "        22.00000    ,  1.5000000E+08,\n"
      " /\n";
  EXPECT_EQ(os.str(), expected);
}

TEST(NmlEcho, RunsOfEqualValuesAndReadBack) {
  TestGroup g;
  for (int i = 1; i <= 8; ++i) g.v.V[i] = 0.9f;
  g.v.V[8] = 2.0f;
  for (int i = 1; i <= 5; ++i) g.v.IV[i] = 0;
  std::ostringstream os;
  NMLECHO(os, g.group);
  const std::string expected =
      " &TESTG\n"
      " N =            5,\n"
      " X =    1.500000    ,\n"
      " V = 7*0.9000000    ,   2.000000    ,\n"
      " IV =          5*0,\n"
      " M =    11.00000    ,   21.00000    ,   31.00000    ,   12.00000    ,\n"
      "        22.00000    ,   32.00000    ,\n"
      " /\n";
  EXPECT_EQ(os.str(), expected);

  // the echo is itself a valid group: reading it back gives the same values
  TestGroup h;
  NMLREAD("TITLE\n" + os.str(), "ECHO", h.group);
  EXPECT_EQ(std::memcmp(&h.v, &g.v, sizeof(Vars)), 0);
}

}  // namespace
}  // namespace albedra
