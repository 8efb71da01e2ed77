// Formatted records: each edit item, rounding, overflow, groups, reversion and the end of
// the items.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "io/format.h"

namespace albedra {
namespace {

// Runs formats through WRITE into string streams and compares the whole text, closing newline
// included, with text written out by hand. W returns what one format makes of its values, and the
// table tests gather such results in Case rows that check compares one by one. Formats that are
// malformed or do not fit their values are expected to throw std::logic_error instead. The last
// test writes the same items once from the format text and once through a PreparedFormat, and
// needs equal output from both.
template <class... Ts>
std::string W(std::string_view fmt, const Ts&... xs) {
  std::ostringstream o;
  WRITE(o, fmt, xs...);
  return o.str();
}

// One table row. got is filled while the table is being built, so all the writes of a table have
// run before its first comparison, and a throw from one of them ends the test with no row
// compared.
struct Case {
  const char* what;
  std::string got;
  std::string want;
};

void check(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // The comparison below has the same source line for each row, so the label is what tells a
    // failing row apart. EXPECT lets the later rows run after a mismatch.
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(cases[i].got, cases[i].want);
  }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(FormatTest, EditItemsOneValue) {
  // Rounding works on the exact binary value. 2.5 is a true tie and goes to the even 2, while
  // 0.05f is slightly more than 0.05 and so rounds up to 0.1. The zero before the point is dropped
  // when the field is too narrow for it, but only if decimals follow: -0.4 in F2.0 would need the
  // three columns of "-0." and gives stars. 1P puts one digit before the point of an E field and
  // multiplies an F value by ten, so 1.25 prints as 12.500.
  const Case cases[] = {
      {"I right-justified", W("I5", 42), "   42\n"},
      {"I negative", W("I3", -12), "-12\n"},
      {"I too wide", W("I2", -12), "**\n"},
      {"I zero", W("I4", 0), "   0\n"},
      {"F plain", W("F7.3", 6.5f), "  6.500\n"},
      {"F tie to even down", W("F4.0", 2.5f), "  2.\n"},
      {"F tie to even up", W("F4.0", 3.5f), "  4.\n"},
      {"F no decimals", W("F5.0", 58.0f), "  58.\n"},
      {"F exact tie .125", W("F6.2", 0.125f), "  0.12\n"},
      {"F exact tie .375", W("F6.2", 0.375f), "  0.38\n"},
      {"F binary value above the tie", W("F6.1", 0.05f), "   0.1\n"},
      {"F zero before the point", W("F4.2", 0.5f), "0.50\n"},
      {"F no room for the zero", W("F3.2", 0.5f), ".50\n"},
      {"F negative, no room for the zero", W("F4.2", -0.5f), "-.50\n"},
      {"F negative does not fit", W("F3.2", -0.5f), "***\n"},
      {"F zero kept when there are no decimals", W("F2.0", -0.4f), "**\n"},
      {"F small negative", W("F5.2", -0.001f), "-0.00\n"},
      {"F negative zero", W("F6.2", -0.0f), " -0.00\n"},
      {"F too wide", W("F5.1", 1234.5f), "*****\n"},
      {"F NaN", W("F5.1", kNaN), "  NaN\n"},
      {"F NaN no room", W("F2.0", kNaN), "**\n"},
      {"F Infinity", W("F8.2", kInf), "Infinity\n"},
      {"F Inf short", W("F7.2", kInf), "    Inf\n"},
      {"F -Infinity", W("F9.2", -kInf), "-Infinity\n"},
      {"F -Inf short", W("F4.0", -kInf), "-Inf\n"},
      {"F -Inf no room", W("F3.0", -kInf), "***\n"},
      {"1P E", W("1P, E11.3", 123.456f), "  1.235E+02\n"},
      {"1PE without a comma", W("1PE11.3", 123.456f), "  1.235E+02\n"},
      {"E without scale", W("E10.3", 123.456f), " 0.123E+03\n"},
      {"E no room for the zero", W("E8.3", 123.456f), ".123E+03\n"},
      {"E zero", W("E10.3", 0.0f), " 0.000E+00\n"},
      {"1P E zero", W("1P, E11.3", 0.0f), "  0.000E+00\n"},
      {"1P E negative, small", W("1P, E11.3", -1.5e-30f), " -1.500E-30\n"},
      {"E too narrow", W("E8.3", -123.456f), "********\n"},
      {"E NaN", W("E11.3", kNaN), "        NaN\n"},
      {"scale factor carries to F", W("1P, E11.3, F8.3", 1.25f, 1.25f), "  1.250E+00  12.500\n"},
      {"negative scale factor on F, exact tie", W("-1P, F9.3", 0.125f), "    0.012\n"},
      {"F of a large value", W("F25.1", 1.0e20f), "  100000002004087734272.0\n"},
      {"X between items", W("I2, 3X, I2", 1, 2), " 1    2\n"},
      {"X at the end writes nothing", W("I2, 3X", 1), " 1\n"},
      {"X before a literal", W("I3, 5X, '|'", 1), "  1     |\n"},
      {"A widths", W("A6, '|', A2, '|', A, '|'", "abcd", "abcd", "abcd"), "  abcd|ab|abcd|\n"},
      {"doubled quote", W("'a'' b', 1X, I1", 4), "a' b 4\n"},
      {"literal keeps its blanks", W("'     PLANT CHARACTERISTICS:     '"),
       "     PLANT CHARACTERISTICS:     \n"},
      {"carriage control as given", W("'1DAY', I5, 10X, 'SUNRISE', F7.3", 12, 6.25f),
       "1DAY   12          SUNRISE  6.250\n"},
  };
  check(cases, std::size(cases));
}

TEST(FormatTest, RecordsGroupsAndReversion) {
  // One triple takes 10 + 5 + 7 = 22 columns, so a full record of six triples has 132.
  const std::string T = "     1.500 0.25   10.0";  // F10.3, F5.2, F7.1 of one triple
  std::ostringstream o;
  // Eight triples are 24 values, and one pass of the group takes 18. The remaining six start a
  // second record, which ends after two triples because the values have run out.
  WRITE(o, "6(F10.3, F5.2, F7.1)", 1.5f, 0.25f, 10.0f, 1.5f, 0.25f, 10.0f, 1.5f, 0.25f, 10.0f,
        1.5f, 0.25f, 10.0f, 1.5f, 0.25f, 10.0f, 1.5f, 0.25f, 10.0f, 1.5f, 0.25f, 10.0f, 1.5f,
        0.25f, 10.0f);
  // Values left over at the end of the format start a new record at the last group, with its
  // repeat count. With 'X', 2(I3), 'Y' and the values 1 to 5, the first record takes 1 and 2, the
  // second takes 3 and 4 without the X, and the third stops at the I3 that finds no value, so it
  // has no Y.
  const Case cases[] = {
      {"slashes after the last item", W("'A', F9.3, /, /", 1.0f), "A    1.000\n\n\n"},
      {"slashes only", W("/, /"), "\n\n\n"},
      {"one literal", W("'1'"), "1\n"},
      {"empty format", W(""), "\n"},
      {"repeat counts", W("2F9.3, 3I2", 1.0f, 2.0f, 1, 2, 3), "    1.000    2.000 1 2 3\n"},
      {"slash repeat", W("I1, 2/, I1", 1, 2), "1\n\n2\n"},
      {"nested groups stop at the next data item", W("I2, 2(I2, 3(I1)), 'E'", 1, 2, 3, 4, 5, 6, 7, 8),
       " 1 2345 678\n"},
      {"reversion to the last group with its count", W("'X', 2(I3), 'Y'", 1, 2, 3, 4, 5),
       "X  1  2Y\n  3  4Y\n  5\n"},
      {"reversion re-writes the literals of the group", W("2('[', I2), ']'", 1, 2, 3),
       "[ 1[ 2]\n[ 3[\n"},
      {"reversion from the start without a group", W("'S', 3X, I2, 3X", 1, 2), "S    1\nS    2\n"},
      {"reversion keeps the scale factor", W("1P, E11.3, 2(F8.3)", 1.5f, 3.0f, 4.5f, 6.0f, 7.5f),
       "  1.500E+00  30.000  45.000\n  60.000  75.000\n"},
      {"8 triples in 6(...) give two records", o.str(),
       T + T + T + T + T + T + "\n" + T + T + "\n"},
      {"items run out before a trailing literal", W("I3, 'abc'", 1), "  1abc\n"},
      {"items run out at a data item", W("I3, 'abc', I3, 'def'", 1), "  1abc\n"},
      {"slash before the data item is still written", W("'Q', I2, /, 'R', I2", 7), "Q 7\nR\n"},
      {"no items: stop at the first data item", W("' ****** DAY', I5, ' ****'"), " ****** DAY\n"},
  };
  check(cases, std::size(cases));
}

TEST(FormatTest, CharacterArrays) {
  const std::string title80 = std::string(40, 'T') + std::string(40, 'U');
  // 72 + 4 characters make 19 elements of four. The distinct last element shows whether the end of
  // the array is written whole and in its place.
  const std::string w76 = std::string(72, 'W') + "LAST";
  const Case cases[] = {
      {"80 characters with 20A4", W("' ', 20A4", A4(title80)), " " + title80 + "\n"},
      {"76 characters with 19A4", W("19A4, '|'", A4(w76)), w76 + "|\n"},
      {"76 characters with 20A4 run out after 19", W("20A4, '|'", A4(w76)), w76 + "\n"},
      {"elements wider than 4 pad on the left", W("2A5", A4("ABCDEFGH")), " ABCD EFGH\n"},
      {"elements narrower take the left", W("2A2", A4("ABCDEFGH")), "ABEF\n"},
      {"array among other items",
       W("/, ' NAME: ', A, /, ' YEAR= ', I4, /, 2A4, /", "ALBWEA77.dat", 1977, A4("SITEXYZ1")),
       "\n NAME: ALBWEA77.dat\n YEAR= 1977\nSITEXYZ1\n\n"},
  };
  check(cases, std::size(cases));
}

TEST(FormatTest, LongRecordIsNotCut) {
  // The record has 300 blanks, the Z and three columns for the number, 304 characters before the
  // newline.
  const std::string got = W("300X, 'Z', I3", 7);
  EXPECT_EQ(got, std::string(300, ' ') + "Z  7\n");
  std::string many;
  for (int i = 0; i < 40; ++i) many += "     1.000";
  EXPECT_EQ(W("40F10.3", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
              1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
              1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f),
            many + "\n");
}

TEST(FormatTest, ProgrammingErrorsThrow) {
  std::ostringstream o;
  // The kind of the value must match the edit letter: text goes with A, integers with I, reals
  // with F and E. Nothing is converted, so even the integer 3 is refused by F8.2.
  EXPECT_THROW(WRITE(o, "I4", "text"), std::logic_error);
  EXPECT_THROW(WRITE(o, "F8.2", "text"), std::logic_error);
  EXPECT_THROW(WRITE(o, "E11.3", A4("TEXT")), std::logic_error);
  EXPECT_THROW(WRITE(o, "A4", 3), std::logic_error);
  EXPECT_THROW(WRITE(o, "A", 3.0f), std::logic_error);
  EXPECT_THROW(WRITE(o, "F8.2", 3), std::logic_error);
  EXPECT_THROW(WRITE(o, "I4", 3.0f), std::logic_error);
  // malformed formats, even where the items would not reach the fault
  for (const char* bad : {"F7", "I", "E11", "(I3", "I3)", "'abc", "Q3", "I3, 2", "-2I3", "1P, 0(I2)",
                          "F9.300"}) {
    SCOPED_TRACE(bad);
    // No values are passed, so writing "I3, 2" would already stop at the I3. The throw shows that
    // the format is checked to its end first.
    EXPECT_THROW(WRITE(o, bad), std::logic_error);
  }
  // items left over for a format without data items
  EXPECT_THROW(WRITE(o, "'abc'", 5), std::logic_error);
  // I3 takes the 1, and the 2 sends control back to the group ('x'). That group has no data item,
  // so repeating it would never use the value up.
  EXPECT_THROW(WRITE(o, "I3, ('x')", 1, 2), std::logic_error);
  // a scale factor that leaves no significant digit
  EXPECT_THROW(WRITE(o, "-3P, E10.3", 1.0f), std::logic_error);
}

}  // namespace
}  // namespace albedra

// A prepared format writes exactly what the same format text writes, groups and reversion
// included.
TEST(PreparedFormatTest, WritesWhatTheTextWrites) {
  struct Case {
    const char* fmt;
    std::vector<albedra::Item> items;
  };
  // The rows cover plain repeats, a group that 24 values run through more than once, a scale
  // factor, slashes at both ends, and a format without values.
  const std::vector<Case> cases = {
      {"2F8.3, 2I2", {1.5f, 0.285f, 0, 1}},
      {"6(F10.3, F5.2, F7.1)", {1.f, .5f, 2.f, 2.f, .5f, 3.f, 3.f, .5f, 4.f, 4.f, .5f, 5.f,
                                5.f, .5f, 6.f, 6.f, .5f, 7.f, 7.f, .5f, 8.f, 8.f, .5f, 9.f}},
      {"'0', 'ELEVATION VALUE OUT OF RANGE: ELEVATION= ', 1P, E11.3", {95.25f}},
      {"/, 10X, ' ISURP = ', I3, '*** WARNING ***', /", {3}},
      {"'1'", {}},
  };
  for (const Case& c : cases) {
    std::ostringstream a, b;
    albedra::write_formatted(a, c.fmt, c.items.data(), c.items.size());
    const albedra::PreparedFormat pf(c.fmt);
    albedra::write_prepared(b, pf, c.items.data(), c.items.size());
    EXPECT_EQ(a.str(), b.str()) << c.fmt;
  }
  // The constructor itself refuses the format, before there is a stream or a value.
  EXPECT_THROW(albedra::PreparedFormat("100(I2)"), std::logic_error);  // too many to expand
}
