// The bit writer: fields packed least significant bit first, flushes in
// 1024-byte steps that keep a token's overflow, and the two stream endings.
// Every case is compared with a plain bit-by-bit packer.
#include "compress/codebuffer.h"

#include <gtest/gtest.h>

#include "compress/result.h"
#include "support/shrink_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bit-by-bit model of the packer. Each bit of v, lowest first, goes into the next free bit of the
// last byte. A fresh zero byte is appended whenever the bit count is a multiple of 8.
struct ReferencePacker {
  Bytes bytes;
  uint64_t bits = 0;
  void put(uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i, ++bits) {
      if (bits % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<uint8_t>(((v >> i) & 1) << (bits % 8));
    }
  }
  // With mark 1 and a partly used last byte, this sets one 1 bit just past the last data bit. A
  // full last byte gets no marker, and mark 0 never changes anything.
  void finish(int mark) {
    if (mark == 1 && bits % 8 != 0) bytes.back() |= static_cast<uint8_t>(1u << (bits % 8));
  }
};

// Starts each case with fresh compressed output and a fresh code buffer whose bit offset is 0.
void start() {
  shrinktest::startCompressedOutput();
  resetCodeBuffer();
  codeBuffer.bitOffset = 0;
}

// Appends the fields of one token with appendField, then the flush test.
void token(ReferencePacker& ref, std::initializer_list<std::pair<uint32_t, unsigned>> fields) {
  // Each field goes to both the engine and the reference. flushTest then runs once per token, so
  // several fields together form one token.
  for (auto [v, n] : fields) {
    appendField(v, n);
    ref.put(v, n);
  }
  flushTest();
}

// Finishes the engine's stream and takes its bytes. compressedSize must equal the number of bytes
// actually produced.
Bytes finish(int mark) {
  finishCodeBuffer(mark);
  Bytes out = shrinktest::takeCompressedOutput();
  EXPECT_EQ(compressResult.compressedSize, out.size());
  return out;
}

}  // namespace

TEST(CodeBuffer, ThirteenBitFieldAtOffsetSevenTouchesThreeBytes) {
  start();
  ReferencePacker ref;
  // Seven bits plus 13 bits cover bits 0 to 19, that is, 2 whole bytes plus 4 bits. Byte 2 holds
  // the top 4 bits (bits 9 to 12) of the 13-bit value.
  token(ref, {{0x55, 7}, {0x1ABC, 13}});
  EXPECT_EQ(codeBuffer.position, 2);
  EXPECT_EQ(codeBuffer.bitOffset, 4);
  EXPECT_EQ(codeBuffer.bytes[2], (0x1ABC >> 9) & 0x0F);
  EXPECT_EQ(finish(0), ref.bytes);
}

TEST(CodeBuffer, FieldEndingOnAByteBoundaryAdvancesPastIt) {
  start();
  ReferencePacker ref;
  // Three bits plus 5 bits fill exactly one byte, so the position moves to 1 with offset 0.
  // Finishing then adds neither a marker nor an empty byte.
  token(ref, {{0x3, 3}, {0x1F, 5}});
  EXPECT_EQ(codeBuffer.position, 1);
  EXPECT_EQ(codeBuffer.bitOffset, 0);
  EXPECT_EQ(finish(1), ref.bytes);  // no marker bit and no extra byte
}

TEST(CodeBuffer, TokenStraddlingTheFlushContinuesWithoutGapOrDuplicate) {
  // For each start offset from 0 to 7, 1023 bytes plus that many bits come before a 40-bit token.
  // The token therefore always runs past byte 1023, and the flush must keep the part beyond it.
  for (unsigned offset = 0; offset < 8; ++offset) {
    start();
    ReferencePacker ref;
    for (int i = 0; i < 1023; ++i) token(ref, {{uint32_t(i * 37) & 0xFF, 8}});
    if (offset) token(ref, {{0x5A & ((1u << offset) - 1), offset}});
    // A 40-bit token from position 1023.
    token(ref, {{0x1FFF, 13}, {0x0ABC, 12}, {0x7F, 7}, {0xA5, 8}});
    token(ref, {{0x123, 9}});
    // After the flush, the overflow has moved back to the buffer's start, so the position is below
    // 1024 again.
    EXPECT_LT(codeBuffer.position, 1024);
    EXPECT_EQ(finish(0), ref.bytes) << offset;
  }
}

TEST(CodeBuffer, FinishMarksImplodeStreamsOnly) {
  for (int mark : {0, 1}) {
    start();
    ReferencePacker ref;
    // Nine bits plus 2 bits make 11 bits, so the second byte has 3 bits used. With mark 1, the
    // marker lands at bit 3, which is mask 0x08.
    token(ref, {{0x1F5, 9}, {0x3, 2}});  // three bits used in the last byte
    ref.finish(mark);
    Bytes out = finish(mark);
    EXPECT_EQ(out, ref.bytes);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1] & 0x08, mark ? 0x08 : 0);
  }
}

TEST(CodeBuffer, ExactlyOneFlushOfOutput) {
  start();
  ReferencePacker ref;
  // 1024 one-byte tokens fill the buffer exactly. It is flushed at once, leaving position 0, and
  // finishing adds no further bytes.
  for (int i = 0; i < 1024; ++i) token(ref, {{uint32_t(i) & 0xFF, 8}});
  EXPECT_EQ(compressResult.compressedSize, 1024u);
  EXPECT_EQ(codeBuffer.position, 0);
  EXPECT_EQ(finish(1), ref.bytes);
  EXPECT_EQ(compressResult.compressedSize, 1024u);
}

TEST(CodeBuffer, PutBitsAndRandomTokensMatchTheReferenceAcrossManyFlushes) {
  start();
  ReferencePacker ref;
  uint32_t x = 7;
  // A linear congruential generator with the fixed seed 7, so every run uses the same fields.
  auto next = [&x] { return x = x * 1103515245u + 12345u; };
  for (int i = 0; i < 20000; ++i) {
    unsigned fields = 1 + (next() >> 16) % 3;
    for (unsigned f = 0; f < fields; ++f) {
      // Each token has 1 to 3 fields of 1 to 13 bits. It is followed by a putBits of 1 to 16 bits
      // outside any token, which mixes both ways of writing over many flushes.
      unsigned n = 1 + (next() >> 16) % 13;
      uint32_t v = (next() >> 8) & ((1u << n) - 1);
      appendField(v, n);
      ref.put(v, n);
    }
    flushTest();
    unsigned n = 1 + (next() >> 16) % 16;
    uint32_t v = (next() >> 4) & ((1u << n) - 1);
    putBits(v, n);
    ref.put(v, n);
  }
  ref.finish(1);
  EXPECT_EQ(finish(1), ref.bytes);
}
