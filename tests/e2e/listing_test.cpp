// The real tarvo binary listing archives made by Info-ZIP zip: names given in
// any case, filters, orders, technical blocks, and the exit codes of empty,
// missing and damaged archives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

using testutil::runCommand;
using testutil::TempDir;

// The binary's path is quoted but the arguments are passed as written, so the shell still splits
// them and removes the quotes around patterns such as '*.xyz'.
std::string tarvo(const std::string& arguments) {
  return testutil::shellQuote(testutil::tarvoPath()) + " " + arguments;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets a fresh directory holding Backup.zip, made by zip from alpha.txt (4,000 text
// bytes) and beta.doc, so the tests can name it in any case.
class ListingE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::writeFileBytes(dir_ / "alpha.txt", testutil::textBytes(4000, 5));
    testutil::writeFileText(dir_ / "beta.doc", "beta\n");
    auto made = runCommand("zip -q Backup.zip alpha.txt beta.doc", dir_.path());
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  TempDir dir_;
};

TEST_F(ListingE2e, ListsTheArchiveNamedInAnyCaseWithoutItsExtension) {
  // The last argument closes standard input, so a run that waits for a key does not hang.
  auto r = runCommand(tarvo("-v backup"), dir_.path(), "", true);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Searching: BACKUP.ZIP")) << r.output;
  EXPECT_TRUE(contains(r.output, "  alpha.txt\n"));
  EXPECT_TRUE(contains(r.output, "  beta.doc\n"));
  // The totals line ends with the count under the name column.
  auto last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
  EXPECT_EQ(last.size(), 69u) << last;
  EXPECT_EQ(last.substr(61), "      2\n");
}

TEST_F(ListingE2e, SpecificationsListFilesAndOrders) {
  testutil::writeFileText(dir_ / "names.lst", "*.doc\n");
  auto filtered = runCommand(tarvo("-vb backup @names.lst"), dir_.path(), "", true);
  ASSERT_EQ(filtered.exitCode, 0) << filtered.output;
  EXPECT_TRUE(contains(filtered.output, "beta.doc"));
  EXPECT_FALSE(contains(filtered.output, "alpha.txt"));

  // -r reverses the name order (-n), so beta.doc comes before alpha.txt.
  auto reversed = runCommand(tarvo("-vnr backup.zip"), dir_.path(), "", true);
  ASSERT_EQ(reversed.exitCode, 0);
  EXPECT_LT(reversed.output.find("beta.doc"), reversed.output.find("alpha.txt"));

  // The technical block for a single file shows the host system and has no dashed separator lines.
  auto technical = runCommand(tarvo("-vt backup alpha.txt"), dir_.path(), "", true);
  ASSERT_EQ(technical.exitCode, 0);
  EXPECT_TRUE(contains(technical.output, "         File name: alpha.txt\n"));
  EXPECT_TRUE(contains(technical.output, " on Unix\n"));
  EXPECT_FALSE(contains(technical.output, "------"));
}

TEST_F(ListingE2e, ExitCodesOfTheListing) {
  // A bare 22-byte end record with all counts zero is an empty but readable archive, so it exits
  // 12 like a filter that matches nothing.
  testutil::writeFileBytes(
      dir_ / "empty.zip",
      std::vector<uint8_t>{0x50, 0x4B, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  testutil::writeFileText(dir_ / "short.zip", "PK");
  testutil::writeFileBytes(dir_ / "noise.zip", testutil::randomBytes(4000, 11));
  struct Case {
    const char* arguments;
    int exitCode;
    const char* shows;
  };
  const Case cases[] = {
      {"-v backup '*.xyz'", 12, "No entries match."},
      {"-v empty", 12, "No entries match."},
      {"-v missing", 13, "Archive not found: MISSING.ZIP"},
      {"-v short", 2, "SHORT.ZIP is not a ZIP archive"},
      {"-v noise", 3, "no end-of-directory record"},
  };
  for (const Case& c : cases) {
    auto r = runCommand(tarvo(c.arguments), dir_.path(), "", true);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << "\n" << r.output;
    EXPECT_TRUE(contains(r.output, c.shows)) << c.arguments << "\n" << r.output;
  }
  // A listing never changes the archive.
  EXPECT_EQ(runCommand("unzip -tq Backup.zip", dir_.path()).exitCode, 0);
  EXPECT_FALSE(testutil::fileExists(dir_ / "missing.zip"));
}

}  // namespace
