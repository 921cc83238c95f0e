// Nothing lost: a break, a full disk, an unreadable file or a failed copy-back
// never damages the old archive, never leaves a temporary file behind, and
// never reports a half-done run as done.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/update_fixture.h"

namespace {

// A file system of `bytes` bytes mounted for the test (root only); unmounted
// again at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& where, size_t bytes) : where_(where) {
    std::filesystem::create_directories(where);
    std::string opts = "size=" + std::to_string(bytes);
    mounted_ = mount("tarvo-test", where.c_str(), "tmpfs", 0, opts.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

}  // namespace

TEST_F(UpdateRun, BreakDuringALargeUpdateLeavesTheOldArchiveAndNoTemporaryFile) {
  ASSERT_EQ(
      shell("for f in big0 big1 big2 extra; do head -c 20000000 /dev/urandom >$f; done").exitCode,
      0);
  ASSERT_EQ(tarvo("-a t.zip big*").exitCode, 0);
  auto before = judges::fileBytes(archive());
  auto files = listing();

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(testutil::tarvoPath().c_str(), "tarvo", "-a", "t.zip", "*", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the temporary archive exists and is growing, then break.
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    for (const auto& name : judges::filesEndingWith(dir.path(), ".$$$"))
      if (std::filesystem::file_size(name) > (1 << 20)) seen = true;
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(seen) << "the update ended before it could be interrupted";
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_EQ(code, 128 + SIGINT);
  EXPECT_EQ(judges::fileBytes(archive()), before);
  EXPECT_EQ(listing(), files);
}

TEST_F(UpdateRun, FullDiskEndsWith14AndKeepsTheOldArchive) {
  put("a.txt", "small");
  ASSERT_EQ(tarvo("-a t.zip a.txt").exitCode, 0);
  auto before = testutil::readFileBytes(archive());
  put("big.bin", testutil::randomBytes(3 << 20, 5));
  auto files = listing();

  // At most 1 MB per file written: the temporary archive cannot be finished.
  std::string limited = "sh -c 'trap \"\" XFSZ; ulimit -f 2048; exec \"$0\" \"$@\"' " + program();
  auto r = shell(limited + " -a t.zip big.bin");
  EXPECT_EQ(r.exitCode, 14) << r.output;
  EXPECT_EQ(testutil::readFileBytes(archive()), before);
  EXPECT_EQ(listing(), files);

  // A new archive that cannot be finished is not left behind either.
  r = shell(limited + " -a new.zip big.bin");
  EXPECT_EQ(r.exitCode, 14) << r.output;
  EXPECT_EQ(listing(), files);
}

TEST_F(UpdateRun, UnreadableFileIsSkippedWith18AndTheEntryKeepsItsData) {
  put("locked.txt", "old data");
  put("fine.txt", "fine");
  ASSERT_EQ(tarvo("-a t.zip *.txt").exitCode, 0);
  put("locked.txt", "new data that cannot be read");
  put("lockednew.txt", "a new file that cannot be read");
  put("fine.txt", "fine again");
  chmod(at("locked.txt").c_str(), 0);
  chmod(at("lockednew.txt").c_str(), 0);
  // Root reads any file: run the program as an ordinary user then.
  std::string runner;
  if (geteuid() == 0) {
    chmod(dir.path().c_str(), 0777);
    chmod(archive().c_str(), 0666);
    chmod(at("fine.txt").c_str(), 0666);
    runner = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  auto r = shell(runner + program() + " -a -m t.zip *.txt");
  EXPECT_EQ(r.exitCode, 18) << r.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  auto files = judges::extractAll(archive());
  EXPECT_EQ(std::string(files["LOCKED.TXT"].begin(), files["LOCKED.TXT"].end()), "old data");
  EXPECT_EQ(std::string(files["FINE.TXT"].begin(), files["FINE.TXT"].end()), "fine again");
  EXPECT_EQ(files.count("LOCKEDNEW.TXT"), 0u);
  // Moved: only the file that went into the archive is gone.
  EXPECT_FALSE(testutil::fileExists(at("fine.txt")));
  EXPECT_TRUE(testutil::fileExists(at("locked.txt")));
  EXPECT_TRUE(testutil::fileExists(at("lockednew.txt")));
  // The entry whose file could not be read carries no status bits.
  for (const auto& e : judges::readArchive(archive()).entries)
    if (e.name == "LOCKED.TXT") {
      EXPECT_EQ(e.flags & 0xE000, 0) << e.name;
    }
}

TEST_F(UpdateRun, CopyBackFromTheTemporaryDirectory) {
  std::filesystem::create_directories(at("tmp"));
  put("a.txt", "a");
  ASSERT_EQ(tarvo("-a t.zip a.txt").exitCode, 0);
  put("b.txt", "b");
  auto r = tarvo("-a -btmp/ t.zip b.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(judges::testersAccept(archive()));
  EXPECT_EQ(judges::extractAll(archive()).size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(at("tmp")));
}

TEST_F(UpdateRun, CopyBackThatDoesNotFitLeavesTheOldArchive) {
  SmallDisk disk(at("disk"), 1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "needs a small file system (root)";
  std::filesystem::create_directories(at("tmp"));
  put("disk/a.txt", "a");
  ASSERT_EQ(tarvo("-a disk/t.zip disk/a.txt").exitCode, 0);
  std::string old = judges::findFile(at("disk"), "t.zip");
  auto before = testutil::readFileBytes(old);
  put("big.bin", testutil::randomBytes(2 << 20, 7));
  auto r = tarvo("-a -btmp/ disk/t.zip big.bin");
  EXPECT_EQ(r.exitCode, 14) << r.output;
  EXPECT_EQ(testutil::readFileBytes(old), before);
  EXPECT_TRUE(std::filesystem::is_empty(at("tmp")));
}

TEST_F(UpdateRun, FailedCopyBackKeepsTheTemporaryArchive) {
  SmallDisk disk(at("disk"), 1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "needs a small file system (root)";
  std::filesystem::create_directories(at("tmp"));
  // The old archive has a second link on the same disk, so deleting it frees
  // nothing and the copy-back runs out of room although the space test
  // passed (it counts the old archive's size as room).
  put("first.bin", testutil::randomBytes(500000, 1));
  ASSERT_EQ(tarvo("-a disk/t.zip first.bin").exitCode, 0);
  std::string old = judges::findFile(at("disk"), "t.zip");
  std::filesystem::create_hard_link(old, at("disk/link.zip"));
  put("second.bin", testutil::randomBytes(400000, 2));
  auto r = tarvo("-a -btmp/ disk/t.zip second.bin");
  EXPECT_EQ(r.exitCode, 14) << r.output;
  auto kept = judges::filesEndingWith(at("tmp"), ".$$$");
  ASSERT_EQ(kept.size(), 1u) << r.output;
  // The message names the kept file.
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  EXPECT_NE(upper(r.output).find(upper(std::filesystem::path(kept[0]).filename().string())),
            std::string::npos)
      << r.output;
  ASSERT_TRUE(judges::testersAccept(kept[0]));
  EXPECT_EQ(judges::extractAll(kept[0]).size(), 2u);
  // No half-written archive under the archive's name.
  EXPECT_EQ(judges::findFile(at("disk"), "t.zip"), "");
}
