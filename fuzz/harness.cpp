// The shared fuzz harness (see the header).
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/texts.h"

// Weak, so that a target without the catalogue (the repair tool's) does not
// pull it in, and with it a second definition of the repair tool's output
// file record.
extern "C++" __attribute__((weak)) void resetCatalogue();

namespace fuzzing {

namespace {

std::string scratchDir;
size_t memoryBaseline = 0;
bool reportGrowth = false;

int startDir = -1;  // the directory libFuzzer was started in

[[noreturn]] void die(const char* what) {
  fail(std::string("fuzz harness: ") + what);
}

void endHook(int code) {
  throw ProcessEnded{code};
}

void tarvoOutOfMemory(int code) {
  fatalError(fatalTexts.outOfMemory, code);
}

int removeEntry(const char* path, const struct stat*, int, FTW*) {
  return remove(path);
}

// Back to the start directory, and the scratch directory removed.
void removeScratch() {
  if (scratchDir.empty()) return;
  if (startDir >= 0 && fchdir(startDir) != 0) return;
  nftw(scratchDir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  scratchDir.clear();
}

}  // namespace

void setUp() {
  if (scratchDir.empty()) {
    startDir = open(".", O_RDONLY | O_DIRECTORY);
    char pattern[] = "/tmp/tarvo-fuzz-XXXXXX";
    if (startDir < 0 || !mkdtemp(pattern)) die("cannot make the scratch directory");
    scratchDir = pattern;
    std::atexit(removeScratch);

    int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0) die("cannot read standard input from /dev/null");
    if (null != 0) close(null);

    initDos();
    setProcessEndHook(endHook);
    connectTexts();
    reportGrowth = std::getenv("TARVO_FUZZ_REPORT_GROWTH") != nullptr;
    resetState();
    memoryBaseline = memoryInUse();
  }
  if (chdir(scratchDir.c_str()) != 0) die("cannot enter the scratch directory");
}

void resetState() {
  if (resetCatalogue) resetCatalogue();
  resetSettings();
  closeFile(archiveFile.handle);
  archiveFile.handle = kNoHandle;
  resetDosState();
  setMemoryLimit(0);
  flushConsole();
  outputHandle = -1;
  spinnerIndex = 0;
  fatalCleanup = nullptr;
  outOfMemoryHandler = tarvoOutOfMemory;
}

void markMemoryBaseline() {
  memoryBaseline = memoryInUse();
}

void finishInput() {
  // Descriptors are taken lowest first, so a run that left one open shows as
  // a raised lowest free descriptor; only then is the table read. Only files
  // of the scratch directory are closed: anything else belongs to libFuzzer.
  static int lowestFree = -1;
  int probe = fcntl(0, F_DUPFD, 0);
  if (probe >= 0) close(probe);
  if (lowestFree < 0) lowestFree = probe;
  if (probe > lowestFree) {
    if (DIR* dir = opendir("/proc/self/fd")) {
      int own = dirfd(dir);
      while (dirent* entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        if (fd < lowestFree || fd == own) continue;
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::strncmp(target, scratchDir.c_str(), scratchDir.size()) == 0) close(fd);
      }
      closedir(dir);
    }
  }

  size_t now = memoryInUse();
  if (reportGrowth && now > memoryBaseline) {
    std::fprintf(stderr, "fuzz harness: %zu bytes held above the baseline\n", now - memoryBaseline);
  }
  if (now > memoryBaseline + kLeakLimit) die("memory held by the program grows without bound");
  if (fchdir(startDir) != 0) die("cannot return to the start directory");
}

void fail(const std::string& what) {
  removeScratch();
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void putHostFile(const char* hostName, const uint8_t* data, size_t size) {
  int fd = open(hostName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create an input file");
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) die("cannot write an input file");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void removeHostFile(const char* hostName) {
  unlink(hostName);
}

std::vector<std::string> splitInput(const uint8_t* data, size_t size, char separator) {
  std::vector<std::string> texts(1);
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == separator)
      texts.emplace_back();
    else
      texts.back().push_back(static_cast<char>(data[i]));
  }
  return texts;
}

}  // namespace fuzzing

// Crash inputs are written by libFuzzer relative to the current directory,
// which is the scratch directory while an input runs. Unless the command line
// says where they go, they go to the directory the fuzzer was started in.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0 ||
        std::strncmp((*argv)[i], "-exact_artifact_path=", 21) == 0)
      return 0;
  }
  char here[4096];
  if (!getcwd(here, sizeof here)) return 0;
  static std::string flag = std::string("-artifact_prefix=") + here + "/";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}
