// The replace rules, new-file records and directory records of the disk scan.
#include "archive/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/catalogue.h"
#include "dos/dos.h"
#include "front/settings.h"
#include "front/texts.h"
#include "listing/sort.h"
#include "support/judges.h"
#include "support/testutil.h"

namespace {

// Builds a name-sorted catalogue in memory and resets the global settings, scan state and
// catalogue around each test, because considerFoundFile reads and writes them.
class Scan : public ::testing::Test {
 protected:
  std::vector<EntryRecord*> table;

  void SetUp() override {
    connectTexts();
    resetSettings();
    resetScan();
    catalogue = Catalogue();
  }
  void TearDown() override {
    resetScan();
    for (EntryRecord* e : table)
      if (e != sentinelEntry) freeEntryRecord(e);
    table.clear();
    catalogue = Catalogue();
    resetSettings();
  }

  // A catalogue of entries with these names, all dated `date` and `time`.
  void archiveHolds(std::initializer_list<const char*> names, uint16_t date, uint16_t time) {
    for (const char* n : names) {
      EntryRecord* e = newEntryRecord(std::strlen(n));
      e->setField16(kChNameLength, static_cast<uint16_t>(std::strlen(n)));
      std::memcpy(e->name(), n, std::strlen(n));
      e->setField16(kChDate, date);
      e->setField16(kChTime, time);
      e->setField32(kChUncompressedSize, 111);
      e->setField32(kChExternalAttributes, 0x20);
      table.push_back(e);
    }
    // Entries are name-sorted before the sentinel is appended. count leaves the sentinel out.
    sortEntries(table.data(), table.size(), byName);
    table.push_back(sentinelEntry);
    catalogue.table = table.data();
    catalogue.count = static_cast<uint32_t>(table.size() - 1);
  }

  EntryRecord* entry(const char* name) { return findEntry(name); }
};

// drive 1 and dirIndex 99 form the file identity that TheArchiveItselfIsNeverSelected compares
// with catalogue.drive and catalogue.dirIndex.
FindData found(uint16_t date, uint16_t time, uint32_t size = 42, uint8_t attributes = 0x20) {
  FindData f;
  f.date = date;
  f.time = time;
  f.size = size;
  f.attributes = attributes;
  f.drive = 1;
  f.dirIndex = 99;
  return f;
}

std::string freshTree(const std::string& name) {
  return judges::stableDirectory("scan-" + name);
}

// Packed as in the records test: year field 40, month 6, day 15. kTime is 12:30 and 10 two-second
// units. kTime + 1 is therefore two seconds later.
constexpr uint16_t kDate = (40 << 9) | (6 << 5) | 15;
constexpr uint16_t kTime = (12 << 11) | (30 << 5) | 10;

}  // namespace

TEST_F(Scan, ReplaceRulesOfAddUpdateFreshenAndMove) {
  struct Case {
    const char* name;
    bool update, freshen, move;
    uint16_t date, time;
    int result;
    bool marked, matched;
  } cases[] = {
      {"add replaces an older file's entry too", false, false, false, kDate - 1, kTime, 1, true,
       false},
      {"update: equal date and time", true, false, false, kDate, kTime, 0, false, false},
      {"update: two seconds newer", true, false, false, kDate, kTime + 1, 1, true, false},
      {"update: later time, earlier date", true, false, false, kDate - 1, kTime + 100, 0, false,
       false},
      {"update: next day, earlier time", true, false, false, kDate + 1, 0, 1, true, false},
      {"freshen: newer", false, true, false, kDate, kTime + 1, 1, true, false},
      {"move+update: not newer is matched", true, false, true, kDate, kTime, 1, false, true},
      {"move+update: newer is both", true, false, true, kDate, kTime + 1, 1, true, true},
  };
  // Update compares date and time as one value, date first. kDate − 1 with a later time is older
  // and gives 0; kDate + 1 at time 0 is newer and gives 1. With move, a file that is not newer
  // still returns 1 and is only matched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over from fresh globals and a new catalogue.
    TearDown();
    SetUp();
    settings.updateNewer = c.update;
    settings.freshenOnly = c.freshen;
    settings.moveFiles = c.move;
    archiveHolds({"A.TXT", "B.TXT"}, kDate, kTime);
    scanCounters.currentDirId = 7;
    EXPECT_EQ(considerFoundFile("A.TXT", found(c.date, c.time, 500, 0x01)), c.result);
    EntryRecord* e = entry("A.TXT");
    EXPECT_EQ(e->hasStatus(kMarked), c.marked);
    EXPECT_EQ(e->hasStatus(kDiskMatched), c.matched);
    EXPECT_EQ(scanCounters.replaced, c.marked ? 1 : 0);
    EXPECT_EQ(scanCounters.newFiles, 0);
    if (c.marked) {
      EXPECT_EQ(e->date(), c.date);
      EXPECT_EQ(e->time(), c.time);
      EXPECT_EQ(e->uncompressedSize(), 500u);
      // A marked entry takes the found file's date, time, size and attributes. The archive bit
      // 0x20 is added to 0x01, giving 0x21.
      EXPECT_EQ(e->externalAttributes(), 0x21u);
      // The fields that describe the old data come back when the file
      // cannot be taken after all.
      restoreScannedFields(e);
      EXPECT_EQ(e->date(), kDate);
      EXPECT_EQ(e->uncompressedSize(), 111u);
      EXPECT_EQ(e->externalAttributes(), 0x20u);
    } else {
      EXPECT_EQ(e->uncompressedSize(), 111u);
    }
    if (c.marked || c.matched) {
      // Marked or matched entries record the directory being scanned.
      EXPECT_EQ(e->dirId, 7);
    }
  }
}

TEST_F(Scan, NewFilesGoToTheirBucketInOrderAndDuplicatesAreIgnored) {
  archiveHolds({}, 0, 0);
  // keptAttributes masks the found attributes: 0x03 loses 0x02 and gains 0x20, giving 0x21.
  settings.keptAttributes = static_cast<uint16_t>(~0x02);  // -jh
  EXPECT_EQ(considerFoundFile("B.TXT", found(kDate, kTime, 10, 0x03)), 1);
  EXPECT_EQ(considerFoundFile("A.TXT", found(kDate, kTime)), 1);
  // Names compare with letters folded, so "b.txt" duplicates "B.TXT" and is ignored.
  EXPECT_EQ(considerFoundFile("b.txt", found(kDate, kTime)), 0);  // same name, other case
  EXPECT_EQ(scanCounters.newFiles, 2);
  uint8_t sum = 0;
  // The bucket is the 8-bit byte sum of the name masked to 5 bits. For "B.TXT", 66 + 46 + 84 + 88
  // + 84 = 368, which is 112 in 8 bits, and 112 & 0x1F gives bucket 16.
  for (char c : std::string("B.TXT")) sum = static_cast<uint8_t>(sum + c);
  EntryRecord* b = newFileBuckets[sum & 0x1F];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->name()), b->nameLength()), "B.TXT");
  EXPECT_EQ(b->sequence, 0);
  EXPECT_EQ(b->externalAttributes(), 0x21u);  // hidden dropped, archive added
  EXPECT_EQ(b->uncompressedSize(), 10u);
  EXPECT_EQ(b->flags(), 0);
  // Freshen never makes new records.
  settings.freshenOnly = true;
  EXPECT_EQ(considerFoundFile("C.TXT", found(kDate, kTime)), 0);
  EXPECT_EQ(scanCounters.newFiles, 2);
}

TEST_F(Scan, TheArchiveItselfIsNeverSelected) {
  archiveHolds({"T.ZIP"}, kDate, kTime);
  catalogue.drive = 1;
  catalogue.dirIndex = 99;
  // Identity, not the name, decides. Both names share the archive's drive and dirIndex, so neither
  // is taken, even the newer one. A same-named file elsewhere is taken as new.
  EXPECT_EQ(considerFoundFile("T.ZIP", found(kDate, kTime + 5)), 0);
  EXPECT_EQ(considerFoundFile("OTHER.ZIP", found(kDate, kTime)), 0);
  FindData elsewhere = found(kDate, kTime);
  elsewhere.dirIndex = 100;
  EXPECT_EQ(considerFoundFile("SUB/T.ZIP", elsewhere), 1);
}

TEST_F(Scan, DiskPathsAndRefusedPathsOnARealTree) {
  std::string dir = freshTree("paths");
  std::filesystem::create_directories(dir + "/a/b");
  testutil::writeFileText(dir + "/top.txt", "t");
  testutil::writeFileText(dir + "/a/b/deep.txt", "d");
  // A directory whose path cannot fit an 80-byte field.
  std::string longDir = dir + "/a/" + std::string(90, 'x');
  std::filesystem::create_directories(longDir);
  testutil::writeFileText(longDir + "/lost.txt", "l");
  // A file of 4 GiB: no entry can describe it.
  int fd = open((dir + "/a/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 0x100000000LL), 0);
  close(fd);

  std::string top = dir + "/";
  archiveHolds({}, 0, 0);
  settings.recurse = true;
  settings.storePaths = true;
  settings.pathCutPoint = static_cast<uint16_t>(top.size());
  scanDirectory(top.c_str(), "*.*", false);

  // The too-long directory and the huge file are skipped, and exit code 18 is set. The scan goes
  // on, and the two other files become new records.
  EXPECT_EQ(settings.exitCode, 18);
  EXPECT_EQ(scanCounters.newFiles, 2);
  std::vector<std::string> paths;
  for (EntryRecord* head : newFileBuckets)
    for (EntryRecord* r = head; r; r = r->next) {
      char path[kPathSize];
      paths.push_back(diskPathOf(r, path));
    }
  std::sort(paths.begin(), paths.end());
  // Stored names are uppercased, and diskPathOf rebuilds each disk path from the scan root plus
  // the stored name.
  EXPECT_EQ(paths, (std::vector<std::string>{top + "A/B/DEEP.TXT", top + "TOP.TXT"}));
}

TEST_F(Scan, DirectoryPrefixIsKeptApartFromTheStoredName) {
  std::string dir = freshTree("prefix");
  std::filesystem::create_directories(dir + "/src/sub");
  testutil::writeFileText(dir + "/src/sub/x.c", "x");
  std::string top = dir + "/";
  std::string src = top + "SRC/";
  archiveHolds({}, 0, 0);
  settings.recurse = true;
  settings.storePaths = true;
  // The cut point falls after "SRC/", so the stored name starts at "SUB/". diskPathOf still
  // restores the full prefix.
  settings.pathCutPoint = static_cast<uint16_t>(src.size());  // the prefix is not stored
  scanDirectory(src.c_str(), "*.*", false);
  ASSERT_EQ(scanCounters.newFiles, 1);
  EntryRecord* r = nullptr;
  // Only one record exists, so whichever bucket is non-empty holds it.
  for (EntryRecord* head : newFileBuckets)
    if (head) r = head;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->name()), r->nameLength()), "SUB/X.C");
  char path[kPathSize];
  EXPECT_EQ(std::string(diskPathOf(r, path)), src + "SUB/X.C");
}
