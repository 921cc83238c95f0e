// Implode end to end: streams made from generated inputs are decoded by the
// reference decoder and must give back the input; stream heads, the choice
// of configuration, the text test, the token-level edge cases of the block
// loop and the progress output; and archives of imploded entries judged by
// unzip and 7-Zip.
#include "compress/implode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "compress/implode_harness.h"
#include "compress/trees.h"
#include "front/console.h"
#include "front/texts.h"
#include "support/implode_decoder.h"
#include "support/testutil.h"
#include "support/zipwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using implode_decoder::Token;

const ImplodeMode kForcedModes[] = {ImplodeMode::binary4k, ImplodeMode::text4k,
                                    ImplodeMode::eightK};

const char* modeName(ImplodeMode m) {
  switch (m) {
    case ImplodeMode::automatic:
      return "automatic";
    case ImplodeMode::binary4k:
      return "4K non-text";
    case ImplodeMode::text4k:
      return "4K text";
    case ImplodeMode::eightK:
      return "8K";
  }
  return "?";
}

// Decodes the engine's stream and checks everything the format and the
// engine promise about it; returns the decoder's result for further checks.
implode_decoder::Result checkRoundTrip(const Bytes& data, ImplodeMode mode,
                                       const std::string& what) {
  SCOPED_TRACE(what + " / " + modeName(mode) + " / " + std::to_string(data.size()) + " bytes");
  ImplodeOutput out = runImplode(data, mode);
  EXPECT_EQ(out.result.method, 6);
  EXPECT_EQ(out.result.versionNeeded, 10);
  EXPECT_EQ(out.result.compressedSize, out.stream.size());
  EXPECT_EQ(~out.result.crc, ziptest::referenceCrc32(data));
  if (mode == ImplodeMode::eightK) {
    EXPECT_EQ(out.result.flagBits, 6);
  } else if (mode != ImplodeMode::automatic) {
    EXPECT_EQ(out.result.flagBits, 0);
  }
  auto r = implode_decoder::explode(out.stream.data(), out.stream.size(), out.result.flagBits,
                                    data.size());
  EXPECT_TRUE(r.ok) << r.error;
  if (!r.ok) return r;
  EXPECT_TRUE(r.data == data) << "decoded bytes differ";
  EXPECT_EQ(r.bytesUsed, out.stream.size()) << "stream has bytes after its last token";
  if (r.tailBits != 0) {
    EXPECT_EQ(r.tailValue, 1u) << "end mark: one 1 bit, then zeros";
  }
  const uint32_t reach = (out.result.flagBits & 2) ? 8192 : 4096;
  const uint32_t minimum = (out.result.flagBits & 4) ? 3 : 2;
  for (const Token& t : r.tokens) {
    if (t.literal) continue;
    EXPECT_GE(t.distance, 2u);
    EXPECT_LE(t.distance, reach);
    EXPECT_GE(t.length, minimum);
    EXPECT_LE(t.length, 320u);
  }
  return r;
}

Bytes runsBytes(size_t n, uint32_t seed) {
  Bytes out;
  Bytes noise = testutil::randomBytes(n + 64, seed);
  size_t k = 0;
  while (out.size() < n) {
    uint8_t b = noise[k++ % noise.size()];
    size_t len = 1 + noise[k++ % noise.size()] * (seed % 3 + 1) * 3;
    out.insert(out.end(), len, (seed & 1) ? b : static_cast<uint8_t>(b & 3));
  }
  out.resize(n);
  return out;
}

Bytes smallAlphabet(size_t n, uint32_t seed) {
  Bytes r = testutil::randomBytes(n, seed);
  for (auto& b : r) b = static_cast<uint8_t>('a' + b % 3);
  return r;
}

Bytes zeroStart(size_t n, uint32_t seed) {
  Bytes r = testutil::textBytes(n, seed);
  size_t zeros = std::min<size_t>(n, 50 + seed % 700);
  std::fill(r.begin(), r.begin() + static_cast<long>(zeros), 0);
  return r;
}

// Repeats of a short random piece with small edits: many equal-length
// candidates and many matches that reach the longest length.
Bytes repeats(size_t n, uint32_t seed) {
  Bytes piece = testutil::randomBytes(7 + seed % 90, seed);
  Bytes out;
  uint32_t x = seed | 1;
  while (out.size() < n) {
    out.insert(out.end(), piece.begin(), piece.end());
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 3 == 0) out.push_back(static_cast<uint8_t>(x >> 24));
  }
  out.resize(n);
  return out;
}

using Generator = Bytes (*)(size_t, uint32_t);
struct NamedGenerator {
  const char* name;
  Generator make;
};
const NamedGenerator kGenerators[] = {
    {"random", testutil::randomBytes},
    {"text", testutil::textBytes},
    {"source", sourceLikeBytes},
    {"runs", runsBytes},
    {"small alphabet", smallAlphabet},
    {"zero start", zeroStart},
    {"repeats", repeats},
};

TEST(ImplodeRoundTrip, GeneratedInputsInEveryConfiguration) {
  // Sizes around the block and dictionary sizes of both layouts, the
  // 320-byte longest match and the 5632-byte tree choice.
  const size_t sizes[] = {1,    2,    3,    4,     7,     100,   319,   320,   321,   640,  641,
                          1000, 4095, 4096, 4097,  4415,  4416,  5631,  5632,  8191,  8192, 8193,
                          8511, 8512, 8832, 12288, 12609, 16384, 16385, 24576, 24577, 40000};
  uint32_t seed = 1;
  for (ImplodeMode mode : kForcedModes)
    for (const auto& g : kGenerators)
      for (size_t size : sizes) {
        checkRoundTrip(g.make(size, seed), mode, g.name);
        ++seed;
        if (HasFailure()) return;
      }
}

TEST(ImplodeRoundTrip, ManySmallInputs) {
  // Thousands of short inputs of varied sizes and kinds, each configuration.
  uint32_t seed = 1000;
  for (int i = 0; i < 700; ++i) {
    const auto& g = kGenerators[i % (sizeof kGenerators / sizeof *kGenerators)];
    size_t size = 1 + (static_cast<size_t>(i) * 2654435761u >> 7) % 3000;
    for (ImplodeMode mode : kForcedModes) {
      checkRoundTrip(g.make(size, seed), mode, g.name);
      ++seed;
      if (HasFailure()) return;
    }
  }
}

TEST(ImplodeRoundTrip, LargeInputSpillsIntoTheWorkFile) {
  // Random data does not compress, so the stream outgrows the
  // compressed-output buffer and continues in the work file.
  checkRoundTrip(testutil::randomBytes(300000, 5), ImplodeMode::binary4k, "random");
  checkRoundTrip(sourceLikeBytes(500000, 6), ImplodeMode::automatic, "source");
}

// ---- Stream heads and the choice of configuration -------------------------

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ImplodeHead, DescriptionsAtTheStreamHead) {
  const Bytes binary = concat({{0x0F},
                               {0x00, 0x12, 0x03, 0x24, 0x15, 0x36, 0x27, 0x38, 0x39, 0x6A, 0x7B,
                                0x4C, 0x9D, 0x6E, 0x1F, 0x09},
                               {0x06},
                               {0x01, 0x13, 0x34, 0xE5, 0xF6, 0x96, 0xF7}});
  const Bytes text =
      concat({{0x0D},
              {0x02, 0x01, 0x12, 0x23, 0x14, 0x15, 0x36, 0x37, 0x68, 0x89, 0x9A, 0xDB, 0x3C, 0x05},
              {0x06},
              {0x12, 0x13, 0x44, 0xC5, 0xF6, 0x96, 0xF7}});
  const Bytes eight =
      concat({{0x61},
              Bytes(kLiteralDescription, kLiteralDescription + 98),
              {0x0C},
              {0x01, 0x22, 0x23, 0x14, 0x15, 0x36, 0x37, 0x68, 0x89, 0x9A, 0xDB, 0x3C, 0x05},
              {0x06},
              {0x12, 0x23, 0x14, 0xE5, 0xF6, 0x96, 0xF7}});
  ASSERT_EQ(binary.size(), 25u);
  ASSERT_EQ(text.size(), 23u);  // 1 + 14 + 1 + 7
  ASSERT_EQ(eight.size(), 121u);
  const Bytes data = sourceLikeBytes(7000, 3);
  struct Case {
    ImplodeMode mode;
    const Bytes& head;
  } cases[] = {
      {ImplodeMode::binary4k, binary}, {ImplodeMode::text4k, text}, {ImplodeMode::eightK, eight}};
  for (const auto& c : cases) {
    ImplodeOutput out = runImplode(data, c.mode);
    ASSERT_GE(out.stream.size(), c.head.size());
    EXPECT_EQ(Bytes(out.stream.begin(), out.stream.begin() + static_cast<long>(c.head.size())),
              c.head)
        << modeName(c.mode);
    auto r = implode_decoder::explode(out.stream.data(), out.stream.size(), out.result.flagBits,
                                      data.size());
    EXPECT_EQ(r.headBytes, c.head.size());
  }
}

TEST(ImplodeHead, ConfigurationFollowsTextFlagAndSize) {
  struct Case {
    Bytes data;
    uint16_t flags;
    size_t head;
  } cases[] = {
      {testutil::textBytes(5631, 1), 0, 23},   // text below 5632: 4K text trees
      {testutil::textBytes(5632, 1), 6, 121},  // text of 5632: 8K with literal tree
      {testutil::textBytes(100000, 1), 6, 121},
      {testutil::randomBytes(5632, 1), 0, 25},  // non-text, whatever the size
      {testutil::randomBytes(100000, 1), 0, 25},
      {testutil::randomBytes(400, 1), 0, 25},
  };
  for (const auto& c : cases) {
    ImplodeOutput out = runImplode(c.data, ImplodeMode::automatic);
    EXPECT_EQ(out.result.flagBits, c.flags) << c.data.size();
    auto r = implode_decoder::explode(out.stream.data(), out.stream.size(), out.result.flagBits,
                                      c.data.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.headBytes, c.head) << c.data.size();
    EXPECT_TRUE(r.data == c.data);
  }
}

// ---- The text test --------------------------------------------------------

// A byte whose literal code has the given bit length.
uint8_t byteOfLength(unsigned bits) {
  for (unsigned b = 0; b < 256; ++b)
    if (literalTree[b].length == bits) return static_cast<uint8_t>(b);
  ADD_FAILURE() << "no literal of " << bits << " bits";
  return 0;
}

TEST(TextTest, SamplingRules) {
  runImplode({1});  // builds the literal tree
  const uint8_t b7 = byteOfLength(7), b8 = byteOfLength(8), b13 = byteOfLength(13);
  // 3069 bytes of 8 bits and one of 7 average just below 8 bits: text. One
  // more byte of 13 bits would tip the average over.
  Bytes edge(3069, b8);
  edge.push_back(b7);
  Bytes odd = edge;
  odd.push_back(b13);  // 3071 bytes: the sample is the first 3070
  Bytes even = odd;
  even.push_back(b13);  // 3072 bytes: all count
  Bytes wideHead(9216, b13);
  Bytes textTail(3072, ' ');
  Bytes tail(3072, b13);
  struct Case {
    const char* what;
    Bytes data;
    int expected;
  } cases[] = {
      {"empty chunk", {}, 1},
      {"one byte, even a 13-bit one", {b13}, 1},
      {"two 13-bit bytes", {b13, b13}, 0},
      {"average just below 8 bits", edge, 1},
      {"3071 bytes use 3070", odd, 1},
      {"3072 bytes use all", even, 0},
      {"12,288 bytes skip the first 9216", concat({wideHead, textTail}), 1},
      {"12,288 bytes judge bytes 9216 to 12,287", concat({Bytes(9216, ' '), tail}), 0},
      {"beyond the sample nothing counts", concat({Bytes(9216, b13), textTail, Bytes(5000, b13)}),
       1},
      {"below 12,288 the first 3072 count", concat({textTail, Bytes(9000, b13)}), 1},
      {"C source", sourceLikeBytes(20000, 4), 1},
      {"random bytes", testutil::randomBytes(20000, 4), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(textTest(c.data.data(), c.data.size()), c.expected) << c.what;
}

// ---- Token-level edge cases of the block loop -----------------------------

TEST(ImplodeTokens, OneByteFile) {
  const Bytes data = {0x41};
  ImplodeOutput out = runImplode(data, ImplodeMode::binary4k);
  // 25 head bytes, then the literal: a 1 bit and the 8 bits of 0x41, then the
  // end mark at bit 1 of the second token byte.
  ASSERT_EQ(out.stream.size(), 27u);
  EXPECT_EQ(out.stream[25], 0x83);
  EXPECT_EQ(out.stream[26], 0x02);
  for (ImplodeMode mode : kForcedModes) {
    auto r = checkRoundTrip(data, mode, "one byte");
    ASSERT_EQ(r.tokens.size(), 1u);
    EXPECT_TRUE(r.tokens[0].literal);
  }
}

TEST(ImplodeTokens, FileOfExactlyTwoBlocksInFourK) {
  // The first block is full, the second read returns nothing, and the last
  // bytes are coded in the second pass: a match may end exactly at the last
  // byte but never beyond.
  Bytes data = sourceLikeBytes(8192, 9);
  for (ImplodeMode mode : {ImplodeMode::binary4k, ImplodeMode::text4k}) {
    checkRoundTrip(data, mode, "8192 source");
    checkRoundTrip(Bytes(8192, 'x'), mode, "8192 run");
    checkRoundTrip(testutil::randomBytes(8192, 9), mode, "8192 random");
  }
  auto r = checkRoundTrip(Bytes(8192, 'x'), ImplodeMode::binary4k, "8192 run");
  ASSERT_FALSE(r.tokens.empty());
  EXPECT_FALSE(r.tokens.back().literal) << "the run's last bytes are a match";
}

TEST(ImplodeTokens, LongestLengthCodeTakesAnExtraByte) {
  // A copy of 65 bytes (66 in 8K) is the first length that needs length code
  // 63 followed by the byte 0; one less fits the tree alone. The decoder sees
  // the length; both codings are distinct, so the length proves the code.
  for (ImplodeMode mode : kForcedModes) {
    const uint32_t want = mode == ImplodeMode::eightK ? 66 : 65;
    for (uint32_t length : {want - 1, want, want + 1, 320u}) {
      Bytes data = testutil::randomBytes(600, length);
      Bytes copy(data.begin(), data.begin() + length);
      data.insert(data.begin() + 400, copy.begin(), copy.end());
      data[400 + length] = static_cast<uint8_t>(data[length] ^ 0x55);
      auto r = checkRoundTrip(data, mode, "copy of " + std::to_string(length));
      bool seen = false;
      for (const Token& t : r.tokens)
        if (!t.literal && t.length == length && t.distance == 400) seen = true;
      EXPECT_TRUE(seen) << "no match of " << length << " at distance 400 in " << modeName(mode);
    }
  }
}

TEST(ImplodeTokens, ZeroBytesAtTheStartMatchTheZeroHistory) {
  Bytes data(100, 0);
  Bytes rest = testutil::textBytes(900, 2);
  data.insert(data.end(), rest.begin(), rest.end());
  for (ImplodeMode mode : kForcedModes) {
    auto r = checkRoundTrip(data, mode, "zero start");
    ASSERT_FALSE(r.tokens.empty());
    // Every candidate in the zero history gives 100; the nearest wins.
    EXPECT_FALSE(r.tokens[0].literal);
    EXPECT_EQ(r.tokens[0].length, 100u);
    EXPECT_EQ(r.tokens[0].distance, 2u);
  }
  // A long zero start: the first match reaches 320 and the farthest indexed
  // zero position (320 before the file) is used.
  Bytes zeros(5000, 0);
  auto r = checkRoundTrip(zeros, ImplodeMode::binary4k, "zeros");
  ASSERT_FALSE(r.tokens.empty());
  EXPECT_EQ(r.tokens[0].length, 320u);
  EXPECT_EQ(r.tokens[0].distance, 320u);
}

TEST(ImplodeTokens, RunAfterUnrelatedData) {
  // The run's first two bytes are literals (distance 1 is never used), the
  // third starts a match at distance 2; later matches reaching 320 take the
  // farthest candidate, the run's first byte.
  Bytes data = testutil::randomBytes(100, 77);
  for (auto& b : data) b = static_cast<uint8_t>(b | 0x80);
  data.insert(data.end(), 2000, 'a');
  for (ImplodeMode mode : kForcedModes) {
    auto r = checkRoundTrip(data, mode, "run");
    size_t pos = 0, i = 0;
    while (pos < 100) pos += r.tokens[i].literal ? 1 : r.tokens[i].length, ++i;
    ASSERT_EQ(pos, 100u);
    ASSERT_GT(r.tokens.size(), i + 3);
    EXPECT_TRUE(r.tokens[i].literal);
    EXPECT_TRUE(r.tokens[i + 1].literal);
    EXPECT_FALSE(r.tokens[i + 2].literal);
    EXPECT_EQ(r.tokens[i + 2].distance, 2u);
    EXPECT_EQ(r.tokens[i + 2].length, 320u);
    EXPECT_EQ(r.tokens[i + 3].length, 320u);
    EXPECT_EQ(r.tokens[i + 3].distance, 102u + 320u - 100u);
  }
}

TEST(ImplodeProgress, WordSpacesOneStepPerBlockAndTwoBackspaces) {
  testutil::TempDir dir;
  std::string path = dir / "console";
  runImplode({1});  // set up
  flushConsole();
  int saved = outputHandle;
  outputHandle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // 20,000 bytes in the 4K layout: blocks of 8192, 8192 and 3616.
  runImplode(testutil::randomBytes(20000, 1), ImplodeMode::binary4k);
  flushConsole();
  ::close(outputHandle);
  outputHandle = saved;
  std::string shown;
  for (uint8_t c : testutil::readFileBytes(path)) shown += static_cast<char>(c);
  std::string expected = std::string(text(kImplodeWord)) + "  ";
  for (int i = 0; i < 3; ++i) expected += std::string("\b") + spinnerChars[i];
  expected += "\b\b";
  EXPECT_EQ(shown, expected);
}

// ---- Archives judged by unzip and 7-Zip -----------------------------------

TEST(ImplodeArchives, UnzipAndSevenZipAcceptEveryStream) {
  struct Input {
    std::string name;
    Bytes data;
  };
  std::vector<Input> inputs;
  auto add = [&](const std::string& name, Bytes d) { inputs.push_back({name, std::move(d)}); };
  add("source.c",
      testutil::readFileBytes(std::string(TARVO_SOURCE_DIR) + "/src/compress/matchfinder.cpp"));
  add("header.h", testutil::readFileBytes(std::string(TARVO_SOURCE_DIR) + "/src/front/texts.h"));
  add("words.txt", testutil::textBytes(70000, 11));
  add("small.txt", testutil::textBytes(5000, 12));
  add("program.bin", testutil::readFileBytes(TARVO_BINARY));
  add("random.bin", testutil::randomBytes(30000, 13));
  add("runs.bin", runsBytes(50000, 14));
  add("zeros.bin", Bytes(20000, 0));
  add("tiny.bin", {7, 7, 7});
  add("repeats.bin", repeats(33333, 15));
  for (const auto& in : inputs) ASSERT_FALSE(in.data.empty()) << in.name;

  testutil::TempDir dir;
  for (ImplodeMode mode :
       {ImplodeMode::automatic, ImplodeMode::binary4k, ImplodeMode::text4k, ImplodeMode::eightK}) {
    std::vector<ziptest::ZipEntry> entries;
    for (const auto& in : inputs) {
      ImplodeOutput out = runImplode(in.data, mode);
      ziptest::ZipEntry e;
      e.name = in.name;
      e.crc = ziptest::referenceCrc32(in.data);
      e.uncompressedSize = static_cast<uint32_t>(in.data.size());
      e.data = out.stream;
      e.method = 6;
      e.flags = out.result.flagBits;
      entries.push_back(std::move(e));
    }
    std::string zip = dir / (std::string("mode") + std::to_string(static_cast<int>(mode)) + ".zip");
    ziptest::writeZip(zip, entries);
    SCOPED_TRACE(modeName(mode));
    auto u = testutil::runCommand("unzip -t " + testutil::shellQuote(zip));
    EXPECT_EQ(u.exitCode, 0) << u.output;
    auto s = testutil::runCommand("7zz t " + testutil::shellQuote(zip));
    EXPECT_EQ(s.exitCode, 0) << s.output;
    for (const auto& in : inputs) {
      std::string outPath = dir / "extracted";
      auto x = testutil::runCommand("unzip -p " + testutil::shellQuote(zip) + " " + in.name +
                                    " > " + testutil::shellQuote(outPath));
      EXPECT_EQ(x.exitCode, 0) << x.output;
      EXPECT_TRUE(testutil::readFileBytes(outPath) == in.data) << in.name;
    }
  }
}

}  // namespace
