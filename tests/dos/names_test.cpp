// Name resolution: case-insensitive look-up, lower-case creation, spellings
// kept within a run, and the directory cache kept current by the layer's own
// creates, deletes and renames.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dostest.h"

using testutil::fileExists;
using testutil::writeFileText;

namespace {

using NamesTest = DosTest;

// Each DOS path is upper-case, but the host files are mixed-case. A drive letter, "." and ".." are
// all resolved on the way.
TEST_F(NamesTest, ExistingNamesAreFoundWhateverTheirCase) {
  mkdir(host("Sub").c_str(), 0755);
  writeFileText(host("Sub/ReadMe.Txt"), "hello");
  EXPECT_EQ(readThroughLayer(dos("SUB/README.TXT")), "hello");
  EXPECT_EQ(readThroughLayer("X:" + dos("SUB/README.TXT")), "hello");
  EXPECT_EQ(readThroughLayer(dos("SUB/../SUB/./README.TXT")), "hello");
  EXPECT_EQ(readThroughLayer(dos("SUB/MISSING.TXT")), "<none>");
  EXPECT_NE(lastError, kErrAccessDenied);
}

// An exact spelling wins: ABC opens "ABC". Otherwise the first name in byte order wins: 'X' (0x58)
// sorts before 'x' (0x78), so XYZ opens "Xyz".
TEST_F(NamesTest, ExactSpellingFirstThenFirstInByteOrder) {
  writeFileText(host("abc"), "lower");
  writeFileText(host("ABC"), "upper");
  writeFileText(host("xYz"), "second");
  writeFileText(host("Xyz"), "first");
  EXPECT_EQ(readThroughLayer(dos("ABC")), "upper");
  EXPECT_EQ(readThroughLayer(dos("XYZ")), "first");
}

// The existing directory keeps its host spelling "Work". Only the new file's name is written in
// lower case.
TEST_F(NamesTest, NewNamesAreCreatedInLowerCase) {
  mkdir(host("Work").c_str(), 0755);
  int h = kNoHandle;
  ASSERT_EQ(createFile(dos("WORK/BACKUP.ZIP").c_str(), 0, &h), 0);
  EXPECT_NE(h, kNoHandle);
  EXPECT_EQ(writeFile(h, "data", 4), 4);
  closeFile(h);
  EXPECT_EQ(hostNames("Work"), std::vector<std::string>{"backup.zip"});
  EXPECT_EQ(readThroughLayer(dos("WORK/BACKUP.ZIP")), "data");
}

// Creating over a file whose name differs only in case truncates that file to zero bytes and keeps
// its spelling, rather than adding a second file.
TEST_F(NamesTest, CreateTruncatesTheExistingFileOfAnyCase) {
  writeFileText(host("Notes.TXT"), "old contents");
  int h = kNoHandle;
  ASSERT_EQ(createFile(dos("NOTES.TXT").c_str(), 0, &h), 0);
  closeFile(h);
  EXPECT_EQ(hostNames(), std::vector<std::string>{"Notes.TXT"});
  EXPECT_EQ(testutil::readFileBytes(host("Notes.TXT")).size(), 0u);
}

TEST_F(NamesTest, ReplacedArchiveKeepsItsSpelling) {
  writeFileText(host("Backup.zip"), "old archive");
  ASSERT_EQ(readThroughLayer(dos("BACKUP.ZIP")), "old archive");

  char temp[kPathSize] = {};
  std::string dirText = dos("");
  // createUniqueFile appends an 8-character name to the directory text, so the name and its NUL
  // need 9 more bytes.
  ASSERT_LT(dirText.size() + 9, kPathSize);
  std::strcpy(temp, dirText.c_str());
  // The generated name is written into temp after the directory, so temp can then be passed to
  // renameFile.
  int h = createUniqueFile(temp, 0);
  ASSERT_NE(h, kNoHandle);
  writeFile(h, "new archive", 11);
  closeFile(h);

  ASSERT_EQ(deleteFile(dos("BACKUP.ZIP").c_str()), 0);
  // After the delete, renaming to BACKUP.ZIP brings back the earlier spelling Backup.zip, because
  // spellings are kept for the rest of the run.
  ASSERT_EQ(renameFile(temp, dos("BACKUP.ZIP").c_str()), 0);
  EXPECT_EQ(hostNames(), std::vector<std::string>{"Backup.zip"});
  EXPECT_EQ(readThroughLayer(dos("BACKUP.ZIP")), "new archive");

  // Deleted and created again: the same spelling once more.
  ASSERT_EQ(deleteFile(dos("BACKUP.ZIP").c_str()), 0);
  ASSERT_EQ(createFile(dos("BACKUP.ZIP").c_str(), 0, &h), 0);
  closeFile(h);
  EXPECT_EQ(hostNames(), std::vector<std::string>{"Backup.zip"});
}

// The first listing fills the directory cache. The create, rename and delete below must each
// update it, or the later listings would show stale names.
TEST_F(NamesTest, CacheFollowsTheLayersOwnChanges) {
  writeFileText(host("a.txt"), "a");
  ASSERT_EQ(findAll(dos("*.*"), 0).size(), 1u);  // the listing is now cached

  int h = kNoHandle;
  ASSERT_EQ(createFile(dos("B.TXT").c_str(), 0, &h), 0);
  closeFile(h);
  ASSERT_EQ(renameFile(dos("A.TXT").c_str(), dos("C.TXT").c_str()), 0);
  std::vector<Found> found = findAll(dos("*.*"), 0);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "B.TXT");
  EXPECT_EQ(found[1].name, "C.TXT");

  ASSERT_EQ(deleteFile(dos("B.TXT").c_str()), 0);
  found = findAll(dos("*.*"), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "C.TXT");
  // The rename created the host name in lower case: c.txt, not the original a.txt renamed.
  EXPECT_EQ(hostNames(), std::vector<std::string>{"c.txt"});
}

TEST_F(NamesTest, RenamedDirectoryIsFoundUnderItsNewName) {
  mkdir(host("Old").c_str(), 0755);
  writeFileText(host("Old/f.txt"), "f");
  ASSERT_EQ(readThroughLayer(dos("OLD/F.TXT")), "f");
  // Renaming a directory must update cached paths below it: NEW/F.TXT resolves and OLD/F.TXT no
  // longer does.
  ASSERT_EQ(renameFile(dos("OLD").c_str(), dos("NEW").c_str()), 0);
  EXPECT_EQ(readThroughLayer(dos("NEW/F.TXT")), "f");
  EXPECT_EQ(readThroughLayer(dos("OLD/F.TXT")), "<none>");
  EXPECT_EQ(findAll(dos("NEW/*.*"), 0).size(), 1u);
}

TEST_F(NamesTest, RenameNeverReplacesAnExistingFile) {
  writeFileText(host("one"), "1");
  writeFileText(host("Two"), "2");
  // TWO resolves to the host file "Two", so the rename is refused with -1 and both files keep
  // their contents.
  EXPECT_EQ(renameFile(dos("ONE").c_str(), dos("TWO").c_str()), -1);
  EXPECT_EQ(readThroughLayer(dos("ONE")), "1");
  EXPECT_EQ(readThroughLayer(dos("TWO")), "2");
  // Renaming a name that does not exist also fails with -1.
  EXPECT_EQ(renameFile(dos("NONE").c_str(), dos("THREE").c_str()), -1);
}

TEST_F(NamesTest, UniqueFilesGetFreshNamesThatResolveToThem) {
  char first[kPathSize] = {};
  std::string dirText = dos("");
  std::strcpy(first, dirText.c_str());
  char second[kPathSize];
  std::memcpy(second, first, kPathSize);
  // Both buffers start with the same directory text. Each call appends its own generated name, so
  // the two results must differ.
  int a = createUniqueFile(first, 0);
  int b = createUniqueFile(second, 0);
  ASSERT_NE(a, kNoHandle);
  ASSERT_NE(b, kNoHandle);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(std::strlen(first), dirText.size() + 8);
  writeFile(a, "first", 5);
  closeFile(a);
  closeFile(b);
  EXPECT_EQ(readThroughLayer(first), "first");
  EXPECT_EQ(hostNames().size(), 2u);
  // Every generated name is created in lower case on the host.
  for (const std::string& n : hostNames()) {
    std::string lower = n;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(n, lower);
  }
}

TEST_F(NamesTest, UniqueFileRefusesAPathThatWouldNotFit) {
  char buffer[kPathSize];
  // The buffer is 'A's ending in '/', a directory text with no room for an 8-character name.
  std::memset(buffer, 'A', kPathSize - 8);
  buffer[kPathSize - 9] = '/';
  buffer[kPathSize - 8] = 0;  // 72 characters: the name would need 8 more and a NUL
  EXPECT_EQ(createUniqueFile(buffer, 0), kNoHandle);
  // A refused call leaves the buffer's text unchanged.
  EXPECT_EQ(std::strlen(buffer), kPathSize - 8);
}

TEST_F(NamesTest, CreateNeverFollowsAPlantedLink) {
  writeFileText(host("victim"), "precious");
  // out.zip is a symbolic link to victim. Creating OUT.ZIP must fail with access denied, leave the
  // handle unset and keep victim's 8 bytes ("precious").
  ASSERT_EQ(symlink(host("victim").c_str(), host("out.zip").c_str()), 0);
  int h = kNoHandle;
  EXPECT_EQ(createFile(dos("OUT.ZIP").c_str(), 0, &h), kErrAccessDenied);
  EXPECT_EQ(h, kNoHandle);
  EXPECT_EQ(lastError, kErrAccessDenied);
  EXPECT_EQ(testutil::readFileBytes(host("victim")).size(), 8u);
}

TEST_F(NamesTest, OpenRefusesWhatADriveCouldNotHold) {
  mkdir(host("dir").c_str(), 0755);
  // A directory can be neither opened nor created as a file. A FIFO is refused for read-write.
  EXPECT_EQ(openFile(dos("DIR").c_str(), kOpenRead), kNoHandle);
  EXPECT_EQ(lastError, kErrAccessDenied);
  int h = kNoHandle;
  EXPECT_EQ(createFile(dos("DIR").c_str(), 0, &h), kErrAccessDenied);

  ASSERT_EQ(mkfifo(host("pipe").c_str(), 0644), 0);
  EXPECT_EQ(openFile(dos("PIPE").c_str(), kOpenReadWrite), kNoHandle);
  EXPECT_EQ(lastError, kErrAccessDenied);
  // Reading a FIFO is allowed and does not wait for a writer.
  h = openFile(dos("PIPE").c_str(), kOpenRead | kDenyWrite);
  ASSERT_NE(h, kNoHandle);
  // With no writer, reading the FIFO gives -1 at once.
  EXPECT_EQ(readByte(h), -1);
  closeFile(h);
  // Written as an output device, once something reads it.
  int reader = open(host("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  h = openFile(dos("PIPE").c_str(), kOpenWrite);
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(writeFile(h, "out", 3), 3);
  char buffer[4] = {};
  EXPECT_EQ(read(reader, buffer, 3), 3);
  EXPECT_STREQ(buffer, "out");
  closeFile(h);
  close(reader);
}

TEST_F(NamesTest, ReadOnlyFilesCannotBeOpenedForWriting) {
  // The superuser ignores mode 0444, so the refusal could not be observed.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  writeFileText(host("locked"), "x");
  chmod(host("locked").c_str(), 0444);
  EXPECT_EQ(openFile(dos("LOCKED").c_str(), kOpenReadWrite), kNoHandle);
  EXPECT_EQ(lastError, kErrAccessDenied);
}

}  // namespace
