// Attribute bytes and their changes, the emulated archive bit, and DOS
// dates with their clamping.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <ctime>

#include "dostest.h"

using testutil::writeFileText;

namespace {

using AttributesTest = DosTest;

// Probes by setting and removing a throwaway user attribute; returns whether the file system under
// the path keeps user extended attributes at all.
bool userXattrs(const std::string& path) {
  if (setxattr(path.c_str(), "user.tarvo.probe", "1", 1, 0) != 0) return false;
  removexattr(path.c_str(), "user.tarvo.probe");
  return true;
}

uint16_t attributesOf(const std::string& dosPath) {
  // All bits set, so a failed call also shows up as a mismatch in the caller's comparison.
  uint16_t a = 0xFFFF;
  EXPECT_EQ(getAttributes(dosPath.c_str(), &a), 0) << dosPath;
  return a;
}

// Setting read-only drops every write bit, so 0664 becomes 0444; the layer reports read-only back
// from the mode alone.
TEST_F(AttributesTest, ReadOnlyIsTheOwnersWritePermission) {
  writeFileText(host("Doc"), "d");
  chmod(host("Doc").c_str(), 0664);
  ASSERT_EQ(setAttributes(dos("DOC").c_str(), kAttrReadOnly | kAttrArchive), 0);
  struct stat st;
  stat(host("Doc").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(attributesOf(dos("DOC")) & kAttrReadOnly, kAttrReadOnly);

  // Clearing gives the owner (only) write permission back; hidden and
  // system are not host properties and change nothing.
  ASSERT_EQ(setAttributes(dos("DOC").c_str(), kAttrHidden | kAttrSystem | kAttrArchive), 0);
  stat(host("Doc").c_str(), &st);
  // 0644 rather than the file's original 0664: group write is not restored.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(attributesOf(dos("DOC")), kAttrArchive);
  // Changing attributes neither renames nor adds host entries.
  EXPECT_EQ(hostNames(), std::vector<std::string>{"Doc"});

  EXPECT_NE(setAttributes(dos("MISSING").c_str(), 0), 0);
  uint16_t a;
  EXPECT_NE(getAttributes(dos("MISSING").c_str(), &a), 0);
}

TEST_F(AttributesTest, DotNamesAreHiddenAndDirectoriesMarked) {
  writeFileText(host(".profile"), "p");
  mkdir(host("Dir").c_str(), 0755);
  // A leading dot on the host name shows as hidden; the regular file also carries the archive bit.
  EXPECT_EQ(attributesOf(dos(".PROFILE")), kAttrHidden | kAttrArchive);
  EXPECT_EQ(attributesOf(dos("DIR")), kAttrDirectory);
  EXPECT_EQ(attributesOf(dos("DIR/..")), kAttrDirectory);  // not hidden for its dot
  EXPECT_EQ(setAttributes(dos("DIR").c_str(), kAttrReadOnly), 0);
  struct stat st;
  stat(host("Dir").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // nothing of a directory is changed
}

// The cleared archive bit is stored as the extended attribute checked at the end, so the test
// needs a file system that keeps user attributes.
TEST_F(AttributesTest, ArchiveBitIsSetByWritingAndClearedOnRequest) {
  writeFileText(host("Data.txt"), "first");
  if (!userXattrs(host("Data.txt"))) GTEST_SKIP() << "no user extended attributes here";
  const std::string name = dos("DATA.TXT");
  EXPECT_EQ(attributesOf(name), kAttrArchive);

  ASSERT_EQ(setAttributes(name.c_str(), 0), 0);
  EXPECT_EQ(attributesOf(name), 0);
  // The layer could store the mark, so it records no lack of support.
  EXPECT_FALSE(archiveBitUnsupported());
  // A directory search reports the same cleared byte as getAttributes.
  std::vector<Found> found = findAll(name, 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].attributes, 0);

  // Any write sets the bit again.
  int h = openFile(name.c_str(), kOpenReadWrite);
  // Seeking to the end makes the write append, so the file's contents stay readable while the bit
  // is set again.
  seekFile(h, 0, kSeekEnd);
  EXPECT_EQ(writeFile(h, "+more", 5), 5);
  closeFile(h);
  EXPECT_EQ(attributesOf(name), kAttrArchive);

  // Cleared on a read-only file, which stays read-only.
  ASSERT_EQ(setAttributes(name.c_str(), kAttrReadOnly), 0);
  EXPECT_EQ(attributesOf(name), kAttrReadOnly);
  // Repeating the same request leaves the result unchanged.
  ASSERT_EQ(setAttributes(name.c_str(), kAttrReadOnly), 0);
  EXPECT_EQ(attributesOf(name), kAttrReadOnly);

  // Setting it removes the mark.
  ASSERT_EQ(setAttributes(name.c_str(), kAttrArchive), 0);
  EXPECT_EQ(attributesOf(name), kAttrArchive);
  char value[64];
  // A negative return means the attribute is gone from the host file.
  EXPECT_LT(getxattr(host("Data.txt").c_str(), "user.tarvo.archived", value, sizeof value), 0);
}

TEST_F(AttributesTest, ArchiveBitStaysSetWithoutExtendedAttributes) {
  // tmpfs of older kernels keeps no user attributes; skip where it does.
  std::string base = "/dev/shm";
  struct stat st;
  if (stat(base.c_str(), &st) != 0) GTEST_SKIP() << "no /dev/shm";
  // The process id keeps the scratch name apart from concurrent runs.
  std::string path = base + "/tarvo-xattr-" + std::to_string(getpid());
  writeFileText(path, "x");
  if (userXattrs(path)) {
    unlink(path.c_str());
    GTEST_SKIP() << "every file system here keeps user extended attributes";
  }
  std::string text = path;
  upperCase(text.data());
  // Clearing still reports success, but the layer notes it cannot keep the mark and keeps
  // reporting the archive bit.
  EXPECT_EQ(setAttributes(text.c_str(), 0), 0);
  EXPECT_TRUE(archiveBitUnsupported());
  EXPECT_EQ(attributesOf(text), kAttrArchive);
  unlink(path.c_str());
}

// Returns date and time as one pair so a single comparison checks both words.
std::pair<uint16_t, uint16_t> packed(int64_t seconds) {
  uint16_t date = 0, time = 0;
  dosDateTime(seconds, &date, &time);
  return {date, time};
}

TEST_F(AttributesTest, DatesAreClampedToWhatDosCanHold) {
  // UTC makes the packed words independent of the machine's zone.
  setenv("TZ", "UTC", 1);
  tzset();
  // DOS packs the year since 1980 in bits 9 to 15, the month in 5 to 8 and the day in 0 to 4, so
  // this is 1980-01-01 and the next line is 2107-12-31.
  constexpr uint16_t kFirstDate = (1 << 5) | 1;
  constexpr uint16_t kLastDate = (127 << 9) | (12 << 5) | 31;
  // Seconds are stored halved, so 29 means 23:59:58.
  constexpr uint16_t kLastTime = (23 << 11) | (59 << 5) | 29;
  const int64_t start1980 = 315532800;  // 1980-01-01 00:00:00
  const int64_t end2107 = 4354819199;   // 2107-12-31 23:59:59
  struct Case {
    int64_t seconds;
    uint16_t date, time;
  };
  // Anything before 1980 clamps to its first instant and anything after 2107 to its last; inside,
  // start1980 + 3 gives a seconds field of 3 / 2 = 1.
  const Case cases[] = {
      {0, kFirstDate, 0},
      {-5000000000, kFirstDate, 0},
      {start1980 - 1, kFirstDate, 0},
      {start1980, kFirstDate, 0},
      {start1980 + 3, kFirstDate, 1},  // odd second rounded down
      {end2107, kLastDate, kLastTime},
      {end2107 + 1, kLastDate, kLastTime},
      {int64_t{1} << 40, kLastDate, kLastTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packed(c.seconds), std::make_pair(c.date, c.time)) << c.seconds;
  }

  // The same through a found file's modification time.
  writeFileText(host("old"), "o");
  writeFileText(host("future"), "f");
  // UTIME_OMIT leaves the access time; only the modification time is set, one day after the epoch
  // for "old".
  struct timespec old[2] = {{0, UTIME_OMIT}, {86400, 0}};
  struct timespec future[2] = {{0, UTIME_OMIT}, {7258118400, 0}};  // 2200-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, host("old").c_str(), old, 0), 0);
  if (utimensat(AT_FDCWD, host("future").c_str(), future, 0) != 0)
    GTEST_SKIP() << "file system cannot hold the year 2200";
  struct stat st;
  stat(host("future").c_str(), &st);
  FindData data;
  setFindBuffer(&data);
  ASSERT_EQ(findFirst(dos("OLD").c_str(), 0), 0);
  EXPECT_EQ(data.date, kFirstDate);
  EXPECT_EQ(data.time, 0);
  // Checked only when the file system stored the requested time exactly.
  if (st.st_mtim.tv_sec == 7258118400) {
    ASSERT_EQ(findFirst(dos("FUTURE").c_str(), 0), 0);
    EXPECT_EQ(data.date, kLastDate);
    EXPECT_EQ(data.time, kLastTime);
  }
  // Unsets TZ instead of restoring any earlier value.
  unsetenv("TZ");
  tzset();
}

}  // namespace
