// Shrink engine: round trips through an independent decoder over many
// generated inputs, and the code stream itself at the points where the
// encoder's decisions show (first monitor call, widening, partial clears,
// early clears, the last code).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "compress/crc32.h"
#include "front/texts.h"
#include "support/shrink_decoder.h"
#include "support/shrink_driver.h"
#include "support/testutil.h"

using namespace shrinktest;

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes whose consecutive pairs are all different, drawn from 0..253, so
// that every pair is new to the dictionary and every byte emits one code and
// creates one entry: the pair at index i gets code 257 + i while no clear has
// happened. 0xFE and 0xFF stay free as separators.
Bytes distinctPairs(size_t n) {
  Bytes v;
  for (int a = 0; a < 254 && v.size() < n; ++a) {
    v.push_back(static_cast<uint8_t>(a));
    for (int b = a + 1; b < 254 && v.size() < n; ++b) {
      v.push_back(static_cast<uint8_t>(a));
      v.push_back(static_cast<uint8_t>(b));
    }
  }
  v.resize(n);
  return v;
}

// `prefix` of distinct pairs, then the pair at index j framed by 0xFF, so
// that code 257 + j is emitted (a second use takes the other separator).
Bytes withCodeOfPair(const Bytes& pairs, size_t prefix, size_t j, bool closeWithSeparator = true,
                     uint8_t separator = 0xFF) {
  Bytes v(pairs.begin(), pairs.begin() + static_cast<long>(prefix));
  v.push_back(separator);
  v.push_back(pairs[j]);
  v.push_back(pairs[j + 1]);
  if (closeWithSeparator) v.push_back(separator);
  return v;
}

void append(Bytes& v, const Bytes& more) {
  v.insert(v.end(), more.begin(), more.end());
}

uint32_t referenceCrc(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::vector<ShrinkEvent> codes(const ShrinkDecoded& d) {
  std::vector<ShrinkEvent> out;
  for (const auto& e : d.events)
    if (e.kind == ShrinkEvent::kCode) out.push_back(e);
  return out;
}

// Indexes in d.events of the codes that name dictionary entries.
std::vector<int> entryCodes(const ShrinkDecoded& d) {
  std::vector<int> out;
  for (size_t i = 0; i < d.events.size(); ++i)
    if (d.events[i].kind == ShrinkEvent::kCode && d.events[i].code > 256) out.push_back(int(i));
  return out;
}

// Compresses, checks everything the engine reports and the round trip, and
// returns the decoded stream with its events.
ShrinkDecoded roundTrip(const Bytes& input, bool text, uint32_t sizeArg) {
  ShrinkRun run = runShrink(input, text, sizeArg);
  EXPECT_EQ(run.method, 1);
  EXPECT_EQ(run.versionNeeded, 10);
  EXPECT_EQ(run.flagBits, 0);
  EXPECT_EQ(run.compressedSize, run.stream.size());
  EXPECT_EQ(run.crc, referenceCrc(input));
  EXPECT_EQ(run.console, std::string(::text(kShrinkWord)));
  ShrinkDecoded d = unshrink(run.stream, true);
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_LT(d.unusedBits, 8u);
  EXPECT_TRUE(d.bytes == input) << "size " << input.size() << " text " << text;
  return d;
}

}  // namespace

// ---- Round trips over generated inputs -----------------------------------

namespace {

struct Generator {
  uint32_t x;
  explicit Generator(uint32_t seed) : x(seed * 2654435761u + 12345u) {}
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

enum class Kind { random, runs, pattern, text, poor, mixed, count };

Bytes generate(Kind kind, size_t n, Generator& g) {
  Bytes v;
  v.reserve(n);
  switch (kind) {
    case Kind::random:
      return testutil::randomBytes(n, g.next());
    case Kind::runs:
      while (v.size() < n)
        v.insert(v.end(), std::min<size_t>(1 + g.below(300), n - v.size()), uint8_t(g.next()));
      return v;
    case Kind::pattern: {
      Bytes p = testutil::randomBytes(1 + g.below(40), g.next());
      while (v.size() < n) {
        v.push_back(g.below(50) == 0 ? uint8_t(g.next()) : p[v.size() % p.size()]);
      }
      return v;
    }
    case Kind::text:
      return testutil::textBytes(n, g.next());
    case Kind::poor:
      // Mostly fresh bytes with short copies from what came before.
      while (v.size() < n) {
        if (v.size() > 8 && g.below(6) == 0) {
          size_t from = g.below(uint32_t(v.size() - 4));
          for (size_t i = 0; i < 3 && v.size() < n; ++i) v.push_back(v[from + i]);
        } else {
          v.push_back(uint8_t(g.next()));
        }
      }
      return v;
    case Kind::mixed: {
      while (v.size() < n) {
        Kind part = Kind(g.below(5));
        size_t len = std::min<size_t>(1 + g.below(uint32_t(n / 2 + 1)), n - v.size());
        append(v, generate(part, len, g));
      }
      return v;
    }
    case Kind::count:
      break;
  }
  return v;
}

}  // namespace

TEST(ShrinkRoundTrip, ThousandsOfSmallInputs) {
  Generator g(1);
  for (int i = 0; i < 2400; ++i) {
    Kind kind = Kind(i % int(Kind::count));
    size_t n = 1 + (i < 300 ? g.below(40) : g.below(i < 2000 ? 3000 : 12000));
    Bytes input = generate(kind, n, g);
    roundTrip(input, g.below(2) == 0, uint32_t(n));
    if (HasFailure()) {
      ADD_FAILURE() << "case " << i << " kind " << int(kind) << " size " << n;
      return;
    }
  }
}

TEST(ShrinkRoundTrip, SizesAroundTheSmallFileBound) {
  Generator g(2);
  for (size_t n = 24570; n <= 24582; ++n) {
    for (Kind kind : {Kind::random, Kind::poor, Kind::mixed, Kind::text}) {
      Bytes input = generate(kind, n, g);
      for (bool text : {false, true}) roundTrip(input, text, uint32_t(n));
      ASSERT_FALSE(HasFailure()) << "size " << n << " kind " << int(kind);
    }
  }
}

TEST(ShrinkRoundTrip, LargeInputsReachThirteenBitsAndSeveralClears) {
  Generator g(3);
  struct Case {
    Kind kind;
    size_t size;
    bool text;
  };
  const Case cases[] = {{Kind::text, 1 << 20, true},    {Kind::text, 400000, false},
                        {Kind::random, 300000, false},  {Kind::poor, 200000, false},
                        {Kind::pattern, 600000, false}, {Kind::mixed, 700000, false},
                        {Kind::runs, 1 << 20, false},   {Kind::mixed, 500000, true}};
  for (const Case& c : cases) {
    Bytes input = generate(c.kind, c.size, g);
    ShrinkDecoded d = roundTrip(input, c.text, uint32_t(input.size()));
    ASSERT_FALSE(HasFailure()) << "kind " << int(c.kind);
    if (c.kind == Kind::text) {
      EXPECT_EQ(d.finalWidth, 13u);
      EXPECT_GE(d.clears, 3u);
    }
  }
}

TEST(ShrinkRoundTrip, EmptyInputGivesAnEmptyStream) {
  ShrinkRun run = runShrink({}, false, 10);
  EXPECT_EQ(run.compressedSize, 0u);
  EXPECT_TRUE(run.stream.empty());
  EXPECT_EQ(run.method, 1);
  EXPECT_EQ(run.crc, 0u);
}

// ---- The code stream -----------------------------------------------------

TEST(ShrinkStream, OneByteIsOneNineBitCodeInTwoBytes) {
  ShrinkRun run = runShrink({0xA5}, false);
  EXPECT_EQ(run.stream, (Bytes{0xA5, 0x00}));
  ShrinkDecoded d = roundTrip({0xA5}, true, 1);
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(d.events[0].width, 9);
}

TEST(ShrinkStream, FirstCodeFrom384To511OnlyRaisesTheThreshold) {
  Bytes pairs = distinctPairs(2000);
  // Code 397 is the first entry emitted; a later one lies in 512..1023.
  Bytes input = withCodeOfPair(pairs, 300, 140);
  append(input, Bytes(pairs.begin() + 300, pairs.begin() + 700));
  append(input, withCodeOfPair(pairs, 0, 580, true, 0xFE));
  ShrinkDecoded d = roundTrip(input, true, uint32_t(input.size()));
  std::vector<int> entries = entryCodes(d);
  ASSERT_EQ(entries.size(), 2u);
  const ShrinkEvent& first = d.events[entries[0]];
  const ShrinkEvent& second = d.events[entries[1]];
  EXPECT_EQ(first.code, 397);
  EXPECT_EQ(first.width, 9);
  EXPECT_GE(second.code, 512);
  EXPECT_LT(second.code, 1024);
  for (int i = 0; i < entries[1] - 1; ++i) EXPECT_NE(d.events[i].kind, ShrinkEvent::kWiden) << i;
  EXPECT_EQ(d.events[entries[1] - 1].kind, ShrinkEvent::kWiden);
  EXPECT_EQ(d.events[entries[1] - 1].width, 9);
  EXPECT_EQ(second.width, 10);
}

TEST(ShrinkStream, FirstCodeOf512OrMoreRunsBothMonitorSteps) {
  Bytes pairs = distinctPairs(2000);
  // Code 837 first; then a code in 512..1023, which fits ten bits: no
  // second widening.
  Bytes input = withCodeOfPair(pairs, 800, 580);
  append(input, withCodeOfPair(pairs, 0, 700, true, 0xFE));
  ShrinkDecoded d = roundTrip(input, true, uint32_t(input.size()));
  std::vector<int> entries = entryCodes(d);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(d.events[entries[0]].code, 837);
  EXPECT_EQ(d.events[entries[0] - 1].kind, ShrinkEvent::kWiden);
  EXPECT_EQ(d.events[entries[0] - 1].width, 9);
  EXPECT_EQ(d.events[entries[0]].width, 10);
  EXPECT_EQ(std::count_if(d.events.begin(), d.events.end(),
                          [](const ShrinkEvent& e) { return e.kind == ShrinkEvent::kWiden; }),
            1);
  EXPECT_GE(d.events[entries[1]].code, 512);
  EXPECT_LT(d.events[entries[1]].code, 1024);
  EXPECT_EQ(d.events[entries[1]].width, 10);
}

TEST(ShrinkStream, LastCodeIsWidenedWhenItNeedsIt) {
  Bytes pairs = distinctPairs(2000);
  struct Case {
    size_t j;       // pair whose code 257 + j ends the file
    int widenings;  // 256, 1 pairs written before it
    uint8_t width;
  };
  for (Case c : {Case{140, 0, 9}, Case{280, 1, 9}, Case{250, 0, 9}}) {
    Bytes input = withCodeOfPair(pairs, 300, c.j, false);
    ShrinkDecoded d = roundTrip(input, true, uint32_t(input.size()));
    ASSERT_GE(d.events.size(), 2u);
    const ShrinkEvent& last = d.events.back();
    EXPECT_EQ(last.code, 257 + c.j);
    EXPECT_EQ(last.width, c.widenings ? c.width + 1 : c.width);
    EXPECT_EQ(d.events[d.events.size() - 2].kind == ShrinkEvent::kWiden, c.widenings == 1);
  }
}

TEST(ShrinkStream, PartialClearFreesLeavesAndReusesThemLowestFirst) {
  Bytes pairs = distinctPairs(9000);
  // Code 257 (the first pair) is emitted once, so it becomes a prefix and
  // survives the clear that comes when code 8191 is taken; nothing else does.
  Bytes input(pairs.begin(), pairs.begin() + 100);
  append(input, {0xFF, pairs[0], pairs[1], 0xFE});
  append(input, Bytes(pairs.begin() + 100, pairs.begin() + 8300));
  ShrinkDecoded d = roundTrip(input, true, uint32_t(input.size()));
  ASSERT_EQ(d.clears, 1u);
  size_t clearAt = 0;
  while (d.events[clearAt].kind != ShrinkEvent::kClear) ++clearAt;
  // No code of 384 or more was emitted: the clear goes out in 9 bits.
  EXPECT_EQ(d.events[clearAt].width, 9);
  int expected = 258;
  for (size_t i = clearAt + 1; i < d.events.size(); ++i)
    EXPECT_EQ(d.events[i].assigned, expected++);
  EXPECT_GT(expected, 400);
}

TEST(ShrinkStream, SmallPoorlyCompressingBinaryFileKeepsNineBitCodes) {
  Bytes pairs = distinctPairs(6000);
  // Code 397 is the first large code, emitted while 409 is the next free code.
  Bytes input = withCodeOfPair(pairs, 150, 140);
  append(input, Bytes(pairs.begin() + 150, pairs.begin() + 5000));
  append(input, withCodeOfPair(pairs, 0, 4000));
  struct Case {
    bool text;
    uint32_t sizeArg;
    bool earlyClear;
  };
  for (Case c : {Case{false, 20000, true}, Case{true, 20000, false}, Case{false, 24576, false}}) {
    ShrinkDecoded d = roundTrip(input, c.text, c.sizeArg);
    int maxAssigned = 0;
    for (const auto& e : codes(d)) maxAssigned = std::max(maxAssigned, int(e.assigned));
    if (c.earlyClear) {
      EXPECT_EQ(maxAssigned, 511);
      EXPECT_GE(d.clears, 15u);
      EXPECT_EQ(d.finalWidth, 9u);
    } else {
      EXPECT_EQ(d.clears, 0u);
      EXPECT_GT(maxAssigned, 5000);
      EXPECT_EQ(d.finalWidth, 13u);
    }
  }
}

TEST(ShrinkStream, LimitRaisedAfterAClearStillMatchesTheDecoder) {
  // The first large code (397) comes while the next free code is above 512,
  // so the limit becomes 1024; after the first clear at 1024 the codes widen
  // exactly when every code below 1024 is taken, and the limit doubles in the
  // reuse phase. The used map above 1024 is dirtied first by another file.
  roundTrip(testutil::textBytes(300000, 5), true, 300000);
  Bytes pairs = distinctPairs(3000);
  Bytes input = withCodeOfPair(pairs, 300, 140);
  append(input, Bytes(pairs.begin() + 300, pairs.begin() + 1024));
  append(input, {0xFF, 0xFE});
  append(input, Bytes(pairs.begin() + 1024, pairs.begin() + 1528));
  append(input, {0xFF, 0xFE, 0xFD});
  append(input, Bytes(pairs.begin() + 1528, pairs.begin() + 1900));
  ShrinkDecoded d = roundTrip(input, false, 20000);
  // Codes above 1024 are handed out only after the first clear, in order.
  int clears = 0, expected = 1024;
  for (const auto& e : d.events) {
    if (e.kind == ShrinkEvent::kClear) ++clears;
    if (e.kind != ShrinkEvent::kCode || e.assigned < 1024) continue;
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(e.assigned, expected++);
  }
  EXPECT_GT(expected, 1300);
}

TEST(ShrinkStream, RunAfterEarlyClearOutlivesItsOwnDeadEntries) {
  // A long run of one byte turns one code per clear into an entry that is its
  // own prefix; with the limit at 512 they soon fill the dictionary, and the
  // encoder must make room above the limit instead of clearing forever.
  Bytes pairs = distinctPairs(2000);
  Bytes input = withCodeOfPair(pairs, 150, 140);
  append(input, Bytes(pairs.begin() + 150, pairs.begin() + 1000));
  input.insert(input.end(), 400000, 'a');
  ShrinkDecoded d = roundTrip(input, false, 20000);
  int maxAssigned = 0;
  for (const auto& e : codes(d)) maxAssigned = std::max(maxAssigned, int(e.assigned));
  EXPECT_GT(maxAssigned, 511);
  EXPECT_GT(d.clears, 300u);
}
