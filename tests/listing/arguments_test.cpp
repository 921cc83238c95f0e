// The argument pass: archive name, specifications, list files and the
// dispatch into the listing; the path helpers of the disk scan.
#include "front/arguments.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/catalogue.h"
#include "dos/dos.h"
#include "front/settings.h"
#include "support/catalogue_fixtures.h"
#include "support/testutil.h"

namespace {

using fixtures::buildZip;
using fixtures::storedEntry;

// Runs processArguments on `args` inside `dir` (names are upper-cased by the
// pass, so the files there have upper-case names).
fixtures::RunOutcome runArguments(
    const std::string& dir, std::vector<std::string> args, uint16_t commands = CMD_VIEW,
    const std::function<void()>& setup = [] {}) {
  char saved[4096];
  EXPECT_NE(::getcwd(saved, sizeof saved), nullptr);
  EXPECT_EQ(::chdir(dir.c_str()), 0);
  std::vector<std::vector<char>> storage;
  for (const std::string& a : args) {
    storage.emplace_back(a.begin(), a.end());
    storage.back().push_back('\0');
  }
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  auto outcome = fixtures::runInProcess(
      "",
      [&] {
        settings.commands = commands;
        settings.viewRequested = (commands & CMD_VIEW) != 0;
        settings.deleteEntries = (commands & CMD_DELETE) != 0;
        setup();
      },
      [&] { processArguments(argv.data()); });
  EXPECT_EQ(::chdir(saved), 0);
  return outcome;
}

std::vector<std::string> specs() {
  std::vector<std::string> out;
  for (const SpecNode* n = settings.fileSpecs; n; n = n->next) out.emplace_back(n->text);
  return out;
}

// Each case runs in an empty directory, so every run ends with 13 and "Archive not found:", and
// that message shows the name as the pass rebuilt it. ".ZIP" is added only when the part after the
// last separator has no dot. In "dir.old\\work" the dot belongs to the directory, so the extension
// is added. In "sub/w.x/" the last part is empty, so it is added again. A drive prefix such as
// "c:" is kept, and backslashes come out as slashes.
TEST(Arguments, ArchiveNameGetsTheDefaultExtensionWhenItsLastPartHasNone) {
  testutil::TempDir dir;
  struct Case {
    const char* argument;
    const char* path;
  };
  const Case cases[] = {
      {"work", "WORK.ZIP"},     {"c:work", "C:WORK.ZIP"},     {"dir.old\\work", "DIR.OLD/WORK.ZIP"},
      {"work.bak", "WORK.BAK"}, {"sub/w.x/", "SUB/W.X/.ZIP"},
  };
  for (const Case& c : cases) {
    auto outcome = runArguments(dir.path(), {"-v", c.argument});
    EXPECT_EQ(outcome.exitCode, 13) << c.argument;
    EXPECT_NE(outcome.output.find(std::string("Archive not found: ") + c.path + "\n"),
              std::string::npos)
        << outcome.output;
  }
}

TEST(Arguments, NamesThatDoNotFitAreRefused) {
  testutil::TempDir dir;
  // The pass accepts the 75-character name, which then fails later with 13 because no such archive
  // exists. One more character would give 80 characters with ".ZIP", and that is refused with 16
  // and a "Name too long" message.
  std::string fits(75, 'A');  // 75 + ".ZIP" = 79 characters
  auto ok = runArguments(dir.path(), {fits});
  EXPECT_EQ(ok.exitCode, 13) << ok.output;
  auto tooLong = runArguments(dir.path(), {fits + "B"});
  EXPECT_EQ(tooLong.exitCode, 16);
  EXPECT_NE(tooLong.output.find("Name too long: " + fits + "B"), std::string::npos);
  // Options with no archive name at all also end the run with 16.
  auto noArchive = runArguments(dir.path(), {"-v"});
  EXPECT_EQ(noArchive.exitCode, 16);
}

class ArgumentsOnArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three stored entries, one of them under a directory, so that "dir\\*.*" can select it alone.
    testutil::writeFileBytes(dir_ / "A.ZIP",
                             buildZip({storedEntry("ONE.TXT", "1"), storedEntry("TWO.DOC", "2"),
                                       storedEntry("DIR/THREE.TXT", "3")}));
  }
  testutil::TempDir dir_;
};

TEST_F(ArgumentsOnArchive, ViewListsWhatTheSpecificationsSelect) {
  // With no specification on the line, the pass adds the single default "*.*".
  auto all = runArguments(dir_.path(), {"-v", "a"});
  EXPECT_EQ(all.exitCode, 0) << all.output;
  EXPECT_NE(all.output.find("ONE.TXT"), std::string::npos);
  EXPECT_NE(all.output.find("TWO.DOC"), std::string::npos);
  EXPECT_EQ(specs(), std::vector<std::string>{"*.*"});

  // The archive name comes first here and the option follows it, so options and names may be
  // mixed. The specifications come back upper-cased, with the backslash turned into a slash.
  auto some = runArguments(dir_.path(), {"a", "-v", "*.txt", "dir\\*.*"});
  EXPECT_EQ(some.exitCode, 0);
  EXPECT_NE(some.output.find("ONE.TXT"), std::string::npos);
  EXPECT_NE(some.output.find("DIR/THREE.TXT"), std::string::npos);
  EXPECT_EQ(some.output.find("TWO.DOC"), std::string::npos);
  // Pushed at the front: reverse order until the disk-scan dispatch restores it.
  EXPECT_EQ(specs(), (std::vector<std::string>{"DIR/*.*", "*.TXT"}));
}

TEST_F(ArgumentsOnArchive, ListFilesBeforeAndAfterTheArchiveName) {
  // Leading and trailing blanks, tabs and CR/LF are trimmed, and empty lines are skipped, so this
  // list yields exactly one specification, "*.DOC".
  testutil::writeFileText(dir_ / "LIST", "  *.doc  \r\n\r\n\t\n");
  auto outcome = runArguments(dir_.path(), {"@list", "-v", "a"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("TWO.DOC"), std::string::npos);
  EXPECT_EQ(outcome.output.find("ONE.TXT"), std::string::npos);

  // Only blank lines: no specification, so the default one is used.
  testutil::writeFileText(dir_ / "BLANK", " \r\n\t\r\n");
  auto blank = runArguments(dir_.path(), {"a", "@blank"});
  EXPECT_EQ(blank.exitCode, 0) << blank.output;
  EXPECT_NE(blank.output.find("DIR/THREE.TXT"), std::string::npos);

  // The error names the list file upper-cased, as every argument is, which is why the test looks
  // for "NOLIST".
  auto missing = runArguments(dir_.path(), {"a", "@nolist"});
  EXPECT_EQ(missing.exitCode, 13);
  EXPECT_NE(missing.output.find("Cannot open NOLIST"), std::string::npos) << missing.output;

  // A list file named before a missing archive is read first; the archive
  // then still ends the run with 13.
  auto beforeMissing = runArguments(dir_.path(), {"@list", "nosuch"}, CMD_DELETE);
  EXPECT_EQ(beforeMissing.exitCode, 13);
  EXPECT_EQ(specs(), std::vector<std::string>{"*.DOC"});
}

TEST_F(ArgumentsOnArchive, DeleteNeedsSpecificationsAndReturnsWithThem) {
  // Deleting with no specification is refused with 12 before any entry is touched.
  auto none = runArguments(dir_.path(), {"-d", "a"}, CMD_DELETE);
  EXPECT_EQ(none.exitCode, 12);
  EXPECT_NE(none.output.find("Nothing to delete"), std::string::npos);

  // With a specification, delete does not end the run inside the pass. The catalogue has been read
  // (all three entries) and the archive path is kept, ready for the caller.
  auto some = runArguments(dir_.path(), {"-d", "a", "one.txt"}, CMD_DELETE);
  EXPECT_EQ(some.exitCode, -1) << some.output;  // back to the main sequence
  EXPECT_EQ(specs(), std::vector<std::string>{"ONE.TXT"});
  EXPECT_EQ(catalogue.count, 3u);
  EXPECT_STREQ(archiveFile.path, "A.ZIP");
}

TEST_F(ArgumentsOnArchive, CommentOptionsWithViewStillUseTheDefaultSpecification) {
  // Adding the archive-comment command next to view does not suppress the default "*.*".
  auto listed = runArguments(dir_.path(), {"-vz", "a"}, CMD_VIEW | CMD_ARCHIVE_COMMENT,
                             [] { settings.editArchiveComment = true; });
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_EQ(specs(), std::vector<std::string>{"*.*"});
}

// The expected value is the index just past the last '/', '\\' or ':'. A path ending in a
// separator, as in "C:/A/B/", gives its full length, which is an empty name. The second check
// shows that the call rewrites backslashes to slashes in place.
TEST(PathHelpers, FileNamePart) {
  struct Case {
    const char* path;
    size_t part;
  };
  const Case cases[] = {{"NAME.TXT", 0}, {"DIR/NAME", 4}, {"C:NAME", 2}, {"C:/A/B/", 7},
                        {"A\\B\\C", 4},  {"", 0},         {"A:B/C:D", 6}};
  for (const Case& c : cases) {
    std::vector<char> text(c.path, c.path + std::strlen(c.path) + 1);
    EXPECT_EQ(fileNamePart(text.data()), c.part) << c.path;
    EXPECT_EQ(std::strchr(text.data(), '\\'), nullptr);
  }
}

TEST(PathHelpers, FullPathCutPoint) {
  struct Case {
    const char* prefix;
    uint16_t cut;
  };
  // The expected cut point falls just after a leading drive or root, or after the last "." or ".."
  // component. For example, "A/../B/./C/" cuts after "A/../B/./", at 9. A plain relative prefix
  // such as "WORK/SRC/" cuts at 0.
  const Case cases[] = {
      {"C:/WORK/SRC/", 3}, {"WORK/./SRC/", 7}, {"../SRC/", 3}, {"C:", 2},         {"", 0},
      {"/WORK/", 1},       {"WORK/SRC/", 0},   {"C:WORK/", 2}, {"A/../B/./C/", 9}};
  for (const Case& c : cases) {
    // The cut point is seeded with the whole prefix length before each call, as the pass leaves it
    // before the full-path adjustment.
    settings.pathCutPoint = static_cast<uint16_t>(std::strlen(c.prefix));
    setPathCutFull(c.prefix);
    EXPECT_EQ(settings.pathCutPoint, c.cut) << c.prefix;
  }
}

}  // namespace
