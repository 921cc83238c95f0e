// Ctrl-C (SIGINT) at a spread of moments during an update with -b: each run
// either ends with 130 and leaves the directory exactly as it was (the old
// archive byte for byte, no temporary archive, no work file), or, when the
// signal comes while the finished archive is copied back over the old one or
// after that, completes with the same archive as a run left alone. Never a
// half-written archive, never a lost one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "support/faults.h"

namespace {

using Clock = std::chrono::steady_clock;

class FaultsBreak : public FaultRun {
 protected:
  // The old archive also holds a large stored entry (put there by Info-ZIP
  // zip, which is quicker at storing it), so that copying the finished archive
  // back takes a good part of the run.
  void SetUp() override {
    FaultRun::SetUp();
    if (HasFatalFailure()) return;
    put("bulk.bin", testutil::randomBytes(8 << 20, 9));
    auto r = shell("zip -q -0 -X t.zip bulk.bin");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    save();
    before = faults::snapshot(dir.path());
  }

  // Starts the update; standard input and output are /dev/null.
  pid_t start() {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setenv("TARVO_TMP", "wk", 1);
      execl(testutil::tarvoPath().c_str(), "tarvo", "-a", "-btmp", "t.zip", "*.txt", "rnd.bin",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  static int wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return faults::exitCodeOf(status);
  }

  // The outcome of a run that was sent a break: nothing changed, or the
  // complete new archive in place. Returns true for the first.
  bool judge(int code, const std::vector<uint8_t>& reference) {
    auto after = faults::snapshot(dir.path());
    bool untouched = faults::sameTree(before, after);
    if (code == 130 && untouched) return true;
    // Completed: the new archive and nothing else changed.
    EXPECT_TRUE(code == 0 || code == 130) << "exit code " << code;
    EXPECT_EQ(faults::contents(archive()), reference);
    after.erase("t.zip");
    auto rest = before;
    rest.erase("t.zip");
    EXPECT_TRUE(faults::sameTree(rest, after));
    return false;
  }

  faults::Tree before;
};

TEST_F(FaultsBreak, AtASpreadOfMomentsDuringAnUpdateWithCopyBack) {
  // Runs left alone: how long one takes (the longer of two), and the archive
  // it gives.
  Clock::duration duration{};
  std::vector<uint8_t> reference;
  for (int i = 0; i < 2; ++i) {
    auto started = Clock::now();
    ASSERT_EQ(wait(start()), 0);
    duration = std::max(duration, Clock::now() - started);
    ASSERT_TRUE(judges::testersAccept(archive()));
    if (i > 0) {
      EXPECT_EQ(faults::contents(archive()), reference);
    }
    reference = faults::contents(archive());
    restore();
  }
  EXPECT_NE(reference, oldArchive);

  constexpr int kMoments = 20;
  int interrupted = 0;
  for (int i = 0; i < kMoments; ++i) {
    // From the very start to well past the end of a run left alone.
    auto delay = duration * i * 3 / (2 * (kMoments - 1));
    SCOPED_TRACE(
        "break after " +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
        " us");
    pid_t pid = start();
    std::this_thread::sleep_for(delay);
    kill(pid, SIGINT);
    if (judge(wait(pid), reference)) ++interrupted;
    restore();
  }
  // The early breaks, at least, stop the run.
  EXPECT_GT(interrupted, 0);
  std::cout << "[          ] " << interrupted << " of " << kMoments
            << " runs were stopped by the break\n";
}

TEST_F(FaultsBreak, DuringTheCopyBackIsIgnored) {
  auto r = run("TARVO_TMP=wk", "-a -btmp t.zip *.txt rnd.bin");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto reference = faults::contents(archive());
  restore();
  struct stat old;
  ASSERT_EQ(stat(at("t.zip").c_str(), &old), 0);

  // Watch for the old archive to go (the copy-back deletes it and creates the
  // archive anew), then break at once.
  pid_t pid = start();
  bool caught = false;
  auto running = [pid] {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  };
  while (!caught && running()) {
    struct stat now;
    caught = stat(at("t.zip").c_str(), &now) != 0 || now.st_ino != old.st_ino;
  }
  if (caught) kill(pid, SIGINT);
  int code = wait(pid);
  ASSERT_TRUE(caught) << "the run ended before its copy-back was seen";
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(judge(code, reference));
}

}  // namespace
