// The update buffers, the compressed-output buffer with its work file, and
// the 4 GiB bound of the output.
#include "archive/writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/catalogue.h"
#include "dos/dos.h"
#include "front/settings.h"
#include "front/texts.h"
#include "support/judges.h"
#include "support/testutil.h"

namespace {

// Every test starts with texts connected and with settings and writer state reset. Teardown also
// removes any work file and sets the memory limit back to 0, so a test that fails partway leaves
// no file or limit for the next one.
class Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    connectTexts();
    resetSettings();
    resetWriter();
  }
  void TearDown() override {
    dropWorkFile();
    resetWriter();
    setMemoryLimit(0);
    resetSettings();
  }
};

// The extra room, 2561 paragraphs of 16 bytes, that a case adds on top of its block budget. The
// tests expect shrinkAllowed to be true with this room and false without it.
constexpr size_t kShrinkBytes = 2561 * 16;

}  // namespace

TEST_F(Writer, BufferSizesFollowTheBlockThatCouldBeHad) {
  // Each row gives a paragraph budget for the block and the three buffer sizes it should yield.
  // Going from 384*5+128 (2048 paragraphs) to 384*5+256 (2176) adds 2048 bytes, and only the
  // compressed buffer grows, from 10240 to 12288.
  struct Case {
    size_t paragraphs;  // the most the budget allows for the block
    uint32_t output, compressed, input;
  } cases[] = {
      {11904, 63488, 63488, 63488},
      {384 * 5 + 128, 12288, 10240, 10240},
      {384 * 5 + 256, 12288, 12288, 10240},
      {384, 2048, 2048, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paragraphs);
    resetWriter();
    resetSettings();
    // The limit is the memory already in use, plus the shrink room, plus the block budget in
    // bytes, plus 8 bytes. For example, 384 paragraphs give 6144 bytes for the block.
    setMemoryLimit(memoryInUse() + kShrinkBytes + c.paragraphs * 16 + 8);
    allocateUpdateBuffers();
    EXPECT_TRUE(settings.shrinkAllowed);
    EXPECT_EQ(buffers.outputSize, c.output);
    EXPECT_EQ(buffers.compressedSize, c.compressed);
    EXPECT_EQ(buffers.inputSize, c.input);
    // The three buffers sit back to back in one block: output first, then compressed, then input.
    EXPECT_EQ(buffers.compressed, buffers.output + c.output);
    EXPECT_EQ(buffers.input, buffers.compressed + c.compressed);
    setMemoryLimit(0);
  }
}

TEST_F(Writer, WithoutRoomForShrinkItIsTurnedOff) {
  // This budget has 384 paragraphs plus 8 bytes but no shrink room. The buffers are still made,
  // with a 2048-byte input buffer, but shrink is switched off.
  setMemoryLimit(memoryInUse() + 384 * 16 + 8);
  allocateUpdateBuffers();
  EXPECT_FALSE(settings.shrinkAllowed);
  EXPECT_EQ(buffers.inputSize, 2048u);
}

TEST_F(Writer, NoBlockAtAllEndsWith9) {
  // Only 100 bytes above current use leaves no block to allocate, so the process must end with
  // exit code 9. EXPECT_EXIT runs the body in a child process.
  EXPECT_EXIT(
      {
        setMemoryLimit(memoryInUse() + 100);
        allocateUpdateBuffers();
      },
      ::testing::ExitedWithCode(9), "");
}

TEST_F(Writer, CompressedOutputSpillsIntoTheWorkFileInWholeBuffers) {
  std::string dir = judges::stableDirectory("writer-work");
  std::string prefix = dir + "/";
  // The work-file directory is the test directory with a trailing slash. snprintf truncates the
  // string to fit settings.workFileDir.
  std::snprintf(settings.workFileDir, sizeof settings.workFileDir, "%s", prefix.c_str());
  setMemoryLimit(memoryInUse() + kShrinkBytes + 384 * 16 + 8);
  allocateUpdateBuffers();
  uint32_t k = buffers.compressedSize;
  // 3K+5 bytes are three whole compressed buffers plus a 5-byte remainder. The fixed seed 1 makes
  // the bytes the same on every run.
  auto bytes = testutil::randomBytes(3 * k + 5, 1);

  // Exactly K bytes: the work file is made and the buffer left empty.
  resetCompressedOutput();
  // Writing exactly one buffer's worth fills the buffer. It is flushed into a newly created work
  // file, and compressedUsed drops back to 0.
  writeCompressed(bytes.data(), k);
  ASSERT_NE(workFile.handle, kNoHandle);
  EXPECT_EQ(buffers.compressedUsed, 0u);
  // The work file is the one file in its directory.
  auto onlyFile = [&dir] {
    // Collects every entry in the directory and expects exactly one. It returns an empty path when
    // there is none, so the following read cannot index an empty vector.
    std::vector<std::string> names;
    for (auto& p : std::filesystem::directory_iterator(dir)) names.push_back(p.path());
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : names[0];
  };
  EXPECT_EQ(testutil::readFileBytes(onlyFile()),
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + k));
  // Small pieces continue where the buffer stands.
  for (size_t at = k; at < bytes.size(); at += 7)
    writeCompressed(bytes.data() + at, std::min<size_t>(7, bytes.size() - at));
  // compressedWritten counts every byte handed in, whether it was spilled or is still buffered.
  EXPECT_EQ(buffers.compressedWritten, bytes.size());
  EXPECT_EQ(buffers.compressedUsed, 5u);
  auto spilled = testutil::readFileBytes(onlyFile());
  // Joining the work file's contents with the buffered tail must give back the input in order,
  // with no gap or repeat at the buffer boundaries.
  spilled.insert(spilled.end(), buffers.compressed, buffers.compressed + buffers.compressedUsed);
  EXPECT_EQ(spilled, bytes);
  // Dropping the work file removes it from the directory and resets the handle to kNoHandle.
  dropWorkFile();
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_EQ(workFile.handle, kNoHandle);
}

TEST_F(Writer, AnArchivePassing4GiBEndsWith14) {
  // Flushed output starts 10 bytes below kMaxArchiveBytes. A 10-byte write lands exactly on the
  // bound and is accepted. One more byte passes the bound, and the process exits with code 14.
  EXPECT_EXIT(
      {
        allocateUpdateBuffers();
        buffers.outputFlushed = kMaxArchiveBytes - 10;
        uint8_t bytes[11] = {};
        writeOutput(bytes, 10);  // exactly at the limit: fine
        writeOutput(bytes, 1);
      },
      ::testing::ExitedWithCode(14), "");
}
