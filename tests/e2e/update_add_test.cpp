// Adding, replacing, deleting and copying entries with the real program.
#include <algorithm>

#include "e2e/update_fixture.h"

using judges::Archive;
using judges::Entry;

namespace {

// Returns a pointer into a.entries to the first entry whose stored name matches exactly, or
// nullptr when none does, so callers must ask for the upper-case form the program stores.
const Entry* entryNamed(const Archive& a, const std::string& name) {
  for (const Entry& e : a.entries)
    if (e.name == name) return &e;
  return nullptr;
}

// Keeps the archive's own entry order, so comparing against a vector checks both which names are
// stored and their order.
std::vector<std::string> names(const Archive& a) {
  std::vector<std::string> out;
  for (const Entry& e : a.entries) out.push_back(e.name);
  return out;
}

}  // namespace

// Covers a zero-length file, a one-byte file, text and random data in one new archive.
TEST_F(UpdateRun, NewArchiveHoldsEveryFileWithConsistentHeaders) {
  put("alpha.txt", testutil::textBytes(5000, 1));
  put("beta.bin", testutil::randomBytes(200000, 2));
  put("empty.dat", "");
  put("tiny.txt", "x");
  auto r = tarvo("-a t.zip *.*");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  // upperNames builds the expected map with upper-cased names, which matches how the program
  // stores them.
  EXPECT_EQ(judges::extractAll(archive()),
            judges::upperNames({{"alpha.txt", testutil::textBytes(5000, 1)},
                                {"beta.bin", testutil::randomBytes(200000, 2)},
                                {"empty.dat", {}},
                                {"tiny.txt", {'x'}}}));
  Archive a = judges::readArchive(archive());
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.totalEntries, 4);
  EXPECT_EQ(a.entriesOnDisk, 4);
  // Files in the order the scan found them.
  EXPECT_EQ(names(a), (std::vector<std::string>{"ALPHA.TXT", "BETA.BIN", "EMPTY.DAT", "TINY.TXT"}));
  for (const Entry& e : a.entries) {
    SCOPED_TRACE(e.name);
    // Fields that both the local and the central header carry must agree for every entry.
    EXPECT_EQ(e.localShared, e.centralShared);
    EXPECT_EQ(e.versionMadeBy, 0x000A);
    EXPECT_EQ(e.versionNeeded, 10);
    // Masking with ~0x0006 leaves any bit other than 1 and 2, so the result is 0 only when no
    // other flag is set.
    EXPECT_EQ(e.flags & ~0x0006, 0);  // at most Implode's dictionary and tree bits
    // The high 16 bits must be zero and bit 0x20 set; other low bits are not checked.
    EXPECT_EQ(e.externalAttributes & 0xFFFF0020u, 0x20u);
  }
  // A zero-length file is stored with method 0, and its CRC and both sizes are zero.
  const Entry* empty = entryNamed(a, "EMPTY.DAT");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->method, 0);
  EXPECT_EQ(empty->crc, 0u);
  EXPECT_EQ(empty->compressedSize, 0u);
  EXPECT_EQ(empty->uncompressedSize, 0u);
  // A stored file's data are the file's bytes.
  EXPECT_EQ(entryNamed(a, "BETA.BIN")->data, testutil::randomBytes(200000, 2));
}

// b.txt is replaced and d.txt is new, while a.txt and c.txt must come through unchanged.
TEST_F(UpdateRun, ReplacedEntryKeepsItsSlotAndOthersAreCopiedUntouched) {
  put("a.txt", "first A");
  put("b.txt", "first B");
  put("c.txt", "first C");
  ASSERT_EQ(tarvo("-a t.zip *.*").exitCode, 0);
  Archive before = judges::readArchive(archive());
  put("b.txt", "second B, longer than before");
  put("d.txt", "new D");
  auto r = tarvo("-a t.zip b.txt d.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  Archive after = judges::readArchive(archive());
  ASSERT_TRUE(after.ok);
  // The replaced B.TXT stays second and the new D.TXT is appended after the copied entries.
  EXPECT_EQ(names(after), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
  // Identical central fields and data show that unchanged entries are copied as they are, not
  // compressed again.
  for (const char* same : {"A.TXT", "C.TXT"}) {
    const Entry* o = entryNamed(before, same);
    const Entry* n = entryNamed(after, same);
    EXPECT_EQ(o->centralShared, n->centralShared) << same;
    EXPECT_EQ(o->data, n->data) << same;
  }
  auto files = judges::extractAll(archive());
  EXPECT_EQ(std::string(files["B.TXT"].begin(), files["B.TXT"].end()),
            "second B, longer than before");
}

// Both files share one even timestamp so the archived DOS time matches the file time exactly.
TEST_F(UpdateRun, UpdateAndFreshenReplaceOnlyNewerFiles) {
  put("old.txt", "archived");
  put("same.txt", "archived");
  stamp("old.txt", kSomeTime);
  stamp("same.txt", kSomeTime);
  ASSERT_EQ(tarvo("-a t.zip *.txt").exitCode, 0);

  // Same date and time, different bytes: not replaced. Two seconds newer:
  // replaced. A file not in the archive: added by -u, ignored by -f.
  put("same.txt", "changed but same time");
  stamp("same.txt", kSomeTime);
  put("old.txt", "changed and newer");
  // Two seconds is the smallest step a DOS time can show, so this is the least change that counts
  // as newer.
  stamp("old.txt", kSomeTime + 2);
  put("new.txt", "never archived");

  // Freshen only replaces entries already present, so new.txt stays out.
  auto f = tarvo("-f t.zip *.txt");
  ASSERT_EQ(f.exitCode, 0) << f.output;
  auto files = judges::extractAll(archive());
  EXPECT_EQ(files.count("NEW.TXT"), 0u);
  EXPECT_EQ(std::string(files["OLD.TXT"].begin(), files["OLD.TXT"].end()), "changed and newer");
  EXPECT_EQ(std::string(files["SAME.TXT"].begin(), files["SAME.TXT"].end()), "archived");

  // Nothing newer any more: freshen has nothing to do.
  EXPECT_EQ(tarvo("-f t.zip *.txt").exitCode, 12);

  // Update adds new.txt, while same.txt still has the same time as its entry and keeps the
  // archived bytes.
  auto u = tarvo("-u t.zip *.txt");
  ASSERT_EQ(u.exitCode, 0) << u.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  files = judges::extractAll(archive());
  EXPECT_EQ(std::string(files["NEW.TXT"].begin(), files["NEW.TXT"].end()), "never archived");
  EXPECT_EQ(std::string(files["SAME.TXT"].begin(), files["SAME.TXT"].end()), "archived");
}

TEST_F(UpdateRun, DeleteRemovesMatchingEntriesAndKeepsTheRest) {
  put("keep.txt", "keep");
  put("drop1.log", "drop");
  put("drop2.log", "drop too");
  ASSERT_EQ(tarvo("-a t.zip *.*").exitCode, 0);

  // A specification that matches nothing in a delete still ends with exit code 0 and leaves the
  // three entries.
  auto none = tarvo("-d t.zip *.xyz");
  EXPECT_EQ(none.exitCode, 0) << none.output;
  EXPECT_EQ(judges::readArchive(archive()).totalEntries, 3);

  auto r = tarvo("-d t.zip *.log");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  Archive a = judges::readArchive(archive());
  EXPECT_EQ(names(a), std::vector<std::string>{"KEEP.TXT"});

  // Deleting everything leaves a valid empty archive: the end record alone.
  ASSERT_EQ(tarvo("-d t.zip *.*").exitCode, 0);
  a = judges::readArchive(archive());
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.totalEntries, 0);
  // 22 bytes is the size of a ZIP end-of-central-directory record with no comment.
  EXPECT_EQ(testutil::readFileBytes(archive()).size(), 22u);
  // With the archive empty, a delete with no file specification ends with 12.
  EXPECT_EQ(tarvo("-d t.zip").exitCode, 12);
}

TEST_F(UpdateRun, FileFoundByTwoSpecificationsIsAddedOnce) {
  put("one.txt", "1");
  put("two.txt", "2");
  // one.txt is named twice and matched again by *.txt, yet it is stored once, in the position
  // where it was first found.
  auto r = tarvo("-a t.zip one.txt *.txt one.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(names(judges::readArchive(archive())),
            (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
}

// The copy under sub has the same name and date and time as the archive, so only its path tells
// the two apart.
TEST_F(UpdateRun, ArchiveNeverTakesItselfButTakesACopyOfItElsewhere) {
  put("a.txt", "a");
  ASSERT_EQ(tarvo("-a t.zip *.*").exitCode, 0);
  std::filesystem::create_directories(at("sub"));
  std::filesystem::copy_file(archive(), at("sub/t.zip"));
  struct stat st;
  ASSERT_EQ(stat(archive().c_str(), &st), 0);
  stamp("sub/t.zip", st.st_mtime);  // same name, same date and time

  // -r recurses into sub and -p keeps the relative path, which is why the copy is stored as
  // SUB/T.ZIP.
  auto r = tarvo("-a -r -p t.zip *.*");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  EXPECT_EQ(names(judges::readArchive(archive())),
            (std::vector<std::string>{"A.TXT", "SUB/T.ZIP"}));
}

TEST_F(UpdateRun, NothingFoundEndsWith12AndLeavesNoNewArchive) {
  // No file matches, so exit code 12 comes with no archive file created at all.
  auto r = tarvo("-a t.zip *.none");
  EXPECT_EQ(r.exitCode, 12) << r.output;
  EXPECT_EQ(archive(), "");
}

// 3899 entries plus two new files would make 3901, one over the limit, so the run fails with 17
// and the archive bytes stay the same.
TEST_F(UpdateRun, AtMost3900Entries) {
  for (int i = 0; i < 3899; ++i) put("f/" + std::to_string(i), "");
  ASSERT_EQ(tarvo("-a t.zip f/*").exitCode, 0);
  auto before = testutil::readFileBytes(archive());

  put("g/new1", "");
  put("g/new2", "");
  auto over = tarvo("-a t.zip g/*");
  EXPECT_EQ(over.exitCode, 17) << over.output;
  EXPECT_EQ(testutil::readFileBytes(archive()), before);
  // A replaced entry is not a new file: 3899 + 1 new is exactly the limit.
  std::filesystem::remove(at("g/new2"));
  // f/1 is already in the archive and only replaces its entry, so g/new1 is the single new file
  // and the total reaches exactly 3900.
  auto exact = tarvo("-a t.zip f/1 g/*");
  ASSERT_EQ(exact.exitCode, 0) << exact.output;
  Archive a = judges::readArchive(archive());
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.totalEntries, 3900);
}

// On a new archive, 3901 files fail with 17, and no partial archive is left behind.
TEST_F(UpdateRun, TooManyNewFilesForANewArchiveLeavesNoArchive) {
  for (int i = 0; i < 3901; ++i) put("f/" + std::to_string(i), "");
  auto r = tarvo("-a t.zip f/*");
  EXPECT_EQ(r.exitCode, 17) << r.output;
  EXPECT_EQ(archive(), "");
}

TEST_F(UpdateRun, StoredNamesFollowThePathOptions) {
  put("top.txt", "t");
  put("src/one.c", "1");
  put("src/deep/two.c", "2");
  struct Case {
    const char* options;
    const char* spec;
    std::vector<std::string> names;
  } cases[] = {
      {"", "*.c", {}},  // nothing at the top, no recursion: nothing to do
      {"-r", "src/*.c", {"ONE.C", "TWO.C"}},
      {"-r -p", "src/*.c", {"ONE.C", "DEEP/TWO.C"}},
      {"-r -P", "src/*.c", {"SRC/ONE.C", "SRC/DEEP/TWO.C"}},
      {"-r -p", "*.*", {"TOP.TXT", "SRC/ONE.C", "SRC/DEEP/TWO.C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.spec);
    // Each case starts without an archive, so the names seen come only from that run.
    std::filesystem::remove(at("t.zip"));
    auto r = tarvo(std::string(c.options) + " t.zip " + c.spec);
    // An empty expected list marks a case where nothing matches, which must end with 12.
    if (c.names.empty()) {
      EXPECT_EQ(r.exitCode, 12) << r.output;
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(names(judges::readArchive(archive())), c.names) << r.output;
    EXPECT_TRUE(judges::testersAccept(archive()));
  }
}
