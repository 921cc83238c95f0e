// Move, incremental, archive dates, prefixes in front of the first entry, and
// the configuration file, with the real program.
#include <sys/stat.h>
#include <sys/xattr.h>

#include "e2e/update_fixture.h"

using judges::Archive;
using judges::Entry;

namespace {

const Entry* entryNamed(const Archive& a, const std::string& name) {
  for (const Entry& e : a.entries)
    if (e.name == name) return &e;
  return nullptr;
}

time_t mtimeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

bool xattrsWork(const std::string& path) {
  if (setxattr(path.c_str(), "user.tarvo.probe", "1", 1, 0) != 0) return false;
  removexattr(path.c_str(), "user.tarvo.probe");
  return true;
}

}  // namespace

TEST_F(UpdateRun, MoveDeletesTheFilesTakenAndMarksTheHeaders) {
  put("kept.txt", "already archived");
  put("changed.txt", "v1");
  ASSERT_EQ(tarvo("-a t.zip *.txt").exitCode, 0);
  put("changed.txt", "v2");
  stamp("changed.txt", time(nullptr) + 4);
  stamp("kept.txt", kSomeTime);  // older than its entry: matched, not written
  put("fresh.txt", "new");
  auto r = tarvo("-m -u t.zip *.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(testutil::fileExists(at("kept.txt")));
  EXPECT_FALSE(testutil::fileExists(at("changed.txt")));
  EXPECT_FALSE(testutil::fileExists(at("fresh.txt")));
  auto files = judges::extractAll(archive());
  EXPECT_EQ(std::string(files["CHANGED.TXT"].begin(), files["CHANGED.TXT"].end()), "v2");
  EXPECT_EQ(std::string(files["KEPT.TXT"].begin(), files["KEPT.TXT"].end()), "already archived");
  EXPECT_TRUE(judges::testersAccept(archive()));

  // Status bits as the program leaves them: a replaced entry's local header
  // has bits 15 and 14, its central header bit 14; a matched entry copied
  // unchanged has bit 14 in both; a new file has none.
  Archive a = judges::readArchive(archive());
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(entryNamed(a, "CHANGED.TXT")->localFlags & 0xE000, 0xC000);
  EXPECT_EQ(entryNamed(a, "CHANGED.TXT")->flags & 0xE000, 0x4000);
  EXPECT_EQ(entryNamed(a, "KEPT.TXT")->localFlags & 0xE000, 0x4000);
  EXPECT_EQ(entryNamed(a, "KEPT.TXT")->flags & 0xE000, 0x4000);
  EXPECT_EQ(entryNamed(a, "FRESH.TXT")->localFlags & 0xE000, 0);
  EXPECT_EQ(entryNamed(a, "FRESH.TXT")->flags & 0xE000, 0);
}

TEST_F(UpdateRun, MoveWithNothingNewDeletesArchivedFilesWithoutRewriting) {
  put("a.txt", "a");
  put("b.txt", "b");
  ASSERT_EQ(tarvo("-a t.zip *.txt").exitCode, 0);
  auto before = testutil::readFileBytes(archive());
  stamp("a.txt", kSomeTime);
  stamp("b.txt", kSomeTime);
  auto r = tarvo("-mu t.zip *.txt");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(testutil::fileExists(at("a.txt")));
  EXPECT_FALSE(testutil::fileExists(at("b.txt")));
  EXPECT_EQ(testutil::readFileBytes(archive()), before);
}

TEST_F(UpdateRun, IncrementalTakesFilesWithTheArchiveBitAndClearsIt) {
  put("one.txt", "1");
  put("two.txt", "2");
  if (!xattrsWork(at("one.txt"))) GTEST_SKIP() << "no user extended attributes here";
  auto r = tarvo("-i t.zip *.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(judges::readArchive(archive()).totalEntries, 2);
  // Both bits are clear now: nothing to do.
  EXPECT_EQ(tarvo("-i t.zip *.txt").exitCode, 12);
  // A file written again has its bit back and is the only one taken.
  put("two.txt", "22");
  stamp("two.txt", time(nullptr) + 4);
  r = tarvo("-i t.zip *.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto files = judges::extractAll(archive());
  EXPECT_EQ(std::string(files["TWO.TXT"].begin(), files["TWO.TXT"].end()), "22");
  EXPECT_EQ(tarvo("-i t.zip *.txt").exitCode, 12);
  EXPECT_TRUE(judges::testersAccept(archive()));
}

TEST_F(UpdateRun, ArchiveDateKeptOrNewestEntry) {
  put("a.txt", "a");
  stamp("a.txt", kSomeTime);
  ASSERT_EQ(tarvo("-a t.zip a.txt").exitCode, 0);
  // -o: the date of the newest entry, here a.txt's.
  put("b.txt", "b");
  stamp("b.txt", kSomeTime + 3600);
  ASSERT_EQ(tarvo("-o t.zip b.txt").exitCode, 0);
  EXPECT_EQ(mtimeOf(archive()), kSomeTime + 3600);
  // -k: the archive keeps the date it had.
  struct utimbuf t = {kSomeTime - 7200, kSomeTime - 7200};
  ASSERT_EQ(utime(archive().c_str(), &t), 0);
  put("c.txt", "c");
  ASSERT_EQ(tarvo("-k t.zip c.txt").exitCode, 0);
  EXPECT_EQ(mtimeOf(archive()), kSomeTime - 7200);
  // Neither: the time of writing.
  put("d.txt", "d");
  ASSERT_EQ(tarvo("t.zip d.txt").exitCode, 0);
  EXPECT_GT(mtimeOf(archive()), kSomeTime + 3600 * 24);
  EXPECT_TRUE(judges::testersAccept(archive()));
}

TEST_F(UpdateRun, ExecutablePrefixIsKeptOtherBytesBeforeTheFirstEntryAreDropped) {
  put("a.txt", "payload");
  ASSERT_EQ(tarvo("-a plain.zip a.txt").exitCode, 0);
  auto zip = testutil::readFileBytes(archive("plain.zip"));
  struct Case {
    const char* name;
    uint8_t first;
    bool kept;
  } cases[] = {{"sfx.zip", 'M', true}, {"junk.zip", 'J', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> prefix = testutil::randomBytes(600, 3);
    prefix[0] = c.first;
    prefix[1] = 'Z';
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), zip.begin(), zip.end());
    put(c.name, bytes);
    // Let Info-ZIP fix the offsets for the prefix.
    ASSERT_EQ(shell(std::string("zip -qA ") + c.name).exitCode, 0);
    put("b.txt", "more");
    auto r = tarvo(std::string("-a ") + c.name + " b.txt");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto out = testutil::readFileBytes(archive(c.name));
    if (c.kept) {
      ASSERT_GE(out.size(), 604u);
      EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), out.begin()));
      EXPECT_EQ(out[600], 'P');
      EXPECT_TRUE(judges::testersAccept(archive(c.name), true));
    } else {
      EXPECT_EQ(out[0], 'P');
      EXPECT_EQ(out[1], 'K');
      EXPECT_TRUE(judges::testersAccept(archive(c.name)));
    }
    auto files = judges::extractAll(archive(c.name));
    EXPECT_EQ(files.size(), 2u);
  }
}

TEST_F(UpdateRun, ConfigurationFileSetsDefaultsTheCommandLineCanChange) {
  put("top.txt", "t");
  put("sub/inner.txt", "i");
  put("TARVO_CFG", "Recurse = yes\r\npaths: relative\r\n");
  auto r = tarvo("-a t.zip *.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Archive a = judges::readArchive(archive());
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[1].name, "SUB/INNER.TXT");
  std::filesystem::remove(archive());
  r = tarvo("-a -r- t.zip *.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(judges::readArchive(archive()).entries.size(), 1u);
}

TEST_F(UpdateRun, ConfigurationFileFromTheEnvironmentDirectory) {
  put("cfg/TARVO_CFG", "recurse on\n");
  put("top.txt", "t");
  put("sub/inner.txt", "i");
  auto r = shell("TARVO_CFG=cfg " + program() + " -a t.zip *.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(judges::readArchive(archive()).entries.size(), 2u);
  // A directory without the file: a warning, and the run goes on without it.
  std::filesystem::remove(archive());
  r = shell("TARVO_CFG=nowhere/ " + program() + " -a t.zip *.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("nowhere/TARVO_CFG"), std::string::npos) << r.output;
  EXPECT_EQ(judges::readArchive(archive()).entries.size(), 1u);
}

TEST_F(UpdateRun, VolumeLabelIsStoredAndNeverTakenForAFile) {
  put("a.txt", "a");
  put("mydisk", "a file named like the label");
  auto r = shell("TARVO_VOLUME_LABEL=MYDISK " + program() + " -a -m -$ t.zip a.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Archive a = judges::readArchive(archive());
  ASSERT_TRUE(a.ok);
  const Entry* label = entryNamed(a, "MYDISK");
  ASSERT_NE(label, nullptr) << r.output;
  EXPECT_EQ(label->versionNeeded, 11);
  EXPECT_EQ(label->method, 0);
  EXPECT_EQ(label->compressedSize, 0u);
  EXPECT_EQ(label->externalAttributes, 0x28u);
  EXPECT_EQ(a.entries.back().name, "MYDISK");  // after every other specification
  // Moving removes the files taken, never a file that happens to carry the
  // label's name.
  EXPECT_FALSE(testutil::fileExists(at("a.txt")));
  EXPECT_TRUE(testutil::fileExists(at("mydisk")));
  EXPECT_TRUE(judges::testersAccept(archive()));
}
