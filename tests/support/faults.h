// Helpers for the fault-injection tests: the log of writes and allocations
// that the test build of both programs keeps on request, whole-directory
// snapshots to prove that a failed run changed nothing, and a fixture with a
// small old archive and files that take every path of an update.
//
// The test build honours three environment variables (src/dos/faults.cpp):
// TARVO_FAIL_WRITE=N makes the N-th write to a regular file come up short (a
// full disk), TARVO_FAIL_ALLOC=N makes the N-th allocation fail, and
// TARVO_FAULT_LOG=FILE lists every counted write and allocation in FILE.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/update_fixture.h"
#include "support/testutil.h"

namespace faults {

// What one run wrote and allocated, in order.
struct FaultLog {
  std::vector<std::string> writes;  // host path of the file each write went to
  std::vector<size_t> allocations;  // bytes asked for
};
FaultLog readFaultLog(const std::string& path);

// A file's bytes (empty when it cannot be read), read quickly also in the
// sanitizer build.
std::vector<uint8_t> contents(const std::string& path);

// Every file under a directory (relative path -> bytes).
using Tree = std::map<std::string, std::vector<uint8_t>>;
Tree snapshot(const std::string& dir);

// Passes when the two snapshots are equal; otherwise names the files added,
// removed and changed.
::testing::AssertionResult sameTree(const Tree& before, const Tree& after);

// Exit code of a wait status: the code, or 128 + the signal.
int exitCodeOf(int status);

// True when the output shows a sanitizer report (a crash, not an exit).
bool sanitizerReport(const std::string& output);

}  // namespace faults

// A directory with an old archive T.ZIP holding KEEP.TXT, SWAP.TXT and
// TINY.TXT, and on disk: SWAP.TXT changed and newer, BIG.TXT (text that
// compresses, large enough to spill into the work file), RND.BIN (random
// bytes: they spill, do not compress and are stored) and NEW.TXT. The
// directories TMP (for -b) and WK (TARVO_TMP, the work files) are empty.
class FaultRun : public UpdateRun {
 protected:
  void SetUp() override;

  // Runs tarvo with `env` (assignments for the shell) and `args`; `input` is
  // its standard input.
  testutil::RunResult run(const std::string& env, const std::string& args,
                          const std::string& input = "");
  // The same run with the fault log on; the log is returned in `log`.
  testutil::RunResult logged(const std::string& env, const std::string& args, faults::FaultLog* log,
                             const std::string& input = "");

  // Records every file of the directory with its bytes and modification time
  // (SetUp does it once the fixture stands), and puts the directory back to
  // that state: files changed or removed written again with their old times,
  // files added removed.
  void save();
  void restore();
  std::vector<uint8_t> oldArchive;  // the saved T.ZIP

  // The entries an archive holds that took every file of the snapshot `files`
  // but the archives: the same bytes under upper-case names.
  static faults::Tree entriesOf(const faults::Tree& files);

  testutil::TempDir scratch;  // the fault log lives outside the directory

 private:
  struct SavedFile {
    std::vector<uint8_t> bytes;
    std::filesystem::file_time_type time;
  };
  std::map<std::string, SavedFile> saved_;
};
