// Formats whose repeat counts multiply out beyond any record are refused, not run.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "io/format.h"

namespace albedra {
namespace {

TEST(FormatLimits, NestedRepeatCountsThatRunForAgesAreRefused) {
  const char* const refused[] = {
      "99999(99999(9X,'a'))",        // 10**10 literals
      "99999(99999(99999X),'a')",    // more blanks than a column count holds
      "99999(99999(99999(/)))",      // 10**15 records
      "99999(99999(99999()))",       // empty groups run as well
      "9(37339((37339())))",         // a group of one empty group
  };
  for (const char* f : refused) {
    SCOPED_TRACE(f);
    std::ostringstream os;
    EXPECT_THROW(WRITE(os, f), std::logic_error);
    EXPECT_THROW(PreparedFormat{f}, std::logic_error);
    EXPECT_EQ(os.str(), "");
  }
}

TEST(FormatLimits, LargeButReasonableRepeatsStillWrite) {
  std::ostringstream os;
  WRITE(os, "100(100('ab'), /)");  // 20 000 characters, 100 records
  EXPECT_EQ(os.str().size(), 100u * 201u + 1u);
  std::ostringstream wide;
  WRITE(wide, "1X, 99999X, 'a'");
  EXPECT_EQ(wide.str(), std::string(100000, ' ') + "a\n");
}

}  // namespace
}  // namespace albedra
