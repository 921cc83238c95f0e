// Start-up pieces: the clean-up of temporary files, the work-file directory
// from the environment, and the help screen's key wait.
#include "front/startup.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "archive/catalogue.h"
#include "archive/writer.h"
#include "front/fatal.h"
#include "front_fixture.h"
#include "support/testutil.h"

namespace {

using fronttest::FrontTest;

// One directory for all clean-up tests, made before any test runs, so that
// the host layer, which reads each directory once per run, finds it. The
// files in it are made through the layer for the same reason, each test with
// names of its own.
testutil::TempDir cleanupDir;

class CleanupTest : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    resetFiles();
    static int tests = 0;
    prefix_ = "t" + std::to_string(++tests) + "-";
  }
  void TearDown() override {
    closeFile(archiveFile.handle);
    resetFiles();
    FrontTest::TearDown();
  }
  static void resetFiles() {
    archiveFile = FileRecord();
    outputFile = FileRecord();
    workFile = FileRecord();
    catalogue.createdThisRun = false;
  }
  // The host path of this test's file `name`.
  std::string path(const std::string& name) const { return cleanupDir / (prefix_ + name); }
  // Creates this test's file `name` and keeps it open in `record`.
  void openInto(FileRecord* record, const std::string& name) {
    std::string p = path(name);
    ASSERT_LT(p.size(), sizeof record->path);
    std::strcpy(record->path, p.c_str());
    ASSERT_EQ(createFile(record->path, 0, &record->handle), 0) << p;
    ASSERT_GT(record->handle, 0);
    ASSERT_EQ(writeFile(record->handle, "data", 4), 4);
  }
  static bool isOpen(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0;
  }

 private:
  std::string prefix_;
};

TEST_F(CleanupTest, RemovesTemporaryArchiveAndWorkFileButNeverTheOldArchive) {
  openInto(&archiveFile, "old.zip");
  openInto(&outputFile, "old.$$$");
  openInto(&workFile, "work");
  int outputHandleBefore = outputFile.handle;
  EXPECT_EQ(cleanupTempFiles(), 0);
  EXPECT_TRUE(testutil::fileExists(path("old.zip")));
  EXPECT_FALSE(testutil::fileExists(path("old.$$$")));
  EXPECT_FALSE(testutil::fileExists(path("work")));
  EXPECT_EQ(outputFile.handle, kNoHandle);
  EXPECT_EQ(workFile.handle, kNoHandle);
  EXPECT_FALSE(isOpen(outputHandleBefore));
  EXPECT_NE(archiveFile.handle, kNoHandle);
  // A second clean-up finds nothing left to do.
  testutil::writeFileText(path("old.$$$"), "new file under the same name");
  EXPECT_EQ(cleanupTempFiles(), 0);
  EXPECT_TRUE(testutil::fileExists(path("old.$$$")));
}

TEST_F(CleanupTest, RemovesThePartlyWrittenArchiveOfANewArchive) {
  catalogue.createdThisRun = true;
  openInto(&archiveFile, "new.zip");
  outputFile = archiveFile;  // the archive is written under its own name
  openInto(&workFile, "work");
  EXPECT_EQ(cleanupTempFiles(), 0);
  EXPECT_FALSE(testutil::fileExists(path("new.zip")));
  EXPECT_FALSE(testutil::fileExists(path("work")));
  EXPECT_EQ(archiveFile.handle, kNoHandle);
  EXPECT_EQ(outputFile.handle, kNoHandle);
}

TEST_F(CleanupTest, ProtectedFilesAreLeftAlone) {
  openInto(&outputFile, "new.$$$");
  settings.tempFilesProtected = true;
  EXPECT_EQ(cleanupTempFiles(), 1);
  EXPECT_TRUE(testutil::fileExists(path("new.$$$")));
  EXPECT_NE(outputFile.handle, kNoHandle);
  settings.tempFilesProtected = false;
  EXPECT_EQ(cleanupTempFiles(), 0);
  EXPECT_FALSE(testutil::fileExists(path("new.$$$")));
}

// The fatal path cleans up through the same routine before it prints.
TEST_F(CleanupTest, FatalErrorRemovesTemporaryFilesAndEndsWithItsCode) {
  fatalCleanup = [] { cleanupTempFiles(); };
  openInto(&outputFile, "new.$$$");
  EXPECT_EQ(ends([] { fatalError(text(kCannotCreate), "X.ZIP", 1); }), 1);
  fatalCleanup = nullptr;
  EXPECT_FALSE(testutil::fileExists(path("new.$$$")));
  EXPECT_EQ(output(), std::string("\n") + text(kMessageLeadIn) + text(kCannotCreate) + "X.ZIP\n");
}

class WorkDirTest : public FrontTest {
 protected:
  void TearDown() override {
    unsetenv(text(kWorkDirVariable));
    FrontTest::TearDown();
  }
  std::string workDirFor(const char* value) {
    if (value)
      setenv(text(kWorkDirVariable), value, 1);
    else
      unsetenv(text(kWorkDirVariable));
    settings.workFileDir[0] = '\0';
    setupWorkFileDir();
    return settings.workFileDir;
  }
};

TEST_F(WorkDirTest, ValueBecomesADirectoryPrefix) {
  EXPECT_EQ(workDirFor(nullptr), text(kWorkDirDefault));
  EXPECT_EQ(workDirFor(""), text(kWorkDirDefault));
  EXPECT_EQ(workDirFor("/tmp"), "/tmp/");
  EXPECT_EQ(workDirFor("/tmp/"), "/tmp/");
  EXPECT_EQ(workDirFor("C:\\TEMP\\"), "C:/TEMP/");
  EXPECT_EQ(workDirFor("C:\\TEMP"), "C:/TEMP/");
  EXPECT_EQ(output(), "");
}

TEST_F(WorkDirTest, LongestValuesThatFit) {
  std::string noSeparator(64, 'w');
  EXPECT_EQ(workDirFor(noSeparator.c_str()), noSeparator + "/");
  std::string withSeparator(64, 'w');
  withSeparator += '/';
  EXPECT_EQ(workDirFor(withSeparator.c_str()), withSeparator);
  EXPECT_EQ(output(), "");
}

TEST_F(WorkDirTest, TooLongValueIsIgnoredWithAWarning) {
  std::string tooLong(65, 'w');
  EXPECT_EQ(workDirFor(tooLong.c_str()), text(kWorkDirDefault));
  std::string shown = output();
  EXPECT_NE(shown.find(text(kWorkDirTooLong)), std::string::npos);
  EXPECT_NE(shown.find(tooLong), std::string::npos);
  std::string muchTooLong(300, 'w');
  EXPECT_EQ(workDirFor(muchTooLong.c_str()), text(kWorkDirDefault));
}

class HelpScreenTest : public FrontTest {};

TEST_F(HelpScreenTest, WaitsForOneKeyThenErasesThePrompt) {
  setInput("kz");
  EXPECT_EQ(ends([] { showHelp(); }), 16);
  std::string shown = output();
  std::string prompt = text(kKeyPrompt);
  std::string erased = prompt + "\r" + std::string(prompt.size(), ' ') + "\r";
  size_t at = shown.find(erased);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(shown.find("Usage"), std::string::npos);
  EXPECT_LT(shown.find("Usage"), at);
  EXPECT_GT(shown.size(), at + erased.size());  // the closing text follows
  // Only the one key was read.
  EXPECT_EQ(readKey(), 'z');
  // Breaks were ignored while it waited (and the run ends right after).
  EXPECT_TRUE(settings.tempFilesProtected);
}

TEST_F(HelpScreenTest, EndOfInputCountsAsTheKey) {
  EXPECT_EQ(ends([] { showHelp(); }), 16);
  EXPECT_NE(output().find(text(kKeyPrompt)), std::string::npos);
}

TEST_F(HelpScreenTest, LicenceHasNoKeyWait) {
  setInput("k");
  EXPECT_EQ(ends([] { showLicence(); }), 16);
  EXPECT_EQ(output().find(text(kKeyPrompt)), std::string::npos);
  EXPECT_EQ(readKey(), 'k');
}

}  // namespace
