// The repair tool with little memory: the scan and copy buffers shrink in
// 2,048-byte steps and still give the same repaired archive, and every
// out-of-memory exit has its own code and leaves no repaired file behind.
//
// Each run is a child process (the tool ends the process), with the memory
// cap set directly and its console output discarded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive/records.h"
#include "dos/dos.h"
#include "fix/repair.h"
#include "fix/signatures.h"
#include "support/fix_support.h"

namespace {

// Runs the tool on IN.ZIP in `dir` with a memory cap; returns the exit code.
int runLimited(const testutil::TempDir& dir, size_t limit) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setMemoryLimit(limit);
    char name[] = "tarvofix";
    char arg[] = "IN.ZIP";
    char* argv[] = {name, arg, nullptr};
    runRepair(2, argv);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<fixtest::SourceFile> manyFiles() {
  std::vector<fixtest::SourceFile> files;
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-number-%04d.txt", i);
    files.push_back({name, testutil::textBytes(300 + i, static_cast<uint32_t>(i))});
  }
  return files;
}

// The local headers of 200 entries (names of 20 bytes, no extra fields),
// with the central directory cut off, so that the records alive at once are
// exactly one per entry.
class FixMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtest::makeZip(dir, "MADE.ZIP", manyFiles(), "-X");
    auto made = testutil::readFileBytes(dir / "MADE.ZIP");
    auto offsets = fixtest::localOffsets(made);
    ASSERT_EQ(offsets.size(), 200u);
    size_t end = made.size() - 22;
    made.resize(made[end + 16] | (made[end + 17] << 8) | (made[end + 18] << 16));
    testutil::writeFileBytes(dir / "IN.ZIP", made);
    ASSERT_EQ(runLimited(dir, 0), 0);
    reference = testutil::readFileBytes(fixtest::repairedPath(dir));
    std::remove(fixtest::repairedPath(dir).c_str());
  }
  testutil::TempDir dir;
  std::vector<uint8_t> reference;
};

constexpr size_t kNodeSize = sizeof(OffsetNode);
constexpr size_t kRecords = 200 * (sizeof(EntryRecord) + 20);

TEST_F(FixMemory, SmallCopyBufferGivesTheSameArchive) {
  // Room for the records and a copy buffer of 4,096 bytes, not 6,144.
  EXPECT_EQ(runLimited(dir, kRecords + 4096 + 100), 0);
  EXPECT_EQ(testutil::readFileBytes(fixtest::repairedPath(dir)), reference);
}

struct Shortage {
  const char* what;
  size_t limit;
  int exitCode;
};

class FixShortage : public FixMemory, public ::testing::WithParamInterface<Shortage> {};

TEST_P(FixShortage, EndsWithItsCodeAndNoRepairedFile) {
  EXPECT_EQ(runLimited(dir, GetParam().limit), GetParam().exitCode);
  EXPECT_TRUE(fixtest::repairedPath(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixShortage,
    ::testing::Values(Shortage{"scan buffer", 2048 + 3, 3},
                      Shortage{"offset node", 8192 + 4 + 10 * kNodeSize, 2},
                      // All nodes fit, but the records outgrow the scan buffer's room.
                      Shortage{"entry record", 8192 + 4 + 200 * kNodeSize + 100, 4},
                      // Everything but the smallest copy buffer: the repaired file has
                      // been created by then and is removed again.
                      Shortage{"copy buffer", kRecords + 2047, 3}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (auto& c : n)
        if (c == ' ') c = '_';
      return n;
    });

}  // namespace
