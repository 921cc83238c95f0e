// Directory searches: order, attribute masks, what is never found, the
// volume label, and the fields of a found entry.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "dostest.h"

using testutil::writeFileText;

namespace {

using FindTest = DosTest;

// Keeps only each entry's name, in the order findAll returned them, so the expectations check
// order as well as membership.
std::vector<std::string> names(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const Found& f : found) out.push_back(f.name);
  return out;
}

TEST_F(FindTest, ResultsComeInOrderOfUpperCasedNames) {
  for (const char* n : {"c.Txt", "b.txt", "_x.txt", "A.TXT", "d.doc", "noext"})
    writeFileText(host(n), n);
  mkdir(host("Sub").c_str(), 0755);
  writeFileText(host("Sub/Inner.Doc"), "i");
  // Patterns match whatever the host case, so c.Txt and A.TXT both match. Mask 0 leaves out the
  // directory Sub, and d.doc and noext fail the extension.
  EXPECT_EQ(names(findAll(dos("*.TXT"), 0)),
            (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "_X.TXT"}));
  // A lone "*" matches only names without a dot, so of the six files only NOEXT is found.
  EXPECT_EQ(names(findAll(dos("*"), 0)), std::vector<std::string>{"NOEXT"});
  // '?' stands for exactly one character here. _x.txt has two before the dot, and noext is longer
  // than one, so both are left out.
  EXPECT_EQ(names(findAll(dos("?.*"), 0)),
            (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.DOC"}));
  // The pattern's directory is resolved like any other path.
  EXPECT_EQ(names(findAll("Q:" + dos("SUB/*.DOC"), 0)), std::vector<std::string>{"INNER.DOC"});
  // A directory that does not exist and a pattern that matches nothing both give an empty list.
  EXPECT_TRUE(findAll(dos("NOSUCH/*.*"), 0).empty());
  EXPECT_TRUE(findAll(dos("*.ZIP"), 0).empty());
}

// The table shows that 0x02 admits dot-named (hidden) entries and 0x10 admits directories. 0x01
// and 0x04 admit nothing extra here, and the read-only file is found under every mask.
TEST_F(FindTest, MaskAdmitsHiddenEntriesAndDirectories) {
  writeFileText(host("plain"), "p");
  writeFileText(host(".hidden"), "h");
  writeFileText(host("ro"), "r");
  chmod(host("ro").c_str(), 0444);
  mkdir(host("sub").c_str(), 0755);
  mkdir(host(".hdir").c_str(), 0755);

  struct Case {
    uint16_t mask;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0x00, {"PLAIN", "RO"}},
      {0x01, {"PLAIN", "RO"}},
      {0x02, {".HIDDEN", "PLAIN", "RO"}},
      {0x04, {"PLAIN", "RO"}},
      {0x10, {"PLAIN", "RO", "SUB"}},
      {0x13, {".HDIR", ".HIDDEN", "PLAIN", "RO", "SUB"}},
  };
  // Each mask runs its own search; the streamed mask value tells which case failed.
  for (const Case& c : cases)
    EXPECT_EQ(names(findAll(dos("*.*"), c.mask)), c.expected) << "mask " << c.mask;

  // Mask 0x16 (0x10|0x04|0x02) finds all five entries, sorted as .HDIR, .HIDDEN, PLAIN, RO, SUB.
  std::vector<Found> all = findAll(dos("*.*"), 0x16);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].attributes, kAttrHidden | kAttrDirectory);
  EXPECT_EQ(all[1].attributes, kAttrHidden | kAttrArchive);
  // Regular files carry kAttrArchive and directories never do. Mode 0444 adds kAttrReadOnly, and a
  // leading dot adds kAttrHidden.
  EXPECT_EQ(all[2].attributes, kAttrArchive);
  EXPECT_EQ(all[3].attributes, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(all[4].attributes, kAttrDirectory);
}

// The FIFO, the socket, the dangling link and the link to a directory are never listed, even with
// the directory bit in the mask. A link to a regular file is listed under its own name.
TEST_F(FindTest, OnlyRegularFilesAndDirectoriesAreFound) {
  writeFileText(host("target"), "twelve bytes");
  mkdir(host("realdir").c_str(), 0755);
  ASSERT_EQ(mkfifo(host("fifo").c_str(), 0644), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = host("sock");
  // sun_path is a fixed array, so the path must leave room for its NUL before strcpy copies it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  // Binding creates the socket's file in the directory, which the search below has to skip.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(symlink("target", host("filelink").c_str()), 0);
  ASSERT_EQ(symlink("realdir", host("dirlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", host("dangling").c_str()), 0);

  EXPECT_EQ(names(findAll(dos("*"), 0x16)),
            (std::vector<std::string>{"FILELINK", "REALDIR", "TARGET"}));
  FindData data;
  setFindBuffer(&data);
  ASSERT_EQ(findFirst(dos("FILELINK").c_str(), 0), 0);
  // The size reported for the link is its target's: "twelve bytes" is 12 characters.
  EXPECT_EQ(data.size, 12u);
  close(s);
}

// readme and README, and notes and nOTES, each collapse to a single upper-cased entry. Its size is
// that of the file an open would pick.
TEST_F(FindTest, NamesDifferingOnlyInCaseAreFoundAsTheFileTheyOpen) {
  writeFileText(host("readme"), "lower");
  writeFileText(host("README"), "exact");
  writeFileText(host("notes"), "first in byte order");
  writeFileText(host("nOTES"), "second");
  FindData data;
  setFindBuffer(&data);
  std::vector<std::pair<std::string, uint32_t>> found;
  // findFirst and findNext fill the buffer last given to setFindBuffer and return 0 while an entry
  // is found.
  for (int r = findFirst(dos("*").c_str(), 0); r == 0; r = findNext())
    found.emplace_back(data.name, data.size);
  // README has an exact spelling, so its 5 bytes ("exact") are reported. NOTES has none, and nOTES
  // comes before notes in byte order ('O' 0x4F < 'o' 0x6F), so its 6 bytes ("second") are
  // reported.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, uint32_t>>{{"NOTES", 6}, {"README", 5}}));
  EXPECT_EQ(readThroughLayer(dos("NOTES")), "second");
  EXPECT_EQ(readThroughLayer(dos("README")), "exact");
}

TEST_F(FindTest, FoundEntryCarriesIdentitySizeAndDate) {
  writeFileText(host("File.Bin"), "1234567");
  // Leaves the access time alone (UTIME_OMIT) and sets the modification time to 1000000001
  // seconds, which is 2001-09-09 01:46:41 in UTC.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000001, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host("File.Bin").c_str(), times, 0), 0);
  // The packed date and time follow the local zone, so TZ is pinned to UTC and tzset makes the
  // change take effect.
  setenv("TZ", "UTC", 1);
  tzset();
  FindData data;
  setFindBuffer(&data);
  ASSERT_EQ(findFirst(dos("FILE.BIN").c_str(), 0), 0);
  struct stat st;
  stat(host("File.Bin").c_str(), &st);
  // drive and dirIndex are checked against the device and inode that stat reports for the same
  // file.
  EXPECT_EQ(data.drive, static_cast<uint64_t>(st.st_dev));
  EXPECT_EQ(data.dirIndex, static_cast<uint64_t>(st.st_ino));
  EXPECT_STREQ(data.name, "FILE.BIN");
  EXPECT_EQ(data.size, 7u);
  EXPECT_FALSE(data.tooLarge);
  // 2001-09-09 01:46:41: the odd second is rounded down.
  EXPECT_EQ(data.date, (21 << 9) | (9 << 5) | 9);
  // Time packs hours from bit 11, minutes from bit 5 and seconds halved in the low five bits: 41 /
  // 2 = 20. The date above packs (2001-1980)=21 from bit 9, month 9 from bit 5 and day 9.
  EXPECT_EQ(data.time, (1 << 11) | (46 << 5) | 20);
  // After the only match, findNext keeps returning -1 rather than starting again.
  EXPECT_EQ(findNext(), -1);
  EXPECT_EQ(findNext(), -1);

  // A copy keeps the entry, not the search.
  FindData copy = data;
  EXPECT_STREQ(copy.name, "FILE.BIN");
  EXPECT_EQ(copy.state, nullptr);
  // Restores the time zone so later tests do not inherit UTC.
  unsetenv("TZ");
  tzset();
}

// 0xFFFFFFFE is the largest size reported as is. 0xFFFFFFFF is already marked too large, although
// it fits in 32 bits.
TEST_F(FindTest, FilesOf4GiBAreMarkedTooLarge) {
  struct Case {
    const char* name;
    off_t size;
    bool tooLarge;
  };
  const Case cases[] = {{"big", off_t{0xFFFFFFFE}, false},
                        {"bigger", off_t{0xFFFFFFFF}, true},
                        {"huge", off_t{0x100000000}, true}};
  for (const Case& c : cases) {
    int fd = open(host(c.name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate makes sparse files; where the file system refuses a size this large, the whole
    // test is skipped.
    if (ftruncate(fd, c.size) != 0) GTEST_SKIP() << "no sparse files of this size here";
    close(fd);
  }
  for (const Case& c : cases) {
    FindData data;
    setFindBuffer(&data);
    std::string spec = dos(c.name);
    ASSERT_EQ(findFirst(spec.c_str(), 0), 0);
    EXPECT_EQ(data.tooLarge, c.tooLarge) << c.name;
    // The size field is compared only for files that are not marked too large.
    if (!c.tooLarge) {
      EXPECT_EQ(data.size, static_cast<uint32_t>(c.size));
    }
  }
}

// Only directories A and B are at the top, and mask 0x10 admits them.
TEST_F(FindTest, NestedSearchesResumeTheirOwnBuffer) {
  mkdir(host("a").c_str(), 0755);
  mkdir(host("b").c_str(), 0755);
  writeFileText(host("a/1"), "");
  writeFileText(host("b/2"), "");
  writeFileText(host("b/3"), "");
  std::vector<std::string> walk;
  FindData outer;
  setFindBuffer(&outer);
  for (int r = findFirst(dos("*.*").c_str(), 0x10); r == 0; r = findNext()) {
    walk.push_back(outer.name);
    FindData inner;
    setFindBuffer(&inner);
    std::string spec = dos(std::string(outer.name) + "/*.*");
    for (int q = findFirst(spec.c_str(), 0); q == 0; q = findNext())
      walk.push_back(std::string(outer.name) + "/" + inner.name);
    // findNext resumes the search held in the current buffer, so the outer buffer is put back
    // before the outer loop asks for its next entry.
    setFindBuffer(&outer);
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"A", "A/1", "B", "B/2", "B/3"}));
}

// The label exists only while TARVO_VOLUME_LABEL is set and is reported upper-cased. The
// 8-character "Backup 7" becomes BACKUP 7, and the 12-character value gives no label at all.
TEST_F(FindTest, VolumeLabelComesFromTheEnvironment) {
  writeFileText(host("file"), "f");
  unsetenv("TARVO_VOLUME_LABEL");
  EXPECT_TRUE(findAll(dos("*.*"), kAttrVolume).empty());

  setenv("TARVO_VOLUME_LABEL", "Backup 7", 1);
  std::vector<Found> found = findAll("C:*.*", kAttrVolume);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (Found{"BACKUP 7", kAttrVolume}));

  setenv("TARVO_VOLUME_LABEL", "TWELVE_CHARS", 1);  // longer than a label can be
  EXPECT_TRUE(findAll("C:*.*", kAttrVolume).empty());
  unsetenv("TARVO_VOLUME_LABEL");
}

}  // namespace
