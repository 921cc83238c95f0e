/*
 * Supports the fault-injection tests: it parses the log of counted writes and allocations, reads
 * files whole, compares directory snapshots and decodes wait statuses. FaultRun's SetUp builds an
 * old archive with tarvo, then changes and adds files so that an update takes several paths. save
 * records every file's bytes and modification time, and restore puts the directory back to that
 * record between runs. run starts tarvo through a shell in the directory; logged does the same
 * with TARVO_FAULT_LOG pointing at a file in scratch, then reads that file back.
 */
#include "support/faults.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/judges.h"

namespace faults {

FaultLog readFaultLog(const std::string& path) {
  FaultLog log;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Lines are matched by prefix: "write X" keeps X, "alloc N" keeps N as a byte count, and any
    // other line is ignored.
    if (line.rfind("write ", 0) == 0)
      log.writes.push_back(line.substr(6));
    else if (line.rfind("alloc ", 0) == 0)
      log.allocations.push_back(std::stoull(line.substr(6)));
  }
  return log;
}

std::vector<uint8_t> contents(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened yields an empty vector.
  if (!f) return out;
  // Read straight into the vector: element-wise copies are slow in the
  // sanitizer build, and some files here are several megabytes.
  size_t used = 0;
  // Grows the vector by 1 MiB per pass and reads into the new space until fread returns nothing;
  // the final resize drops the unused tail, so a 3000-byte file ends at size 3000.
  for (;;) {
    out.resize(used + (1 << 20));
    size_t n = std::fread(out.data() + used, 1, out.size() - used, f);
    used += n;
    if (n == 0) break;
  }
  std::fclose(f);
  out.resize(used);
  return out;
}

Tree snapshot(const std::string& dir) {
  Tree out;
  // Keys are paths relative to dir with forward slashes, such as sub/a.txt, and only regular files
  // are taken.
  for (const auto& p : std::filesystem::recursive_directory_iterator(dir))
    if (p.is_regular_file())
      out[std::filesystem::relative(p.path(), dir).generic_string()] = contents(p.path().string());
  return out;
}

::testing::AssertionResult sameTree(const Tree& before, const Tree& after) {
  std::ostringstream diff;
  // A name only in after is reported as left behind, a name in both with different bytes as
  // changed, and a name only in before as gone.
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end())
      diff << "  left behind: " << name << " (" << bytes.size() << " bytes)\n";
    else if (it->second != bytes)
      diff << "  changed: " << name << " (" << it->second.size() << " -> " << bytes.size()
           << " bytes)\n";
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) diff << "  gone: " << name << "\n";
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the directory changed:\n" << diff.str();
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A death by signal maps above 128, so SIGSEGV (11) gives 139; any other status gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool sanitizerReport(const std::string& output) {
  return output.find("Sanitizer") != std::string::npos ||
         output.find("runtime error") != std::string::npos;
}

}  // namespace faults

void FaultRun::SetUp() {
  std::filesystem::create_directories(at("tmp"));
  std::filesystem::create_directories(at("wk"));
  put("keep.txt", testutil::textBytes(3000, 1));
  put("swap.txt", testutil::textBytes(5000, 2));
  put("tiny.txt", "tiny");
  // All three files get the same time before the archive is built from them, and that build must
  // exit with 0.
  for (const char* name : {"keep.txt", "swap.txt", "tiny.txt"}) stamp(name, kSomeTime);
  auto r = tarvo("-a t.zip keep.txt swap.txt tiny.txt");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // After archiving, swap.txt gets new content and, with the new files, a time one hour later, so
  // an update sees it as newer.
  put("swap.txt", testutil::textBytes(6000, 3));
  put("big.txt", testutil::textBytes(200000, 4));
  put("rnd.bin", testutil::randomBytes(70000, 5));
  put("new.txt", testutil::textBytes(700, 6));
  for (const char* name : {"swap.txt", "big.txt", "rnd.bin", "new.txt"})
    stamp(name, kSomeTime + 3600);
  save();
}

testutil::RunResult FaultRun::run(const std::string& env, const std::string& args,
                                  const std::string& input) {
  // set -f turns off pathname expansion, so wildcard arguments reach tarvo unexpanded.
  return testutil::runCommand("set -f; " + env + " " + program() + " " + args, dir.path(), input);
}

testutil::RunResult FaultRun::logged(const std::string& env, const std::string& args,
                                     faults::FaultLog* log, const std::string& input) {
  std::string path = scratch / "fault.log";
  // Any earlier log is removed first, so a run that writes no log leaves empty lists rather than
  // stale ones.
  std::filesystem::remove(path);
  auto r = run(env + " TARVO_FAULT_LOG=" + testutil::shellQuote(path), args, input);
  *log = faults::readFaultLog(path);
  return r;
}

void FaultRun::save() {
  saved_.clear();
  for (auto& [name, bytes] : faults::snapshot(dir.path()))
    saved_[name] = {std::move(bytes), std::filesystem::last_write_time(at(name))};
  oldArchive = saved_["t.zip"].bytes;
}

void FaultRun::restore() {
  auto now = faults::snapshot(dir.path());
  for (const auto& [name, bytes] : now)
    if (!saved_.count(name)) std::filesystem::remove(at(name));
  for (const auto& [name, file] : saved_) {
    auto it = now.find(name);
    // Files whose bytes are unchanged are not touched, so their times stay; the others are
    // rewritten and given their saved times back.
    if (it != now.end() && it->second == file.bytes) continue;
    testutil::writeFileBytes(at(name), file.bytes);
    std::filesystem::last_write_time(at(name), file.time);
  }
}

faults::Tree FaultRun::entriesOf(const faults::Tree& all) {
  faults::Tree files;
  for (const auto& [name, bytes] : all)
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".zip") != 0) files[name] = bytes;
  return judges::upperNames(files);
}
