#include "archive/collation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int cmp(const std::string& a, const std::string& b) {
  return compareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                      reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

struct Case {
  std::string a;
  std::string b;
  int expected;
};

TEST(Collation, FoldsOnlyLettersAndComparesUnsignedBytes) {
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"AB", "ABC", -1},
      {"ABC", "AB", 1},
      {"A_", "AZ", 1},  // 0x5F against 0x5A: only a-z are folded
      {"a_", "AZ", 1},
      {"Z", "\x80", -1},  // bytes compare unsigned
      {"zebra", "\xE4pfel", -1},
      {"", "", 0},
      {"", "A", -1},
      {"dir/file", "DIR/FILE", 0},
      {"A{", "Aa", 1},           // '{' (0x7B) is not folded; 'a' folds to 0x41
      {"\xFF.\xFF", "ZZZZ", 1},  // the sentinel's name after ordinary names
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(cmp(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

}  // namespace
