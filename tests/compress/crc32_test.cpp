// CRC-32 on both paths, and the input reader's refills.
#include "compress/crc32.h"

#include <gtest/gtest.h>

#include "archive/writer.h"
#include "compress/input.h"
#include "compress/result.h"
#include "dos/dos.h"
#include "support/testutil.h"

namespace {

// Reference register built by applying crc32Step to each byte, starting from 0xFFFFFFFF. Like
// crc32Update, it returns the register without the final inversion.
uint32_t bytewise(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : data) crc32Step(&crc, b);
  return crc;
}

// Runs `body` once on the portable path and once on the fast path.
template <typename F>
void onBothPaths(F body) {
  // A reset table selects the portable path, and prepareCrcTable selects the fast one. The table
  // is reset again at the end, so later code finds it reset.
  resetCrcTable();
  {
    SCOPED_TRACE("portable path");
    body();
  }
  prepareCrcTable();
  {
    SCOPED_TRACE("fast path");
    body();
  }
  resetCrcTable();
}

}  // namespace

TEST(Crc32, CheckValueOnBothPaths) {
  onBothPaths([] {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0xCBF43926 is the standard CRC-32 check value for "123456789". crc32Update returns the raw
    // register, hence the ~.
    EXPECT_EQ(~crc32Update(digits, 9, 0xFFFFFFFF), 0xCBF43926u);
  });
}

TEST(Crc32, AnyCountGivesTheRegisterOfSingleSteps) {
  // The counts include 0, values around 8 and 16, and 65535, so leftovers of every size after
  // whole groups get exercised.
  for (size_t n : {0, 1, 5, 6, 7, 8, 9, 15, 16, 17, 65535}) {
    SCOPED_TRACE(n);
    auto data = testutil::randomBytes(n, static_cast<uint32_t>(n));
    // The expected value is computed with the table reset, on the portable single-step path.
    resetCrcTable();
    uint32_t expected = bytewise(data);
    onBothPaths([&] {
      EXPECT_EQ(crc32Update(data.data(), n, 0xFFFFFFFF), expected);
      // Split at an odd place: the register carries over.
      size_t half = n / 3;
      // The split point is n/3; for example, n = 17 gives 5 bytes then 12. The second call starts
      // from the register the first call left.
      uint32_t r = crc32Update(data.data(), half, 0xFFFFFFFF);
      EXPECT_EQ(crc32Update(data.data() + half, n - half, r), expected);
    });
  }
}

TEST(InputReader, FileOfWholeBuffersEndsWithoutLosingAChunk) {
  testutil::TempDir dir;
  constexpr uint32_t kBuffer = 4096;
  auto data = testutil::randomBytes(3 * kBuffer, 9);
  testutil::writeFileBytes(dir / "f", data);
  std::vector<uint8_t> buffer(kBuffer);
  resetCrcTable();
  uint32_t expected = crc32Update(data.data(), data.size(), 0xFFFFFFFF);

  // Shrink's chunks: whole kilobytes, then the end.
  {
    int h = openFile((dir / "f").c_str(), 0);
    ASSERT_NE(h, kNoHandle);
    // The reader starts at the buffer's beginning with nothing read and nothing handed out.
    fileInput = FileInput{h, buffer.data(), kBuffer, buffer.data(), 0, 0, 0};
    // The readers fold every byte they return into compressResult.crc, so it starts at the initial
    // register value.
    compressResult.crc = 0xFFFFFFFF;
    std::vector<uint8_t> got;
    // A zero return ends the loop. A file of exactly 12 kilobytes must yield twelve 1024-byte
    // chunks, and the end falling on a refill boundary must not drop the last one.
    while (uint32_t n = readShrinkChunk()) {
      EXPECT_EQ(n, 1024u);
      got.insert(got.end(), shrinkStaging(), shrinkStaging() + n);
    }
    EXPECT_EQ(got, data);
    EXPECT_EQ(fileInput.handedOut, data.size());
    EXPECT_EQ(fileInput.bytesRead, data.size());
    EXPECT_EQ(compressResult.crc, expected);
    closeFile(h);
  }
  // Implode's blocks, larger than a refill: the last one is short.
  {
    int h = openFile((dir / "f").c_str(), 0);
    fileInput = FileInput{h, buffer.data(), kBuffer, buffer.data(), 0, 0, 0};
    compressResult.crc = 0xFFFFFFFF;
    std::vector<uint8_t> block(5000);
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> got;
    // 12288 bytes in blocks of 5000 give 5000, 5000 and then 2288.
    while (uint32_t n = readImplodeBlock(block.data(), 5000)) {
      sizes.push_back(n);
      got.insert(got.end(), block.begin(), block.begin() + n);
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{5000, 5000, 2288}));
    EXPECT_EQ(got, data);
    EXPECT_EQ(compressResult.crc, expected);
    closeFile(h);
  }
}
