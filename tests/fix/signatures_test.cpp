// The signature scan against a plain search of the whole file: every
// signature is found once, at its exact offset, whatever the chunk size the
// memory left allows and wherever the chunk boundaries fall.
#include "fix/signatures.h"

#include <gtest/gtest.h>

#include "dos/dos.h"
#include "fix/fixtexts.h"
#include "support/testutil.h"

namespace {

std::vector<uint32_t> takeOffsets(OffsetList& list) {
  std::vector<uint32_t> v;
  for (OffsetNode* n = list.head; n;) {
    v.push_back(n->offset);
    OffsetNode* next = n->next;
    freeFar(n);
    n = next;
  }
  list.head = list.tail = nullptr;
  return v;
}

// Offsets of every occurrence that does not end in the file's last byte.
std::vector<uint32_t> plainSearch(const std::vector<uint8_t>& data, uint8_t third, uint8_t fourth) {
  std::vector<uint32_t> v;
  for (size_t i = 0; i + 4 < data.size(); ++i)
    if (data[i] == 'P' && data[i + 1] == 'K' && data[i + 2] == third && data[i + 3] == fourth)
      v.push_back(static_cast<uint32_t>(i));
  return v;
}

void put(std::vector<uint8_t>& data, size_t at, uint8_t third, uint8_t fourth) {
  if (at + 4 > data.size()) return;
  data[at] = 'P';
  data[at + 1] = 'K';
  data[at + 2] = third;
  data[at + 3] = fourth;
}

class ScanChunks : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ScanChunks, FindsEverySignatureOnce) {
  const uint32_t chunk = GetParam();
  openFixTexts();
  for (size_t size : {0ul, 3ul, 4ul, 5ul, 8ul, 2047ul, 8192ul, 8196ul, 30000ul}) {
    SCOPED_TRACE("size " + std::to_string(size));
    testutil::TempDir dir;
    auto data = testutil::randomBytes(size, static_cast<uint32_t>(size));
    // Signatures on and around every boundary of every chunk size, at the
    // start, near the end, back to back, and after a lone 'P'.
    for (size_t b = 2048; b < size + 2048; b += 2048)
      for (size_t d : {0ul, 1ul, 2ul, 3ul, 4ul})
        put(data, b - d, (b / 2048) % 2 ? 3 : 1, (b / 2048) % 2 ? 4 : 2);
    put(data, 0, 3, 4);
    put(data, 4, 1, 2);
    if (size >= 5) put(data, size - 5, 3, 4);
    if (size >= 4) put(data, size - 4, 1, 2);
    if (size > 100) {
      data[50] = 'P';
      put(data, 51, 3, 4);
    }
    testutil::writeFileBytes(dir / "IN", data);

    archiveFile.handle = openFile((dir / "IN").c_str(), kOpenRead);
    ASSERT_NE(archiveFile.handle, kNoHandle);
    archivePosition = 0;
    // Room for a buffer of `chunk` bytes but not for the next size up, and
    // for up to 100 nodes (fewer than 2,048 bytes).
    static_assert(100 * sizeof(OffsetNode) < kScanChunkStep);
    ASSERT_LE(plainSearch(data, 3, 4).size() + plainSearch(data, 1, 2).size(), 100u);
    setMemoryLimit(chunk + 4 + 100 * sizeof(OffsetNode));
    scanSignatures();
    setMemoryLimit(0);
    closeFile(archiveFile.handle);
    archiveFile.handle = kNoHandle;

    EXPECT_EQ(takeOffsets(localOffsets), plainSearch(data, 3, 4));
    EXPECT_EQ(takeOffsets(centralOffsets), plainSearch(data, 1, 2));
    EXPECT_EQ(memoryInUse(), 0u) << "the scan buffer is given back";
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, ScanChunks, ::testing::Values(8192u, 6144u, 4096u, 2048u));

}  // namespace
