// Opening archives and loading their catalogues, driven in-process.
#include "archive/catalogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "dos/dos.h"
#include "front/settings.h"
#include "listing/sort.h"
#include "support/catalogue_fixtures.h"
#include "support/testutil.h"

namespace {

using fixtures::buildZip;
using fixtures::runInProcess;
using fixtures::storedEntry;
using fixtures::ZipEntry;
using fixtures::ZipLayout;

// Runs openCatalogue in-process with only the command bits set, so each test sees the exit code
// and printed text of opening alone. viewRequested follows the view bit. The tests below expect an
// exit code of -1 when opening succeeds and the run goes on.
fixtures::RunOutcome openOnly(const std::string& path, uint16_t commands = CMD_VIEW) {
  return runInProcess(
      path,
      [&] {
        settings.commands = commands;
        settings.viewRequested = (commands & CMD_VIEW) != 0;
      },
      [] { openCatalogue(); });
}

// Names in a record are not NUL-terminated, so the string is built from the pointer and the stored
// name length.
std::string nameOf(const EntryRecord* e) {
  return std::string(reinterpret_cast<const char*>(e->name()), e->nameLength());
}

std::vector<uint8_t> bytesOf(const std::string& s) {
  return {s.begin(), s.end()};
}

// One damaged archive image: a label for failure messages, the bytes written as the archive, and
// the exit code the open must end with.
struct BadCase {
  const char* what;
  std::vector<uint8_t> bytes;
  int exitCode;
};

// Every damaged image must end the run with its own code, and the message must name both the path
// and "not a ZIP archive". Images shorter than the 22-byte end record give 2, images with no end
// record give 3, and a directory that disagrees with its end record gives 51.
TEST(Catalogue, DamagedArchivesEndWithTheirExitCodes) {
  std::vector<ZipEntry> two = {storedEntry("A.TXT", "alpha"), storedEntry("B.TXT", "beta")};
  std::vector<uint8_t> good = buildZip(two);
  std::vector<uint8_t> truncatedDirectory = good;
  // Cut inside the second central header but keep an end record.
  ZipLayout overCount;
  // The end record claims three entries, but only two central headers follow.
  overCount.totalEntriesOverride = 3;
  ZipLayout pastEnd;
  pastEnd.directoryOffsetOverride = 0x7FFFFFF0;
  ZipLayout farPastEnd;
  // This offset has its top bit set. It checks offsets that would turn negative as signed 32-bit
  // values, as well as ones that are merely past the end.
  farPastEnd.directoryOffsetOverride = 0xF0000000u;
  std::vector<uint8_t> endOnly = buildZip({});
  // Drops the 22-byte end record and 30 more bytes. That is 30 of the second central header's 51
  // bytes (46 fixed plus the 5-byte name "B.TXT"), leaving 21 of them.
  std::vector<uint8_t> cut(good.begin(), good.end() - 22 - 30);
  cut.insert(cut.end(), endOnly.begin(), endOnly.end());
  // The copied end record says 0 entries; give it the true count and offset.
  size_t end = cut.size() - 22;
  // In the ZIP end record, offsets 8 and 10 hold the entry counts (this disk and total), and
  // offset 16 holds the directory's start. The low bytes become 2.
  cut[end + 8] = cut[end + 10] = 2;
  // The directory starts before the end record and its two headers: two 46-byte fixed parts plus
  // two 5-byte names, hence 2 × 46 + 10.
  uint32_t directory = static_cast<uint32_t>(good.size() - 22 - (2 * 46 + 10));
  std::memcpy(&cut[end + 16], &directory, 4);

  const BadCase cases[] = {
      {"empty file", {}, 2},
      {"21 bytes", std::vector<uint8_t>(21, 'x'), 2},
      {"random bytes", testutil::randomBytes(5000, 7), 3},
      {"3000 zero bytes", std::vector<uint8_t>(3000, 0), 3},
      {"entry count larger than the directory", buildZip(two, overCount), 51},
      {"directory offset past the end", buildZip(two, pastEnd), 51},
      {"directory offset beyond 2 GiB", buildZip(two, farPastEnd), 51},
      {"truncated central directory", cut, 51},
  };
  testutil::TempDir dir;
  // One path is reused: each case overwrites the file before opening it.
  for (const BadCase& c : cases) {
    std::string path = dir / "bad.zip";
    testutil::writeFileBytes(path, c.bytes);
    auto outcome = openOnly(path);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find(path), std::string::npos) << c.what;
    EXPECT_NE(outcome.output.find("not a ZIP archive"), std::string::npos) << c.what;
  }
}

// 100 bytes is enough for an end record to be searched for, but none is there. The result is code
// 3 with its own message, not just "not a ZIP archive".
TEST(Catalogue, NoEndRecordMessage) {
  testutil::TempDir dir;
  std::string path = dir / "noend.zip";
  testutil::writeFileBytes(path, std::vector<uint8_t>(100, 'z'));
  auto outcome = openOnly(path);
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_NE(outcome.output.find("no end-of-directory record"), std::string::npos);
}

// A missing archive ends view, delete and freshen runs with 13 and does not create the file. Only
// the add run below creates it.
TEST(Catalogue, MissingArchive) {
  testutil::TempDir dir;
  std::string path = dir / "missing.zip";
  for (uint16_t command : {CMD_VIEW, CMD_DELETE, CMD_FRESHEN}) {
    auto outcome = openOnly(path, command);
    EXPECT_EQ(outcome.exitCode, 13) << command;
    EXPECT_NE(outcome.output.find("Archive not found: " + path), std::string::npos);
    EXPECT_FALSE(testutil::fileExists(path));
  }
  // Adding creates it.
  auto outcome = runInProcess(
      path,
      [] {
        settings.commands = CMD_ADD;
        settings.keepArchiveDate = true;
      },
      [] { openCatalogue(); });
  // Creating returns normally. The fresh catalogue is empty: table[0] is the sentinel, and the
  // in-memory end record carries its signature with zero entries and no comment.
  EXPECT_EQ(outcome.exitCode, -1) << outcome.output;
  EXPECT_TRUE(testutil::fileExists(path));
  EXPECT_NE(outcome.output.find("Creating: " + path + "\n"), std::string::npos) << outcome.output;
  EXPECT_TRUE(catalogue.createdThisRun);
  // keepArchiveDate is cleared once the archive is created by this run.
  EXPECT_FALSE(settings.keepArchiveDate);
  EXPECT_EQ(catalogue.count, 0u);
  EXPECT_EQ(catalogue.table[0], sentinelEntry);
  EXPECT_EQ(get32(catalogue.endRecord), kSigEnd);
  EXPECT_EQ(endRecordTotalEntries(), 0);
  EXPECT_EQ(endRecordCommentLength(), 0);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The new file's device and inode are kept as drive and dirIndex. The scan compares a found
  // file's identity with these to avoid selecting the archive itself.
  EXPECT_EQ(catalogue.drive, static_cast<uint64_t>(st.st_dev));
  EXPECT_EQ(catalogue.dirIndex, static_cast<uint64_t>(st.st_ino));
  // Frees the catalogue so the next test starts from an empty state.
  resetCatalogue();
}

// A parent directory that does not exist makes creation fail with exit code 1.
TEST(Catalogue, CannotCreate) {
  testutil::TempDir dir;
  std::string path = dir / "no/such/dir/new.zip";
  auto outcome = openOnly(path, CMD_ADD);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.output.find("Cannot create " + path), std::string::npos);
}

TEST(Catalogue, AccessDeniedForWriting) {
  testutil::TempDir dir;
  std::string path;
  // File mode bits do not stop root. Root therefore needs a file the kernel refuses to open for
  // writing with EACCES, and the test is skipped when there is none.
  if (::geteuid() != 0) {
    path = dir / "locked.zip";
    testutil::writeFileBytes(path, buildZip({storedEntry("A", "a")}));
    ::chmod(path.c_str(), 0444);
  } else {
    // Root writes everywhere except where the kernel itself refuses.
    path = "/sys/kernel/notes";
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd >= 0 || errno != EACCES) {
      if (fd >= 0) ::close(fd);
      GTEST_SKIP() << "no file refuses write access here";
    }
  }
  auto outcome = openOnly(path, CMD_ADD);
  // Update runs open read-write, so a read-only archive ends with 15 and an "access denied"
  // message.
  EXPECT_EQ(outcome.exitCode, 15);
  EXPECT_NE(outcome.output.find("Cannot open " + path + ": access denied"), std::string::npos)
      << outcome.output;
}

// A bare 22-byte end record: the only output is the Searching line, the end record sits at offset
// 0, and the table holds just the sentinel.
TEST(Catalogue, EmptyArchiveHoldsOnlyTheSentinel) {
  testutil::TempDir dir;
  std::string path = dir / "empty.zip";
  auto bytes = buildZip({});
  ASSERT_EQ(bytes.size(), 22u);
  testutil::writeFileBytes(path, bytes);
  auto outcome = openOnly(path);
  EXPECT_EQ(outcome.exitCode, -1) << outcome.output;
  EXPECT_EQ(outcome.output, "\nSearching: " + path + "\n");
  EXPECT_EQ(catalogue.count, 0u);
  EXPECT_EQ(catalogue.table[0], sentinelEntry);
  EXPECT_EQ(catalogue.archiveSize, 22u);
  EXPECT_EQ(catalogue.endRecordOffset, 0u);
  EXPECT_FALSE(catalogue.createdThisRun);
  resetCatalogue();
}

// The sentinel marks the slot after the last entry for the sort and lookups. Apart from a
// compressed size of 1 and a name length of 3, every header byte is 0xFF. This puts it last or
// tied in each order. For example, savingsFactor gives 256 − (1 × 256) / 0xFFFFFFFF = 256, the top
// of its range.
TEST(Catalogue, SentinelLayout) {
  const EntryRecord* s = sentinelEntry;
  EXPECT_EQ(s->nameLength(), 3);
  EXPECT_EQ(s->compressedSize(), 1u);
  EXPECT_EQ(s->name()[0], 0xFF);
  EXPECT_EQ(s->name()[1], '.');
  EXPECT_EQ(s->name()[2], 0xFF);
  // Skips the two fields that are not 0xFF and checks every other header byte.
  for (size_t i = 0; i < kCentralHeaderSize; ++i) {
    if (i >= kChCompressedSize && i < kChCompressedSize + 4) continue;
    if (i >= kChNameLength && i < kChNameLength + 2) continue;
    EXPECT_EQ(s->image[i], 0xFF) << i;
  }
}

TEST(Catalogue, LongCommentAndEndSignatureInsideIt) {
  testutil::TempDir dir;
  std::string path = dir / "comment.zip";
  // The first and last comment bytes differ from the rest, so a copy shifted by one byte fails the
  // memcmp below.
  std::string comment(2000, 'c');
  comment[0] = 'F';
  comment[1999] = 'L';
  ZipLayout layout;
  layout.archiveComment = bytesOf(comment);
  auto bytes = buildZip({storedEntry("A.TXT", "alpha")}, layout);
  testutil::writeFileBytes(path, bytes);
  auto outcome = openOnly(path);
  ASSERT_EQ(outcome.exitCode, -1) << outcome.output;
  // The end record begins its 22 fixed bytes plus the 2000-byte comment before the end of the
  // file. The comment is kept right after those 22 bytes in catalogue.endRecord.
  EXPECT_EQ(catalogue.endRecordOffset, bytes.size() - 22 - 2000);
  EXPECT_EQ(endRecordCommentLength(), 2000);
  EXPECT_EQ(0, std::memcmp(catalogue.endRecord + 22, comment.data(), 2000));
  EXPECT_NE(outcome.output.find("Archive comment:\n" + comment + "\n"), std::string::npos);
  ASSERT_EQ(catalogue.count, 1u);
  EXPECT_EQ(nameOf(catalogue.table[0]), "A.TXT");

  // An end signature inside the comment, within the last window: that later
  // occurrence is taken as the end record.
  std::string tricky(100, 't');
  const char sig[] = {'P', 'K', 5, 6};
  tricky.replace(40, 4, sig, 4);
  layout.archiveComment = bytesOf(tricky);
  bytes = buildZip({storedEntry("A.TXT", "alpha")}, layout);
  testutil::writeFileBytes(path, bytes);
  outcome = openOnly(path);
  // The comment fills the last 100 bytes, so the planted signature is at size − 100 + 40. The real
  // end record, earlier in the file, is not the one chosen.
  EXPECT_EQ(catalogue.endRecordOffset, bytes.size() - 100 + 40);
  resetCatalogue();
}

TEST(Catalogue, WindowsOverlapSoARecordOnTheBoundaryIsFound) {
  // The end record starts `shift` bytes before the end of the file (a comment
  // of shift - 22 bytes follows it). Shifts around 1024 put its signature
  // across the start of the first window; 2026 and beyond need a third one.
  testutil::TempDir dir;
  std::string path = dir / "edge.zip";
  // For each shift, the end record must be found exactly shift bytes before the end, and its
  // single entry must load. A shift of 22 means no comment at all.
  for (int shift : {22, 1000, 1022, 1025, 1026, 1027, 1040, 2026, 2030, 3100}) {
    ZipLayout layout;
    layout.archiveComment = std::vector<uint8_t>(static_cast<size_t>(shift - 22), 'k');
    auto bytes = buildZip({storedEntry("Z", "z")}, layout);
    testutil::writeFileBytes(path, bytes);
    auto outcome = openOnly(path);
    ASSERT_EQ(outcome.exitCode, -1) << shift << outcome.output;
    EXPECT_EQ(catalogue.endRecordOffset, bytes.size() - static_cast<size_t>(shift)) << shift;
    EXPECT_EQ(catalogue.count, 1u);
  }
  resetCatalogue();
}

TEST(Catalogue, CommentEscapesAreDroppedUnlessAsked) {
  testutil::TempDir dir;
  std::string path = dir / "esc.zip";
  ZipLayout layout;
  layout.archiveComment = bytesOf("a\x1b[1mb\x1b");
  testutil::writeFileBytes(path, buildZip({storedEntry("A", "a")}, layout));
  auto plain = openOnly(path);
  // Without showEscapes, the ESC bytes are removed from the printed comment and the other bytes
  // are kept: "a\x1b[1mb\x1b" prints as "a[1mb".
  EXPECT_NE(plain.output.find("Archive comment:\na[1mb\n"), std::string::npos) << plain.output;
  auto shown = runInProcess(
      path,
      [] {
        settings.commands = CMD_VIEW;
        settings.viewRequested = true;
        settings.showEscapes = true;
      },
      [] { openCatalogue(); });
  EXPECT_NE(shown.output.find("Archive comment:\na\x1b[1mb\x1b\n"), std::string::npos);
  resetCatalogue();
}

TEST(Catalogue, PrefixAndJunkBeforeTheDirectoryAreSkipped) {
  testutil::TempDir dir;
  std::string path = dir / "junk.zip";
  ZipLayout layout;
  // The script prefix moves every real offset away from what the headers record, as in a
  // self-running archive.
  layout.prefix = bytesOf("#!/bin/sh\nexit 0\n");
  // 0x50 0x50 0x4B 0x01 0x02 hides the signature that starts at its second
  // byte: were it found, the real header's bytes would be read as fields.
  layout.beforeDirectory = {'J', 'U', 'N', 'K', 0x50, 0x50, 0x4B, 0x01, 0x02};
  std::vector<ZipEntry> entries = {storedEntry("ONE.TXT", "1"), storedEntry("TWO.TXT", "22")};
  // The directory offset points at the junk.
  auto bytes = buildZip(entries, layout);
  testutil::writeFileBytes(path, bytes);
  auto outcome = openOnly(path);
  ASSERT_EQ(outcome.exitCode, -1) << outcome.output;
  ASSERT_EQ(catalogue.count, 2u);
  // Slots are filled in a scattered order, so the names are compared as a set.
  std::set<std::string> names = {nameOf(catalogue.table[0]), nameOf(catalogue.table[1])};
  EXPECT_EQ(names, (std::set<std::string>{"ONE.TXT", "TWO.TXT"}));
  resetCatalogue();
}

// The scan is driven directly on a raw file, without opening a catalogue.
TEST(Catalogue, ScanForSignatureLeavesTheArchiveJustPastIt) {
  testutil::TempDir dir;
  std::string path = dir / "scan.bin";
  std::vector<uint8_t> bytes = {1,    2, 0x50, 0x4B, 0x33, 0x50, 0x50, 0x4B, 0x03,
                                0x04, 9, 9,    0x50, 0x4B, 0x03, 0x04, 7,    7};
  bytes.resize(5000, 0);
  testutil::writeFileBytes(path, bytes);
  int fd = ::open(path.c_str(), O_RDONLY);
  archiveFile.handle = fd;
  archivePosition = 0;
  seekArchive(0, kSeekStart);
  // The partial 50 4B 33, and the copy that starts at index 6 right after another 0x50, are passed
  // over, as the junk test relies on. The scan stops after the copy at 12..15, so both the tracked
  // position and the real file offset are 16, where the 7s start.
  scanForSignature(kSigLocal);
  EXPECT_EQ(archivePosition, 16u);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 16);
  uint8_t next[2];
  EXPECT_EQ(readArchive(next, 2), 2);
  EXPECT_EQ(next[0], 7);
  // At the end of the file: 51.
  auto outcome = runInProcess(
      path, [] {},
      [&] {
        archiveFile.handle = fd;
        seekArchive(16, kSeekStart);
        scanForSignature(kSigLocal);
      });
  EXPECT_EQ(outcome.exitCode, 51);
  // The descriptor is closed just below. Resetting the handle keeps later code from using it.
  archiveFile.handle = kNoHandle;
  ::close(fd);
}

// Sets flag bits that the loader treats as status bits, plus an extra field, a comment and
// external attributes, all of which must survive loading.
TEST(Catalogue, StatusBitsClearedAndFieldsKept) {
  testutil::TempDir dir;
  std::string path = dir / "flags.zip";
  ZipEntry e = storedEntry("F.TXT", "flags");
  e.flags = 0xE008;
  e.extra = {0x55, 0x54, 0x01, 0x00, 0x07};
  e.comment = bytesOf("file comment");
  e.externalAttributes = 0x81A40000;
  testutil::writeFileBytes(path, buildZip({e}));
  auto outcome = openOnly(path);
  ASSERT_EQ(outcome.exitCode, -1) << outcome.output;
  const EntryRecord* r = catalogue.table[0];
  // Loading clears the top three flag bits (0xE008 becomes 0x0008). Every other field is kept as
  // stored, including the signature in the image.
  EXPECT_EQ(r->flags(), 0x0008);
  EXPECT_EQ(get32(r->image), kSigCentral);
  EXPECT_EQ(r->extraLength(), 5);
  EXPECT_EQ(r->extra()[4], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->comment()), r->commentLength()),
            "file comment");
  EXPECT_EQ(r->externalAttributes(), 0x81A40000u);
  EXPECT_EQ(r->crc(), e.crc);
  resetCatalogue();
}

// Entries are named F0, F1 and so on, in file order, so a loaded name gives back the entry's
// position k.
std::vector<ZipEntry> numberedEntries(size_t n) {
  std::vector<ZipEntry> entries;
  entries.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    ZipEntry e;
    e.name = "F" + std::to_string(i);
    entries.push_back(std::move(e));
  }
  return entries;
}

// Entry k in file order lands in slot ((k + 1) × 32749) mod count. For a count of 4, 32749 mod 4 =
// 1, so entries 0 to 3 go to slots 1, 2, 3 and 0.
TEST(Catalogue, SlotsAreFilledInTheScatteredOrder) {
  testutil::TempDir dir;
  std::string path = dir / "slots.zip";
  struct Case {
    size_t count;
    std::vector<size_t> slotOfEntry;  // entry k (in file order) lands in this slot
  };
  const Case cases[] = {
      {1, {0}},
      {4, {1, 2, 3, 0}},
      {3, {32749 % 3, (2 * 32749) % 3, 0}},
      {7,
       {32749 % 7, (2 * 32749) % 7, (3 * 32749) % 7, (4 * 32749) % 7, (5 * 32749) % 7,
        (6 * 32749) % 7, 0}},
  };
  for (const Case& c : cases) {
    testutil::writeFileBytes(path, buildZip(numberedEntries(c.count)));
    auto outcome = openOnly(path);
    ASSERT_EQ(outcome.exitCode, -1) << outcome.output;
    for (size_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(nameOf(catalogue.table[c.slotOfEntry[k]]), "F" + std::to_string(k))
          << "count " << c.count << " entry " << k;
    }
    // The slot after the last entry must hold the sentinel for the sort and lookups.
    EXPECT_EQ(catalogue.table[c.count], sentinelEntry);
  }
  resetCatalogue();
}

class LargeCatalogue : public ::testing::TestWithParam<size_t> {};

// At large counts, the scattered slots must still form a permutation: no slot is left null, and no
// entry lands twice.
TEST_P(LargeCatalogue, EverySlotReceivesAnEntry) {
  size_t n = GetParam();
  testutil::TempDir dir;
  std::string path = dir / "large.zip";
  testutil::writeFileBytes(path, buildZip(numberedEntries(n)));
  auto outcome = openOnly(path);
  ASSERT_EQ(outcome.exitCode, -1) << outcome.output;
  ASSERT_EQ(catalogue.count, n);
  std::vector<bool> seen(n, false);
  for (size_t s = 0; s < n; ++s) {
    ASSERT_NE(catalogue.table[s], nullptr) << s;
    size_t k = std::stoul(nameOf(catalogue.table[s]).substr(1));
    ASSERT_LT(k, n);
    EXPECT_FALSE(seen[k]) << "entry " << k << " loaded twice";
    seen[k] = true;
  }
  EXPECT_EQ(catalogue.table[n], sentinelEntry);
  // Name order, then lookups by name.
  sortEntries(catalogue.table, n, byName);
  for (size_t k : {size_t{0}, n / 2, n - 1}) {
    std::string name = "f" + std::to_string(k);
    const EntryRecord* found = findEntry(name.c_str());
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(nameOf(found), "F" + std::to_string(k));
  }
  // A name that is absent, or empty, finds nothing.
  EXPECT_EQ(findEntry("G0"), nullptr);
  EXPECT_EQ(findEntry(""), nullptr);
  resetCatalogue();
}

// 32749 and 65498 are the multiples of the slot step that a 16-bit count can
// hold; 32788 is the first count at which a 16-bit slot sum would wrap.
INSTANTIATE_TEST_SUITE_P(Counts, LargeCatalogue,
                         ::testing::Values(size_t{32749}, size_t{32788}, size_t{65498},
                                           size_t{65535}));

TEST(Catalogue, LongestNamesExtrasAndComments) {
  testutil::TempDir dir;
  std::string path = dir / "max.zip";
  ZipEntry e;
  // Each 16-bit length (name, extra, entry comment and archive comment) is at its maximum of
  // 65535. The record must hold all three variable parts in full.
  e.name = std::string(65535, 'N');
  e.extra = std::vector<uint8_t>(65535, 0xEE);
  e.comment = std::vector<uint8_t>(65535, 'c');
  ZipLayout layout;
  layout.archiveComment = std::vector<uint8_t>(65535, 'a');
  testutil::writeFileBytes(path, buildZip({e, storedEntry("SMALL", "s")}, layout));
  auto outcome = openOnly(path);
  ASSERT_EQ(outcome.exitCode, -1) << outcome.output.substr(0, 200);
  ASSERT_EQ(catalogue.count, 2u);
  const EntryRecord* big = catalogue.table[1];  // 32749 mod 2 = 1: the first entry
  EXPECT_EQ(big->nameLength(), 65535);
  EXPECT_EQ(big->comment()[65534], 'c');
  EXPECT_EQ(big->extra()[0], 0xEE);
  EXPECT_EQ(nameOf(catalogue.table[0]), "SMALL");
  resetCatalogue();
}

TEST(Catalogue, OpenModesAndMessages) {
  testutil::TempDir dir;
  std::string path = dir / "modes.zip";
  testutil::writeFileBytes(path, buildZip({storedEntry("A", "a")}));
  struct Case {
    uint16_t commands;
    bool freshen;
    const char* word;
  };
  // The message word depends on the command: view searches, freshen freshens, and add and delete
  // both update.
  const Case cases[] = {
      {CMD_VIEW, false, "Searching: "},
      {CMD_FRESHEN, true, "Freshening: "},
      {CMD_ADD, false, "Updating: "},
      {CMD_DELETE, false, "Updating: "},
  };
  for (const Case& c : cases) {
    auto outcome = runInProcess(
        path,
        [&] {
          settings.commands = c.commands;
          settings.viewRequested = c.commands == CMD_VIEW;
          settings.freshenOnly = c.freshen;
        },
        [] { openCatalogue(); });
    EXPECT_EQ(outcome.output, std::string("\n") + c.word + path + "\n");
    // Listing opens read-only, every other run read-write.
    int flags = ::fcntl(archiveFile.handle, F_GETFL) & O_ACCMODE;
    EXPECT_EQ(flags, c.commands == CMD_VIEW ? O_RDONLY : O_RDWR) << c.word;
  }
  resetCatalogue();
}

}  // namespace

namespace {

// The archive is built by the system zip command, with entry comments given on standard input, so
// the directory has a form this loader did not write.
TEST(Catalogue, MutatedArchivesEndCleanlyOrList) {
  // Random damage to the directory and end record of a real archive: every
  // run must end with a listing or one of the catalogue's exit codes.
  testutil::TempDir dir;
  testutil::writeFileBytes(dir / "a.txt", testutil::textBytes(3000, 3));
  testutil::writeFileText(dir / "b.txt", "bbb");
  auto made = testutil::runCommand("zip -q -c m.zip a.txt b.txt", dir.path(), "c1\nc2\n");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  auto original = testutil::readFileBytes(dir / "m.zip");
  std::string path = dir / "mutated.zip";
  uint32_t x = 99;
  // A fixed linear congruential sequence, so every round is the same on each run. The low 8 bits
  // are dropped.
  auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  // Damage is limited to the last 200 bytes, where the directory and end record lie, or to the
  // whole file if it is shorter.
  size_t tail = std::min<size_t>(original.size(), 200);
  for (int round = 0; round < 300; ++round) {
    auto bytes = original;
    int changes = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < changes; ++k) {
      size_t at = bytes.size() - 1 - next() % tail;
      bytes[at] = static_cast<uint8_t>(next());
    }
    // Every tenth round also cuts up to 199 bytes off the end.
    if (round % 10 == 0) bytes.resize(bytes.size() - next() % tail);
    testutil::writeFileBytes(path, bytes);
    auto outcome = fixtures::listInProcess(path, [] { settings.listTechnical = true; });
    // 0 means a listing was made and 12 means nothing was listed. 2, 3 and 51 are the open's own
    // damage codes. Any other code, or a crash, fails the round.
    EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 2 || outcome.exitCode == 3 ||
                outcome.exitCode == 12 || outcome.exitCode == 51)
        << "round " << round << ": " << outcome.exitCode;
  }
  resetCatalogue();
}

}  // namespace
