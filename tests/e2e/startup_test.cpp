// The real tarvo binary at start-up: the help and licence screens, usage
// errors, the "-#" redirection and the work-directory variable. Every run
// has its standard input closed or redirected, so a run that waited for a key
// would hang the test instead of passing it.
#include <gtest/gtest.h>

#include <string>

#include "support/testutil.h"

namespace {

using testutil::runCommand;
using testutil::TempDir;

const char kBanner[] = "tarvo 1.0";
const char kKeyPrompt[] = "Press any key";
const char kUsage[] = "Usage: tarvo";

std::string tarvo(const std::string& arguments) {
  return testutil::shellQuote(testutil::tarvoPath()) + " " + arguments;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// With no argument there is no archive name: the banner and the help screen,
// exit 16, whether standard input is closed or empty.
TEST(StartupE2e, NoArgumentsShowsBannerAndHelp) {
  TempDir dir;
  for (bool closeStdin : {true, false}) {
    auto r = runCommand(tarvo(""), dir.path(), "", closeStdin);
    EXPECT_EQ(r.exitCode, 16) << r.output;
    EXPECT_TRUE(contains(r.output, kBanner)) << r.output;
    EXPECT_TRUE(contains(r.output, kUsage)) << r.output;
    EXPECT_TRUE(contains(r.output, kKeyPrompt)) << r.output;
  }
}

TEST(StartupE2e, HelpAndLicenceEndWith16) {
  TempDir dir;
  struct {
    const char* arguments;
    bool closeStdin;
    const char* shows;
  } cases[] = {
      {"-h", true, kUsage},
      {"-h", false, kUsage},
      {"-ah ARCHIVE", true, kUsage},
      {"-l", true, "warranty"},
      {"-rl ARCHIVE", false, "warranty"},
  };
  for (const auto& c : cases) {
    auto r = runCommand(tarvo(c.arguments), dir.path(), "", c.closeStdin);
    EXPECT_EQ(r.exitCode, 16) << c.arguments << "\n" << r.output;
    EXPECT_TRUE(contains(r.output, kBanner)) << c.arguments;
    EXPECT_TRUE(contains(r.output, c.shows)) << c.arguments << "\n" << r.output;
  }
  // The key waited for is one byte of standard input; the rest is not read.
  auto r = runCommand(tarvo("-h; head -c 3"), dir.path(), "xyz\n");
  EXPECT_TRUE(contains(r.output, "yz\n")) << r.output;
}

// Usage errors end with the help screen before anything is written.
TEST(StartupE2e, UsageErrorsEndWith16) {
  TempDir dir;
  for (const char* arguments :
       {"-g ARCHIVE", "-e0 ARCHIVE", "-va ARCHIVE", "-s ARCHIVE", "-x ARCHIVE", "-ad ARCHIVE FILE",
        "-a -d ARCHIVE FILE", "-v -u ARCHIVE", "-a -# ARCHIVE", "ARCHIVE -#",
        "-b"
        "0123456789012345678901234567890123456789012345678901234567890123456789 ARCHIVE"}) {
    auto r = runCommand(tarvo(arguments), dir.path(), "", true);
    EXPECT_EQ(r.exitCode, 16) << arguments << "\n" << r.output;
    EXPECT_FALSE(testutil::fileExists(dir / "archive.zip")) << arguments;
    EXPECT_FALSE(testutil::fileExists(dir / "ARCHIVE.ZIP")) << arguments;
  }
}

// "-#" as the first argument sends everything, banner included, to standard
// error: standard output stays empty.
TEST(StartupE2e, HashFirstSendsAllOutputToStandardError) {
  TempDir dir;
  auto toStdout = runCommand(tarvo("-# -h") + " 2>/dev/null", dir.path(), "", true);
  EXPECT_EQ(toStdout.exitCode, 16);
  EXPECT_EQ(toStdout.output, "");

  auto toStderr = runCommand(tarvo("-# -h") + " 1>/dev/null", dir.path(), "", true);
  EXPECT_EQ(toStderr.exitCode, 16);
  EXPECT_TRUE(contains(toStderr.output, kBanner)) << toStderr.output;
  EXPECT_TRUE(contains(toStderr.output, kUsage)) << toStderr.output;

  // Characters after "-#" are ignored; without "-#" output is on standard output.
  auto extra = runCommand(tarvo("-#xyz -l") + " 2>/dev/null", dir.path(), "", true);
  EXPECT_EQ(extra.exitCode, 16);
  EXPECT_EQ(extra.output, "");
  auto plain = runCommand(tarvo("-l") + " 2>/dev/null", dir.path(), "", true);
  EXPECT_TRUE(contains(plain.output, kBanner));
}

// Standard error appended to a log: the log's earlier lines are kept.
TEST(StartupE2e, HashAppendsToARedirectedLog) {
  TempDir dir;
  testutil::writeFileText(dir / "log", "earlier line\n");
  auto r = runCommand(tarvo("-# -l") + " 2>>log", dir.path(), "", true);
  EXPECT_EQ(r.exitCode, 16);
  auto bytes = testutil::readFileBytes(dir / "log");
  std::string log(bytes.begin(), bytes.end());
  EXPECT_EQ(log.rfind("earlier line\n", 0), 0u) << log;
  EXPECT_TRUE(contains(log, kBanner)) << log;
}

TEST(StartupE2e, TooLongWorkDirectoryIsReportedAndIgnored) {
  TempDir dir;
  std::string value(100, 'w');
  auto r = runCommand("TARVO_TMP=" + value + " " + tarvo("-l"), dir.path(), "", true);
  EXPECT_EQ(r.exitCode, 16);
  EXPECT_TRUE(contains(r.output, "Work directory too long")) << r.output;
  EXPECT_TRUE(contains(r.output, value)) << r.output;
}

// SIGTERM acts as Ctrl-Break; while the help screen waits for its key it is
// ignored, and the screen ends normally when the key comes.
TEST(StartupE2e, BreakWhileHelpWaitsIsIgnored) {
  TempDir dir;
  // The FIFO is held open for reading and writing by the shell, so that
  // neither side blocks in open and the key can be sent after the signal.
  std::string script = "mkfifo key; exec 3<>key; " + tarvo("-h") +
                       " <&3 >out 2>&1 & pid=$!; sleep 1; kill -TERM $pid; sleep 0.5; "
                       "echo k >&3; wait $pid; echo \"status $?\"";
  auto r = runCommand(script, dir.path(), "", true);
  EXPECT_TRUE(contains(r.output, "status 16")) << r.output;
  auto bytes = testutil::readFileBytes(dir / "out");
  std::string shown(bytes.begin(), bytes.end());
  EXPECT_TRUE(contains(shown, kKeyPrompt)) << shown;
}

// Out of memory while the options are read ends through the fatal path with
// the code of the place: 10 for the password, 11 for an exclusion.
TEST(StartupE2e, OutOfMemoryDuringTheOptionPass) {
  TempDir dir;
  struct {
    const char* arguments;
    int code;
  } cases[] = {{"-sLongPassword ARCHIVE", 10}, {"-xLongExclusion ARCHIVE", 11}};
  for (const auto& c : cases) {
    auto r = runCommand("TARVO_MEMORY_LIMIT=4 " + tarvo(c.arguments), dir.path(), "", true);
    EXPECT_EQ(r.exitCode, c.code) << c.arguments << "\n" << r.output;
    EXPECT_TRUE(contains(r.output, "tarvo: Out of memory")) << r.output;
    EXPECT_FALSE(contains(r.output, "LongPassword")) << r.output;
    EXPECT_FALSE(testutil::fileExists(dir / "archive.zip"));
  }
}

// The password never appears in what tarvo prints.
TEST(StartupE2e, PasswordIsNeverShown) {
  TempDir dir;
  auto r = runCommand(tarvo("-sTopSecret -g"), dir.path(), "", true);
  EXPECT_EQ(r.exitCode, 16);
  EXPECT_FALSE(contains(r.output, "TopSecret"));
}

}  // namespace
