// No memory at every allocation in turn, one run per allocation, for tarvo
// and tarvofix. A run either gets by (the update buffers step down to a
// smaller block and give the same archive; without room for Shrink's table,
// Shrink is left out and the archive is still complete) or ends with the
// out-of-memory code of the place and leaves the directory exactly as it was.
// Once the failing allocation lies past the last one, the run succeeds.
#include <filesystem>

#include "archive/writer.h"
#include "support/faults.h"
#include "support/fix_support.h"

namespace {

struct MemoryCase {
  const char* name;
  const char* args;
  const char* input;          // standard input (comments)
  const char* made;           // the archive the run writes
  bool subdirectory = false;  // a file SUB/DEEP.TXT for -r to find
};

class FaultsMemory : public FaultRun, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(FaultsMemory, EveryAllocationFailingInTurn) {
  const MemoryCase& c = GetParam();
  const std::string env = "TARVO_TMP=wk";
  if (c.subdirectory) {
    put("sub/deep.txt", testutil::textBytes(2000, 8));
    save();
  }
  auto before = faults::snapshot(dir.path());

  faults::FaultLog log;
  auto r = logged(env, c.args, &log, c.input);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string made = archive(c.made);
  ASSERT_TRUE(judges::testersAccept(made));
  auto reference = faults::contents(made);
  auto entries = judges::extractAll(made);
  ASSERT_FALSE(log.allocations.empty());

  restore();
  int failures = 0;
  for (size_t n = 1; n <= log.allocations.size(); ++n) {
    size_t bytes = log.allocations[n - 1];
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                 std::to_string(log.allocations.size()) + ", " + std::to_string(bytes) + " bytes");
    r = run(env + " TARVO_FAIL_ALLOC=" + std::to_string(n), c.args, c.input);
    EXPECT_FALSE(faults::sanitizerReport(r.output)) << r.output;
    if (r.exitCode == 0) {
      made = archive(c.made);
      ASSERT_TRUE(judges::testersAccept(made));
      if (bytes == kShrinkTableParagraphs * 16) {
        // Shrink is left out: the small file is imploded or stored instead.
        EXPECT_EQ(judges::extractAll(made), entries);
        for (const auto& e : judges::readArchive(made).entries) EXPECT_NE(e.method, 1) << e.name;
      } else {
        // A smaller buffer block gives the very same archive.
        EXPECT_EQ(faults::contents(made), reference);
      }
      EXPECT_TRUE(std::filesystem::is_empty(at("tmp")));
      EXPECT_TRUE(std::filesystem::is_empty(at("wk")));
      restore();
    } else {
      ++failures;
      EXPECT_GE(r.exitCode, 4) << r.output;
      EXPECT_LE(r.exitCode, 11) << r.output;
      EXPECT_NE(r.output.find("Out of memory"), std::string::npos) << r.output;
      EXPECT_TRUE(faults::sameTree(before, faults::snapshot(dir.path())));
    }
  }
  EXPECT_GT(failures, 0);

  r = run(env + " TARVO_FAIL_ALLOC=" + std::to_string(log.allocations.size() + 1), c.args, c.input);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(faults::contents(archive(c.made)), reference);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultsMemory,
    ::testing::Values(MemoryCase{"NewArchive", "-a new.zip *.txt rnd.bin", "", "new.zip"},
                      MemoryCase{"CopyBack", "-a -btmp -xnone t.zip *.txt rnd.bin", "", "t.zip"},
                      MemoryCase{"Recurse", "-a -r new.zip *.txt", "", "new.zip", true},
                      MemoryCase{"Delete", "-d t.zip keep.txt", "", "t.zip"},
                      MemoryCase{"FileComments", "-a -c t.zip swap.txt new.txt",
                                 "first\r\nsecond\r\n", "t.zip"},
                      MemoryCase{"Comments", "-a -z t.zip new.txt", "archive comment\r\n", "t.zip"},
                      MemoryCase{"CommentOnly", "-z t.zip", "archive comment\r\n", "t.zip"}),
    [](const auto& info) { return std::string(info.param.name); });

// The repair tool: its scan and copy buffers step down (the same repaired
// archive), every other shortage ends with 2, 3 or 4; a write that fails ends
// with 7. Either way no repaired file is left and the damaged archive is
// untouched.
TEST(FaultsFix, EveryAllocationAndWriteFailingInTurn) {
  testutil::TempDir dir;
  testutil::TempDir scratch;
  fixtest::makeZip(dir, "IN.ZIP", fixtest::sampleFiles(7));
  std::string fix = testutil::shellQuote(testutil::tarvofixPath()) + " IN.ZIP";
  std::string logPath = scratch / "fault.log";
  auto r = testutil::runCommand("TARVO_FAULT_LOG=" + testutil::shellQuote(logPath) + " " + fix,
                                dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto log = faults::readFaultLog(logPath);
  std::string repaired = fixtest::repairedPath(dir);
  ASSERT_TRUE(fixtest::judgesAccept(repaired));
  auto reference = faults::contents(repaired);
  std::filesystem::remove(repaired);
  auto before = faults::snapshot(dir.path());
  ASSERT_FALSE(log.allocations.empty());
  ASSERT_FALSE(log.writes.empty());

  struct Kind {
    const char* variable;
    size_t count;
  };
  for (Kind kind : {Kind{"TARVO_FAIL_ALLOC", log.allocations.size()},
                    Kind{"TARVO_FAIL_WRITE", log.writes.size()}}) {
    bool writes = std::string(kind.variable) == "TARVO_FAIL_WRITE";
    for (size_t n = 1; n <= kind.count + 1; ++n) {
      SCOPED_TRACE(std::string(kind.variable) + "=" + std::to_string(n));
      r = testutil::runCommand(std::string(kind.variable) + "=" + std::to_string(n) + " " + fix,
                               dir.path());
      EXPECT_FALSE(faults::sanitizerReport(r.output)) << r.output;
      if (n > kind.count) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
      }
      if (r.exitCode == 0) {
        // Past the last one, or a buffer that stepped down: the same archive.
        EXPECT_TRUE(n > kind.count || !writes) << r.output;
        EXPECT_EQ(faults::contents(fixtest::repairedPath(dir)), reference);
        std::filesystem::remove(fixtest::repairedPath(dir));
      } else if (writes) {
        EXPECT_EQ(r.exitCode, 7) << r.output;
      } else {
        EXPECT_GE(r.exitCode, 2) << r.output;
        EXPECT_LE(r.exitCode, 4) << r.output;
      }
      EXPECT_TRUE(faults::sameTree(before, faults::snapshot(dir.path())));
    }
  }
}

}  // namespace
