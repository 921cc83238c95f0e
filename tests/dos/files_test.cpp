// Handles: reads, writes, seeks, the archive's position cache, closing and
// deleting, free space.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "dostest.h"

using testutil::writeFileBytes;
using testutil::writeFileText;

namespace {

using FilesTest = DosTest;

// Byte values come back as 0 to 255, leaving -1 free to mean end of file.
TEST_F(FilesTest, ReadByteTellsByte255FromTheEnd) {
  writeFileBytes(host("bytes"), {0xFF, 0x00});
  int h = openFile(dos("BYTES").c_str(), kOpenRead);
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(readByte(h), 255);
  EXPECT_EQ(readByte(h), 0);
  EXPECT_EQ(readByte(h), -1);
  closeFile(h);
}

TEST_F(FilesTest, ShortReadMeansEndOfFile) {
  writeFileText(host("five"), "12345");
  int h = openFile(dos("FIVE").c_str(), kOpenRead);
  char buffer[16];
  EXPECT_EQ(readFile(h, buffer, sizeof buffer), 5);
  EXPECT_EQ(readFile(h, buffer, sizeof buffer), 0);
  // An invalid handle reads nothing rather than failing differently.
  EXPECT_EQ(readFile(-1, buffer, sizeof buffer), 0);
  closeFile(h);
}

TEST_F(FilesTest, WriteOfNothingLeavesTheFileAlone) {
  writeFileText(host("keep"), "abc");
  int h = openFile(dos("KEEP").c_str(), kOpenReadWrite);
  ASSERT_NE(h, kNoHandle);
  seekFile(h, 1, kSeekStart);
  // A zero-length write returns 0 and does not move the position.
  EXPECT_EQ(writeFile(h, "zzz", 0), 0);
  EXPECT_EQ(seekFile(h, 0, kSeekCurrent), 1u);
  closeFile(h);
  EXPECT_EQ(readThroughLayer(dos("KEEP")), "abc");
  EXPECT_EQ(writeFile(-1, "x", 1), 0);
}

TEST_F(FilesTest, SeekFromStartTakesTheOffsetAsUnsigned) {
  int h = kNoHandle;
  ASSERT_EQ(createFile(dos("SPARSE").c_str(), 0, &h), 0);
  // The negative int32 is taken as the unsigned offset 0x90000000 past the end of the empty file.
  EXPECT_EQ(seekFile(h, static_cast<int32_t>(0x90000000u), kSeekStart), 0x90000000u);
  EXPECT_EQ(seekFile(h, -0x10000000, kSeekCurrent), 0x80000000u);
  // Seeking far out wrote nothing, so the end is still 0.
  EXPECT_EQ(seekFile(h, 0, kSeekEnd), 0u);
  // A seek before the start fails and leaves the position where it was.
  EXPECT_EQ(seekFile(h, -5, kSeekCurrent), 0u);
  closeFile(h);
}

// Data from the current position on is dropped: at 4, "0123" is kept.
TEST_F(FilesTest, TruncateCutsAtTheCurrentPosition) {
  writeFileText(host("cut"), "0123456789");
  int h = openFile(dos("CUT").c_str(), kOpenReadWrite);
  seekFile(h, 4, kSeekStart);
  EXPECT_EQ(truncateFile(h), 0);
  closeFile(h);
  EXPECT_EQ(readThroughLayer(dos("CUT")), "0123");
}

TEST_F(FilesTest, ArchivePositionSavesSeeksToWhereTheFileStands) {
  writeFileText(host("Archive.Zip"), "0123456789abcdef");
  archiveFile.handle = openFile(dos("ARCHIVE.ZIP").c_str(), kOpenRead);
  ASSERT_NE(archiveFile.handle, kNoHandle);
  // These globals outlive each test, so they are reset first.
  archivePosition = 0;
  archiveHostSeeks = 0;

  EXPECT_EQ(seekArchive(0, kSeekStart), 0u);  // a fresh file stands at 0
  EXPECT_EQ(archiveHostSeeks, 0u);
  // Seeking to 10 needs one host seek; repeating it is answered from the cached position.
  EXPECT_EQ(seekArchive(10, kSeekStart), 10u);
  EXPECT_EQ(seekArchive(10, kSeekStart), 10u);
  EXPECT_EQ(archiveHostSeeks, 1u);

  char buffer[4];
  EXPECT_EQ(readArchive(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  // Reads advance the cache: 10 + 4 = 14, so a seek to 14 costs nothing.
  EXPECT_EQ(archivePosition, 14u);
  EXPECT_EQ(seekArchive(14, kSeekStart), 14u);
  EXPECT_EQ(archiveHostSeeks, 1u);
  EXPECT_EQ(readArchive(buffer, 4), 2);  // only two bytes are left
  EXPECT_EQ(archivePosition, 16u);

  EXPECT_EQ(seekArchive(0, kSeekEnd), 16u);
  EXPECT_EQ(archivePosition, 16u);
  EXPECT_EQ(seekArchive(-6, kSeekCurrent), 10u);
  EXPECT_EQ(seekArchive(0, kSeekCurrent), 10u);  // relative seeks always reach the host
  // One absolute seek, then the end seek and both relative seeks: 4 in all.
  EXPECT_EQ(archiveHostSeeks, 4u);
  EXPECT_EQ(readArchive(buffer, 1), 1);
  EXPECT_EQ(buffer[0], 'a');
  closeFile(archiveFile.handle);
}

TEST_F(FilesTest, CloseAndDeleteRemovesTheFileItOpened) {
  writeFileText(host("Work.Tmp"), "temporary");
  FileRecord record;
  std::strcpy(record.path, "WORK.TMP");  // what callers print; not a host path
  record.handle = openFile(dos("WORK.TMP").c_str(), kOpenReadWrite);
  ASSERT_NE(record.handle, kNoHandle);
  // The host file is removed and the handle reset, though record.path holds only the bare name.
  closeAndDelete(&record);
  EXPECT_EQ(record.handle, kNoHandle);
  EXPECT_TRUE(hostNames().empty());
  // The cache knows: the name can be created afresh in its old spelling.
  int h = kNoHandle;
  ASSERT_EQ(createFile(dos("WORK.TMP").c_str(), 0, &h), 0);
  closeFile(h);
  EXPECT_EQ(hostNames(), std::vector<std::string>{"Work.Tmp"});
}

TEST_F(FilesTest, CloseAndDeleteOfAClosedRecordLeavesTheFile) {
  writeFileText(host("stay"), "x");
  FileRecord record;
  std::string text = dos("STAY");
  std::strcpy(record.path, text.c_str());
  record.handle = kNoHandle;
  // With kNoHandle or handle 0, nothing is closed and nothing is deleted.
  closeAndDelete(&record);
  record.handle = 0;
  closeAndDelete(&record);
  EXPECT_EQ(hostNames(), std::vector<std::string>{"stay"});
  closeFile(0);
  EXPECT_NE(fcntl(0, F_GETFD), -1);  // handle 0 is never closed
}

TEST_F(FilesTest, FileTimesRoundTripThroughPackedWords) {
  setenv("TZ", "UTC", 1);
  tzset();
  int h = kNoHandle;
  ASSERT_EQ(createFile(dos("STAMP").c_str(), 0, &h), 0);
  // 2001-09-09 01:46:40 is 1,000,000,000 seconds after the epoch.
  const uint16_t date = static_cast<uint16_t>((21 << 9) | (9 << 5) | 9);
  const uint16_t time = static_cast<uint16_t>((1 << 11) | (46 << 5) | 20);
  ASSERT_EQ(setFileTime(h, date, time), 0);
  uint16_t d = 0, t = 0;
  ASSERT_EQ(getFileTime(h, &d, &t), 0);
  EXPECT_EQ(d, date);
  EXPECT_EQ(t, time);
  struct stat st;
  fstat(h, &st);
  // The packed words also map to exactly that host time under UTC.
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  closeFile(h);
  unsetenv("TZ");
  tzset();
}

TEST_F(FilesTest, DiskSpaceProductNeverWraps) {
  DiskSpace space{};
  // The path need not exist for the query to succeed.
  ASSERT_EQ(getDiskSpace(dos("NOT/YET/THERE.ZIP").c_str(), &space), 0);
  EXPECT_EQ(space.bytesPerSector, 512);
  EXPECT_GE(space.totalClusters, space.freeClusters);
  uint64_t product = uint64_t{space.freeClusters} * space.sectorsPerCluster * space.bytesPerSector;
  // The reported free space is capped at 0xFFFF0000 bytes, so the 32-bit product below never
  // wraps.
  EXPECT_LE(product, 0xFFFF0000u);
  EXPECT_EQ(freeBytes(space), product);
  // The 32-bit product, taken as DOS programs take it, is the same number.
  EXPECT_EQ(static_cast<uint32_t>(space.freeClusters * space.sectorsPerCluster *
                                  uint32_t{space.bytesPerSector}),
            product);

  struct statvfs fs;
  ASSERT_EQ(statvfs(dir_.path().c_str(), &fs), 0);
  uint64_t real = uint64_t{fs.f_bavail} * fs.f_frsize;
  EXPECT_LE(product, real);
  if (real < 0xFFFF0000u) {
    // Below the cap, the figure falls short of the real space by less than 65536 bytes.
    EXPECT_GT(product + 65536, real);
  }

  DiskSpace most{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // With every field at 0xFFFF the true product exceeds 32 bits; freeBytes saturates instead.
  EXPECT_EQ(freeBytes(most), 0xFFFFFFFFu);
}

}  // namespace
