// Archives made by Info-ZIP zip, changed by tarvo, judged by unzip and 7-Zip;
// and a tree of a thousand files taken with -r -p and extracted again.
#include "e2e/update_fixture.h"

using judges::Archive;
using judges::Entry;

namespace {

// Returns the first entry whose name matches exactly, case included, or nullptr when no entry
// does.
const Entry* entryNamed(const Archive& a, const std::string& name) {
  for (const Entry& e : a.entries)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

// Entries that tarvo only carries over must keep the bytes, method, comment and header fields that
// Info-ZIP zip wrote, while replaced and added entries follow tarvo's own rules.
TEST_F(UpdateRun, InfoZipArchiveKeepsItsCopiedEntriesUntouched) {
  put("docs/readme.txt", testutil::textBytes(30000, 1));  // deflated by zip
  put("docs/notes.txt", testutil::textBytes(12000, 2));
  put("data/table.bin", testutil::randomBytes(20000, 3));
  put("data/old.bin", testutil::randomBytes(5000, 4));
  // Deflated entries, an archive comment and a comment on every file.
  auto z = testutil::runCommand("zip -q -r -D -z -c orig.zip docs data", dir.path(),
                                "archive comment from zip\n.\none\ntwo\nthree\nfour\n");
  ASSERT_EQ(z.exitCode, 0) << z.output;
  Archive before = judges::readArchive(at("orig.zip"));
  ASSERT_TRUE(before.ok);
  // One entry for each of the four files written above.
  ASSERT_EQ(before.entries.size(), 4u);

  // Replace one entry, add one, delete one.
  put("docs/notes.txt", "rewritten notes\n");
  put("extra.txt", "added by tarvo\n");
  // The replaced entry keeps zip's lower-case name, while the newly added file is expected under
  // the upper-case name EXTRA.TXT.
  auto r = tarvo("-a -P orig.zip docs/notes.txt extra.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = tarvo("-d orig.zip data/old.bin");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Both judges must accept the changed archive before its records are compared.
  ASSERT_TRUE(judges::testersAccept(at("orig.zip")));

  Archive after = judges::readArchive(at("orig.zip"));
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.comment, before.comment);
  // The old order, less the deleted entry, then the new file.
  std::vector<std::string> expected, names;
  for (const Entry& e : before.entries)
    if (e.name != "data/old.bin") expected.push_back(e.name);
  // Kept entries stay in zip's order, and the new entry comes last.
  expected.push_back("EXTRA.TXT");
  for (const Entry& e : after.entries) names.push_back(e.name);
  EXPECT_EQ(names, expected);
  // The readme is deflated (method 8), so this checks that a method tarvo does not write itself
  // survives the update unchanged.
  EXPECT_EQ(entryNamed(before, "docs/readme.txt")->method, 8);
  for (const char* copied : {"docs/readme.txt", "data/table.bin"}) {
    SCOPED_TRACE(copied);
    const Entry* o = entryNamed(before, copied);
    const Entry* n = entryNamed(after, copied);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->method, o->method);
    EXPECT_EQ(n->data, o->data);
    EXPECT_EQ(n->centralShared, o->centralShared);
    EXPECT_EQ(n->comment, o->comment);
    EXPECT_EQ(n->versionMadeBy, o->versionMadeBy);
    EXPECT_EQ(n->externalAttributes, o->externalAttributes);
  }
  const Entry* replaced = entryNamed(after, "docs/notes.txt");
  // The replaced entry is rewritten by tarvo, so it carries tarvo's made-by value and matching
  // local and central shared fields, yet it keeps the file comment that zip gave it.
  EXPECT_EQ(replaced->versionMadeBy, 0x000A);
  EXPECT_EQ(replaced->localShared, replaced->centralShared);
  EXPECT_EQ(replaced->comment, entryNamed(before, "docs/notes.txt")->comment);
  auto files = judges::extractAll(at("orig.zip"));
  EXPECT_EQ(std::string(files["docs/notes.txt"].begin(), files["docs/notes.txt"].end()),
            "rewritten notes\n");
  EXPECT_EQ(files["docs/readme.txt"], testutil::textBytes(30000, 1));
}

TEST_F(UpdateRun, ThousandFileTreeComesBackByteForByte) {
  // The files are spread over 7×3 subdirectories, with odd indices as text and even ones as random
  // data; for example, i=1 gives a 37-byte text file and i=0 an empty binary file.
  for (int i = 0; i < 1000; ++i) {
    std::string name = "tree/d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/file" +
                       std::to_string(i) + (i % 2 ? ".txt" : ".bin");
    put(name, i % 2 ? testutil::textBytes(static_cast<size_t>(i * 37 % 5000), i)
                    : testutil::randomBytes(static_cast<size_t>(i * 53 % 7000), i));
  }
  // The expected tree is keyed by upper-cased names, the form in which the extracted files are
  // compared.
  auto original = judges::upperNames(judges::readTree(at("tree")));
  // Runs inside tree and writes the archive to the parent directory, outside the tree being
  // walked.
  auto r = testutil::runCommand(program() + " -a -r -p ../t.zip", at("tree"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  EXPECT_EQ(judges::readArchive(archive()).totalEntries, 1000);
  EXPECT_EQ(judges::extractAll(archive()), original);
}
