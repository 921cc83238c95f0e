// A full disk at every write of an update in turn: each write to a file
// (the new archive, the temporary archive, the work file, the copy-back into
// the archive) is made to come up short, one run per write. Every such run
// ends with 14 and leaves the directory exactly as it was: the old archive
// byte for byte, no temporary archive, no work file, no new archive. A failure
// while -b copies the finished archive back (the old one is already gone) keeps
// the complete temporary archive and says where it is. Once the failing write
// lies past the last one, the run succeeds with the same archive as a run
// without faults.
#include <cctype>
#include <filesystem>

#include "archive/writer.h"
#include "support/faults.h"

namespace {

// Room for Shrink's table and buffers of 8 to 10 KB only: the update writes
// in many small pieces, so a fault lands in every part of it.
const std::string kSmallBuffers =
    "TARVO_MEMORY_LIMIT=" + std::to_string(kShrinkTableParagraphs * 16 + 30000);

struct WriteCase {
  const char* name;
  const char* args;
  bool smallBuffers;
  const char* made;  // the archive the run writes
};

class FaultsWrite : public FaultRun, public ::testing::WithParamInterface<WriteCase> {};

std::string upper(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

bool inDirectory(const std::string& path, const char* dirName) {
  return path.rfind(std::string(dirName) + "/", 0) == 0;
}

TEST_P(FaultsWrite, EveryWriteFailingInTurnLeavesEverythingAsItWas) {
  const WriteCase& c = GetParam();
  std::string env = "TARVO_TMP=wk";
  if (c.smallBuffers) env += " " + kSmallBuffers;
  bool copyBack = std::string(c.args).find("-b") != std::string::npos;
  auto before = faults::snapshot(dir.path());

  // A run without faults: the writes it makes and the archive it gives.
  faults::FaultLog log;
  auto r = logged(env, c.args, &log);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string made = archive(c.made);
  ASSERT_TRUE(judges::testersAccept(made));
  EXPECT_EQ(judges::extractAll(made), entriesOf(before));
  auto reference = faults::contents(made);
  size_t toWork = 0, toTemp = 0, toArchive = 0;
  for (const auto& w : log.writes) {
    if (inDirectory(w, "wk"))
      ++toWork;
    else if (w.size() > 4 && w.compare(w.size() - 4, 4, ".$$$") == 0)
      ++toTemp;
    else
      ++toArchive;
  }
  // The fixture takes every path: compressed data spill into the work file
  // (with small buffers more than once), and the archive is written where the
  // command says.
  EXPECT_GE(toWork, c.smallBuffers ? 4u : 1u);
  EXPECT_EQ(toTemp > 0, std::string(c.made) == "t.zip");
  EXPECT_EQ(toArchive > 0, std::string(c.made) != "t.zip" || copyBack);

  restore();
  for (size_t n = 1; n <= log.writes.size(); ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(log.writes.size()) +
                 ", to " + log.writes[n - 1]);
    r = run(env + " TARVO_FAIL_WRITE=" + std::to_string(n), c.args);
    EXPECT_EQ(r.exitCode, 14) << r.output;
    EXPECT_NE(r.output.find("Write error"), std::string::npos) << r.output;
    const std::string& target = log.writes[n - 1];
    if (copyBack && !inDirectory(target, "tmp") && !inDirectory(target, "wk")) {
      // The old archive was deleted to make room for the copy: the complete
      // temporary archive is all there is, and it stays.
      EXPECT_EQ(archive(), "");
      auto kept = judges::filesEndingWith(at("tmp"), ".$$$");
      ASSERT_EQ(kept.size(), 1u) << r.output;
      EXPECT_EQ(faults::contents(kept[0]), reference);
      EXPECT_NE(upper(r.output).find("KEPT AS TMP/T.$$$"), std::string::npos) << r.output;
      std::filesystem::remove(kept[0]);
      restore();
    }
    EXPECT_TRUE(faults::sameTree(before, faults::snapshot(dir.path())));
  }

  r = run(env + " TARVO_FAIL_WRITE=" + std::to_string(log.writes.size() + 1), c.args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(faults::contents(archive(c.made)), reference);
  EXPECT_TRUE(std::filesystem::is_empty(at("tmp")));
  EXPECT_TRUE(std::filesystem::is_empty(at("wk")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultsWrite,
    ::testing::Values(
        WriteCase{"NewArchive", "-a new.zip *.txt rnd.bin", true, "new.zip"},
        WriteCase{"Replace", "-a t.zip swap.txt big.txt rnd.bin new.txt", true, "t.zip"},
        WriteCase{"CopyBack", "-a -btmp t.zip swap.txt big.txt rnd.bin new.txt", true, "t.zip"},
        WriteCase{"CopyBackLargeBuffers", "-u -btmp/ t.zip *.txt rnd.bin", false, "t.zip"},
        // The files go only once the archive is complete.
        WriteCase{"Move", "-m t.zip *.txt rnd.bin", true, "t.zip"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using FaultsComment = FaultRun;

// The archive comment alone is rewritten in the archive itself: a write that
// fails puts the old end record back, so the archive keeps its old comment.
TEST_F(FaultsComment, FailedWriteKeepsTheOldComment) {
  auto r = run("", "-z t.zip", "the comment the archive has before the run\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  save();
  auto before = faults::snapshot(dir.path());
  for (const char* comment : {"shorter\r\n",
                              "a new comment that is a good deal longer than the one "
                              "the archive had before\r\n"}) {
    SCOPED_TRACE(comment);
    faults::FaultLog log;
    r = logged("", "-z t.zip", &log, comment);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(judges::testersAccept(archive()));
    auto reference = faults::contents(archive());
    ASSERT_FALSE(log.writes.empty());
    restore();
    for (size_t n = 1; n <= log.writes.size(); ++n) {
      r = run("TARVO_FAIL_WRITE=" + std::to_string(n), "-z t.zip", comment);
      EXPECT_EQ(r.exitCode, 14) << r.output;
      EXPECT_TRUE(faults::sameTree(before, faults::snapshot(dir.path())));
      ASSERT_TRUE(judges::testersAccept(archive()));
    }
    r = run("TARVO_FAIL_WRITE=" + std::to_string(log.writes.size() + 1), "-z t.zip", comment);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(faults::contents(archive()), reference);
    restore();
  }
}

// A move that finds nothing new to write still changes the archive comment
// and then deletes the files that are in the archive already; a comment
// write that fails deletes nothing.
TEST_F(FaultsComment, MoveWithOnlyACommentChange) {
  const std::string args = "-u -m -z t.zip keep.txt tiny.txt";
  const std::string comment = "moved\r\n";
  auto before = faults::snapshot(dir.path());
  faults::FaultLog log;
  auto r = logged("", args, &log, comment);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_FALSE(log.writes.empty());
  restore();
  for (size_t n = 1; n <= log.writes.size(); ++n) {
    r = run("TARVO_FAIL_WRITE=" + std::to_string(n), args, comment);
    EXPECT_EQ(r.exitCode, 14) << r.output;
    EXPECT_TRUE(faults::sameTree(before, faults::snapshot(dir.path())));
  }
  r = run("TARVO_FAIL_WRITE=" + std::to_string(log.writes.size() + 1), args, comment);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(testutil::fileExists(at("keep.txt")));
  EXPECT_FALSE(testutil::fileExists(at("tiny.txt")));
  EXPECT_TRUE(testutil::fileExists(at("swap.txt")));
  ASSERT_TRUE(judges::testersAccept(archive()));
  auto written = judges::readArchive(archive());
  EXPECT_EQ(std::string(written.comment.begin(), written.comment.end()), "moved");
  auto entries = judges::extractAll(archive());
  EXPECT_EQ(entries["KEEP.TXT"], before["keep.txt"]);
  EXPECT_EQ(entries["TINY.TXT"], before["tiny.txt"]);
}

}  // namespace
