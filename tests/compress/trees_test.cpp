// Shannon-Fano trees: the fixed descriptions expand to complete trees, a
// description that overruns is refused, and the codes follow the ZIP
// format's construction (checked on the cases whose codes are known).
#include "compress/trees.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint16_t reverse16(uint16_t v) {
  uint16_t r = 0;
  for (int b = 0; b < 16; ++b) r = static_cast<uint16_t>(r | (((v >> b) & 1) << (15 - b)));
  return r;
}

struct Description {
  const char* name;
  const uint8_t* bytes;
  unsigned size;
  unsigned symbols;
};
const Description kDescriptions[] = {
    {"4K non-text distance", kDistanceBinary4k, 7, 64},
    {"4K non-text length", kLengthBinary4k, 16, 64},
    {"4K text distance", kDistanceText4k, 7, 64},
    {"4K text length", kLengthText4k, 14, 64},
    {"8K distance", kDistance8k, 7, 64},
    {"8K length", kLength8k, 13, 64},
    {"literal", kLiteralDescription, 98, 256},
};

TEST(Trees, FixedDescriptionsExpandToCompletePrefixCodes) {
  for (const auto& d : kDescriptions) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> lengths(d.symbols + 1, 0xEE);
    ASSERT_EQ(expandTreeLengths(d.bytes, d.symbols, lengths.data()), 0);
    EXPECT_EQ(lengths[d.symbols], 0xEE) << "wrote past the last symbol";
    // The runs use exactly the description's bytes.
    unsigned covered = 0;
    for (unsigned i = 0; i < d.size; ++i) covered += (d.bytes[i] >> 4) + 1u;
    EXPECT_EQ(covered, d.symbols);
    // Complete: the sum of 2^-length is 1.
    uint64_t kraft = 0;
    for (unsigned i = 0; i < d.symbols; ++i) kraft += uint64_t{1} << (16 - lengths[i]);
    EXPECT_EQ(kraft, uint64_t{1} << 16);
    // Prefix-free: no code is the start of another (codes as stored, read
    // from bit 0 on).
    uint8_t scratch[kTreeScratchSize];
    std::vector<TreeCode> codes(d.symbols);
    buildShannonFanoCodes(lengths.data(), d.symbols, scratch, codes.data());
    for (unsigned a = 0; a < d.symbols; ++a) {
      ASSERT_EQ(codes[a].length, lengths[a]);
      ASSERT_LT(uint32_t{codes[a].code}, 1u << codes[a].length);
      for (unsigned b = 0; b < d.symbols; ++b) {
        if (a == b || codes[b].length < codes[a].length) continue;
        uint32_t mask = (1u << codes[a].length) - 1;
        ASSERT_NE(codes[b].code & mask, codes[a].code) << a << " is a prefix of " << b;
      }
    }
  }
}

TEST(Trees, OverrunningDescriptionIsRefused) {
  // 16 + 16 + 16 symbols fit in 60; the fourth run of 16 does not and is not
  // stored.
  const uint8_t description[] = {0xF1, 0xF2, 0xF3, 0xF4};
  std::vector<uint8_t> lengths(64, 0);
  EXPECT_EQ(expandTreeLengths(description, 60, lengths.data()), -1);
  for (unsigned i = 0; i < 48; ++i) EXPECT_EQ(lengths[i], 2 + i / 16) << i;
  for (unsigned i = 48; i < 64; ++i) EXPECT_EQ(lengths[i], 0) << i;
  EXPECT_EQ(expandTreeLengths(description, 64, lengths.data()), 0);
}

TEST(Trees, CodesOfTheFourKNonTextLengthTree) {
  std::vector<uint8_t> lengths(64);
  ASSERT_EQ(expandTreeLengths(kLengthBinary4k, 64, lengths.data()), 0);
  uint8_t scratch[kTreeScratchSize];
  std::vector<TreeCode> codes(64);
  buildShannonFanoCodes(lengths.data(), 64, scratch, codes.data());
  // Length code 0 has the one-bit code 1.
  EXPECT_EQ(codes[0].length, 1);
  EXPECT_EQ(codes[0].code, 1);
  // The two 16-bit codes (symbols 61 and 62) are 0 and 1, the higher symbol
  // taking the smaller.
  EXPECT_EQ(codes[61].length, 16);
  EXPECT_EQ(codes[62].length, 16);
  EXPECT_EQ(reverse16(codes[62].code), 0);
  EXPECT_EQ(reverse16(codes[61].code), 1);
  // Length code 63 is short because it stands for every long match.
  EXPECT_EQ(codes[63].length, 10);
}

TEST(Trees, EqualLengthsGiveTheHigherSymbolTheSmallerCode) {
  for (const auto& d : kDescriptions) {
    std::vector<uint8_t> lengths(d.symbols);
    ASSERT_EQ(expandTreeLengths(d.bytes, d.symbols, lengths.data()), 0);
    uint8_t scratch[kTreeScratchSize];
    std::vector<TreeCode> codes(d.symbols);
    buildShannonFanoCodes(lengths.data(), d.symbols, scratch, codes.data());
    // Left-aligned values: shorter codes are larger, equal lengths descend
    // with the symbol number.
    for (unsigned a = 0; a < d.symbols; ++a)
      for (unsigned b = a + 1; b < d.symbols; ++b) {
        uint16_t va = reverse16(codes[a].code), vb = reverse16(codes[b].code);
        if (lengths[a] == lengths[b]) {
          ASSERT_GT(va, vb) << d.name << ": " << a << ", " << b;
        } else if (lengths[a] < lengths[b]) {
          ASSERT_GT(va, vb) << d.name << ": " << a << ", " << b;
        }
      }
  }
}

TEST(Trees, LiteralTreeLengths) {
  prepareLiteralTree();
  EXPECT_EQ(literalTree[0].length, 11);
  EXPECT_EQ(literalTree[32].length, 4);
  EXPECT_EQ(literalTree['e'].length, 5);
  EXPECT_EQ(literalTree[13].length, 7);
  EXPECT_EQ(literalTree[10].length, 7);
  for (unsigned b = 128; b <= 175; ++b) EXPECT_EQ(literalTree[b].length, 13) << b;
  for (unsigned b = 176; b <= 223; ++b) EXPECT_EQ(literalTree[b].length, 12) << b;
  unsigned shortest = 16, longest = 0;
  for (const auto& c : literalTree) {
    shortest = std::min<unsigned>(shortest, c.length);
    longest = std::max<unsigned>(longest, c.length);
  }
  EXPECT_EQ(shortest, 4u);
  EXPECT_EQ(longest, 13u);
}

}  // namespace
