// tarvofix and Ctrl-Break (SIGINT): a break while the repaired file is being
// written removes it, and the damaged archive is untouched.
//
// On a loaded machine the repair may finish before the break arrives; the
// test then tries again with a larger archive, so the break always lands
// while the file is being written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/fix_support.h"

namespace {

TEST(FixBreak, BreakWhileWritingRemovesTheRepairedFile) {
  for (size_t megabytes = 24; megabytes <= 192; megabytes *= 2) {
    testutil::TempDir dir;
    fixtest::makeZip(dir, "IN.ZIP", {{"big.bin", testutil::randomBytes(megabytes << 20, 3)}},
                     "-0");
    auto before = testutil::readFileBytes(dir / "IN.ZIP");

    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(99);
      freopen("/dev/null", "w", stdout);
      execl(testutil::tarvofixPath().c_str(), "tarvofix", "IN.ZIP", static_cast<char*>(nullptr));
      _exit(98);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fixtest::repairedPath(dir).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the handler ends the run itself";
    EXPECT_EQ(testutil::readFileBytes(dir / "IN.ZIP"), before);
    if (WEXITSTATUS(status) == 0) continue;  // finished before the break: larger input
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_TRUE(fixtest::repairedPath(dir).empty());
    return;
  }
  FAIL() << "the repair always finished before the break arrived";
}

}  // namespace
