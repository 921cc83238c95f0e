// The DOS wildcard matcher against its table of cases.
#include "archive/wildcard.h"

#include <gtest/gtest.h>

namespace {

// One row is a pattern, a name and whether the pattern should match it.
struct WildcardCase {
  const char* pattern;
  const char* name;
  bool match;
};

const WildcardCase kCases[] = {
    {"*.*", "FOO.BAR", true},
    {"*.*", "FOO", true},
    {"*", "FOO", true},
    {"*", "FOO.BAR", false},
    {"*.", "FOO", true},
    {"FO?", "FO", true},
    {"F?O", "FO", false},
    {"FOO.?", "FOO", true},
    {"*.?", "FOO", false},
    {"FO?.?", "FO", false},
    {"FO?.*", "FO", true},
    {"A*B", "AXB", false},
    {"*.*X", "A.B", true},
    {"*.B", "A.B.C", false},
    {"*.C", "C:/X/A.C", true},
    {"X*", "XA/Y", true},
    {"A??.C", "AB.C", true},
    {"A.B", "a.b", false},
    // Further cases: exact names, extensions, trailing '?' runs, dot names.
    {"FOO.BAR", "FOO.BAR", true},
    {"FOO.BAR", "FOO.BAZ", false},
    {"FOO", "FOO.BAR", false},
    {"FOO.BA?", "FOO.BA", true},
    {"FOO.B??", "FOO.B", true},
    {"FOO.???", "FOO", true},
    {"*.TXT", "A.TXT", true},
    {"*.TXT", "A.TX", false},
    {"*.*", ".HIDDEN", true},
    {"*", ".HIDDEN", false},
    {"?*", "AB", true},
    {"", "A", false},
};

class WildcardTable : public ::testing::TestWithParam<WildcardCase> {};

// Each table row runs as its own test, and the message names the pattern and name that failed.
TEST_P(WildcardTable, Matches) {
  const WildcardCase& c = GetParam();
  EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match)
      << "pattern " << c.pattern << " name " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WildcardTable, ::testing::ValuesIn(kCases));

}  // namespace
