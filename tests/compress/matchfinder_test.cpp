// The match finder and tokenizer: the two indexing variants build the same
// index, and the tokens of whole files agree with a plain model that applies
// the search and look-ahead rules candidate by candidate, without the index,
// the cursor, the quick reject or the word-at-a-time comparisons.
#include "compress/matchfinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compress/implode_harness.h"
#include "compress/trees.h"
#include "support/implode_decoder.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using implode_decoder::Token;

// ---- Indexing ---------------------------------------------------------------

TEST(IndexPositions, BothVariantsBuildTheSameValidIndex) {
  runImplode({1});  // trees built, buffers set up
  uint8_t* w = implodeWindow();
  std::vector<uint16_t> buckets16(kBucketCount), positions16(kPositionCapacity);
  struct Range {
    uint32_t start, end;
  } ranges[] = {{4096, 4097},
                {4096, 4099},
                {320, 12289},
                {100, 12388},
                {4416 - 320, 4416 + 8192 - 319},
                {8191, 8192 + 4095},
                {1, 12289}};
  for (const ImplodeConfig* config : {&kImplodeBinary4k, &kImplode8k}) {
    selectMatchConfig(config);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      Bytes data = seed == 1   ? testutil::randomBytes(kImplodeWindowSize, seed)
                   : seed == 2 ? testutil::textBytes(kImplodeWindowSize, seed)
                               : Bytes(kImplodeWindowSize, 0xFF);
      std::memcpy(w, data.data(), data.size());
      for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end));
        indexPositions16(r.start, r.end);
        std::memcpy(buckets16.data(), implodeBuckets(), 2 * kBucketCount);
        std::memcpy(positions16.data(), implodePositions(), 2 * (r.end - r.start));
        indexPositions32(r.start, r.end);
        ASSERT_EQ(std::memcmp(buckets16.data(), implodeBuckets(), 2 * kBucketCount), 0);
        ASSERT_EQ(std::memcmp(positions16.data(), implodePositions(), 2 * (r.end - r.start)), 0);

        // Every position once, grouped by hash in hash order, ascending
        // within a bucket, and each entry at its bucket's first slot.
        const uint16_t* pos = implodePositions();
        auto hash = [&](uint32_t p) {
          return config->threeByteHash ? 4u * (w[p] + w[p + 1]) + w[p + 2]
                                       : 5u * w[p] + 4u * w[p + 1];
        };
        uint32_t count = r.end - r.start;
        for (uint32_t i = 0; i < count; ++i) {
          ASSERT_GE(pos[i], r.start);
          ASSERT_LT(pos[i], r.end);
          if (i > 0) {
            uint32_t a = hash(pos[i - 1]), b = hash(pos[i]);
            ASSERT_TRUE(a < b || (a == b && pos[i - 1] < pos[i]));
            if (a != b) {
              ASSERT_EQ(implodeBuckets()[b], i);
            }
          }
        }
        ASSERT_EQ(implodeBuckets()[hash(pos[0])], 0u);
      }
    }
  }
}

// ---- A plain model of the tokens of a whole file ----------------------------

struct Model {
  bool eight;
  uint32_t reach, block, minimum;
  std::vector<uint8_t> z;  // the file with zero history before it
  static constexpr long kZeros = 16384;
  uint8_t at(long f) const { return z[static_cast<size_t>(f + kZeros)]; }
  std::vector<uint16_t> hashes;  // hash of every position, same offset as z
  uint32_t hash(long f) const { return hashes[static_cast<size_t>(f + kZeros)]; }
  struct Found {
    uint32_t length = 0;
    long distance = 0;
  };
  // Candidates q from `low` to p - 2 in ascending order, as the rules state.
  Found search(long p, long low, uint32_t maxlen, uint32_t best, bool ahead) const {
    Found r;
    bool found = false;
    long bestQ = 0;
    const uint16_t* h = hashes.data() + kZeros;
    const uint16_t hp = h[p];
    for (long q = std::max(low, p - static_cast<long>(reach)); q <= p - 2; ++q) {
      if (h[q] != hp) continue;
      if (!eight && !ahead && at(q) != at(p)) continue;
      if (eight && (at(q) != at(p) || at(q + 1) != at(p + 1))) continue;
      if (!eight && ahead && (at(q + 1) != at(p + 1) || at(q + 2) != at(p + 2))) continue;
      uint32_t length = 0;
      while (length < maxlen && at(q + length) == at(p + length)) ++length;
      if (length == maxlen) return {length, p - q};
      if (length >= best) {
        best = length;
        bestQ = q;
        found = true;
      }
    }
    if (found) r = {best, p - bestQ};
    return r;
  }

  std::vector<Token> tokens(const Bytes& data) {
    z.assign(kZeros, 0);
    z.insert(z.end(), data.begin(), data.end());
    z.resize(z.size() + 400, 0);
    hashes.assign(z.size(), 0);
    for (size_t i = 0; i + 2 < z.size(); ++i)
      hashes[i] = static_cast<uint16_t>(eight ? 4u * (z[i] + z[i + 1]) + z[i + 2]
                                              : 5u * z[i] + 4u * z[i + 1]);
    std::vector<Token> out;
    auto literal = [&](long p) {
      Token t;
      t.literal = true;
      t.byte = at(p);
      out.push_back(t);
    };
    auto match = [&](Found f) {
      Token t;
      t.length = f.length;
      t.distance = static_cast<uint32_t>(f.distance);
      out.push_back(t);
    };
    const long size = static_cast<long>(data.size());
    long p = 0, start = -320;
    for (long k = 1;; ++k) {
      long blockBegin = (k - 1) * block;
      long n = std::min<long>(block, std::max<long>(0, size - blockBegin));
      bool last = n != static_cast<long>(block);
      long limit = blockBegin + n - (last ? minimum : 320);
      long cap = last ? minimum : 320;
      while (p <= limit) {
        uint32_t maxlen = static_cast<uint32_t>(std::min<long>(limit - p + cap, 320));
        Found m = search(p, start, maxlen, minimum - 1, false);
        if (m.length == 0) {
          literal(p++);
          continue;
        }
        if (m.length >= 8 || p + 2 > limit) {
          match(m);
          p += m.length;
          continue;
        }
        uint32_t maxlen1 = static_cast<uint32_t>(std::min<long>(limit - p - 1 + cap, 320));
        Found a = search(p + 1, start, maxlen1, m.length, true);
        if (a.length > m.length) {
          literal(p);
          match(a);
          p += 1 + a.length;
        } else {
          match(m);
          p += m.length;
        }
      }
      if (last) {
        for (; p < size; ++p) literal(p);
        return out;
      }
      start = (k == 1 && eight) ? p - (block + 320) : p - reach;
    }
  }
};

Model modelFor(ImplodeMode mode) {
  if (mode == ImplodeMode::eightK) return Model{true, 8192, 4096, 3, {}, {}};
  return Model{false, 4096, 8192, 2, {}, {}};
}

bool sameTokens(const std::vector<Token>& a, const std::vector<Token>& b, std::string& where) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i].literal != b[i].literal || (a[i].literal && a[i].byte != b[i].byte) ||
        (!a[i].literal && (a[i].length != b[i].length || a[i].distance != b[i].distance))) {
      auto show = [](const Token& t) {
        return t.literal ? "literal " + std::to_string(t.byte)
                         : "match " + std::to_string(t.length) + "@" + std::to_string(t.distance);
      };
      where = "token " + std::to_string(i) + ": engine " + show(a[i]) + ", model " + show(b[i]);
      return false;
    }
  }
  if (a.size() != b.size()) {
    where = "token counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return false;
  }
  return true;
}

void expectModelTokens(const Bytes& data, ImplodeMode mode, const std::string& what) {
  ImplodeOutput out = runImplode(data, mode);
  auto r = implode_decoder::explode(out.stream.data(), out.stream.size(), out.result.flagBits,
                                    data.size());
  ASSERT_TRUE(r.ok) << what << ": " << r.error;
  ASSERT_TRUE(r.data == data) << what;
  std::string where;
  EXPECT_TRUE(sameTokens(r.tokens, modelFor(mode).tokens(data), where))
      << what << " (" << data.size() << " bytes, mode " << static_cast<int>(mode) << "): " << where;
}

Bytes alphabet(size_t n, uint32_t seed, unsigned letters) {
  Bytes r = testutil::randomBytes(n, seed);
  for (auto& b : r) b = static_cast<uint8_t>(b % letters);  // includes 0: the zero history
  return r;
}

// Words from a tiny vocabulary: many equal-length candidates below the
// longest length and many short matches weighed against the next position.
Bytes wordSoup(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"ab",      "abc",      "abcd",       "abcdefg",
                                       "bcdefgh", "abcdefgh", "xbcdefghij", "q",
                                       "qq",      "zz",       " ",          "\n"};
  Bytes out;
  uint32_t x = seed * 7919u + 3;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    const char* w = kWords[(x >> 16) % (sizeof kWords / sizeof *kWords)];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

TEST(Tokenizer, AgreesWithThePlainModel) {
  const ImplodeMode modes[] = {ImplodeMode::binary4k, ImplodeMode::text4k, ImplodeMode::eightK};
  uint32_t seed = 1;
  for (ImplodeMode mode : modes) {
    for (size_t size : {1, 2, 3, 5, 9, 40, 321, 1000, 4095, 4097, 8192, 8193, 12289}) {
      expectModelTokens(alphabet(size, seed++, 2), mode, "two letters");
      expectModelTokens(alphabet(size, seed++, 4), mode, "four letters");
      expectModelTokens(wordSoup(size, seed++), mode, "word soup");
      expectModelTokens(sourceLikeBytes(size, seed++), mode, "source");
      if (HasFailure()) return;
    }
    for (int i = 0; i < 40; ++i) {
      size_t size = 1 + (static_cast<size_t>(i) * 40503u) % 1500;
      expectModelTokens(alphabet(size, seed++, 2 + i % 5), mode, "small alphabet");
      expectModelTokens(wordSoup(size, seed++), mode, "word soup");
      if (HasFailure()) return;
    }
  }
}

// ---- The rules in small, readable cases --------------------------------------

std::vector<Token> tokensOf(const Bytes& data, ImplodeMode mode) {
  ImplodeOutput out = runImplode(data, mode);
  auto r = implode_decoder::explode(out.stream.data(), out.stream.size(), out.result.flagBits,
                                    data.size());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.data == data);
  return r.tokens;
}

// The token that starts at file offset `offset`, or null.
const Token* tokenAt(const std::vector<Token>& tokens, size_t offset) {
  size_t pos = 0;
  for (const Token& t : tokens) {
    if (pos == offset) return &t;
    pos += t.literal ? 1 : t.length;
  }
  return nullptr;
}

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(Tokenizer, ShortMatchGivesWayToALongerOneAtTheNextPosition) {
  // At "ABCDEFGHIJKLMNOP" the earlier "ABCDEFG!" gives 7; one position on,
  // "BCDEFGHIJKLMNOP" gives 15: a literal 'A' and the longer match.
  const std::string filler1 = "0123456789-+*/<>", filler2 = "ponmlkjihgfedcba",
                    filler3 = "RSTUVWXYZ[]{}|~_";
  Bytes lookAhead =
      bytesOf(filler1 + "ABCDEFG!" + filler2 + "BCDEFGHIJKLMNOP" + filler3 + "ABCDEFGHIJKLMNOP.");
  // With "ABCDEFGH!" the first match is 8 long and is taken at once.
  Bytes eight =
      bytesOf(filler1 + "ABCDEFGH!" + filler2 + "BCDEFGHIJKLMNOP" + filler3 + "ABCDEFGHIJKLMNOP.");
  for (ImplodeMode mode : {ImplodeMode::binary4k, ImplodeMode::eightK}) {
    size_t at = lookAhead.size() - 17;
    auto t = tokensOf(lookAhead, mode);
    const Token* a = tokenAt(t, at);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->literal);
    EXPECT_EQ(a->byte, 'A');
    const Token* b = tokenAt(t, at + 1);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->literal);
    EXPECT_EQ(b->length, 15u);
    EXPECT_EQ(b->distance, 32u);  // back to the earlier "BCDEFGHIJKLMNOP"

    at = eight.size() - 17;
    t = tokensOf(eight, mode);
    a = tokenAt(t, at);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->literal);
    EXPECT_EQ(a->length, 8u);
    EXPECT_EQ(a->distance, 56u);  // back to "ABCDEFGH!"
  }
}

TEST(Tokenizer, TieRules) {
  // Two earlier "WXYZ" followed by different bytes: equal lengths below the
  // longest length, the nearer wins.
  Bytes tie = bytesOf("WXYZ1abcdefWXYZ2ghijklWXYZ3");
  for (ImplodeMode mode : {ImplodeMode::binary4k, ImplodeMode::eightK}) {
    auto t = tokensOf(tie, mode);
    const Token* m = tokenAt(t, 22);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->literal);
    EXPECT_EQ(m->length, 4u);
    EXPECT_EQ(m->distance, 11u);
  }
  // A piece repeated many times: every copy reaches the longest length, and
  // the farthest copy in reach is used.
  Bytes piece = testutil::randomBytes(50, 3);
  for (auto& b : piece) b = static_cast<uint8_t>(b | 1);
  Bytes repeated;
  for (int i = 0; i < 40; ++i) repeated.insert(repeated.end(), piece.begin(), piece.end());
  for (ImplodeMode mode : {ImplodeMode::binary4k, ImplodeMode::eightK}) {
    auto t = tokensOf(repeated, mode);
    const Token* first = tokenAt(t, 50);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->distance, 50u);
    ASSERT_EQ(first->length, 320u);
    // At 370 the copies lie 20, 70, ... 320 bytes on from the file start,
    // all reaching 320 bytes: the earliest, at distance 350, is used.
    const Token* second = tokenAt(t, 370);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->length, 320u);
    EXPECT_EQ(second->distance, 350u);
  }
}

}  // namespace
