// Injected faults for the test build: a write to a file that comes up short,
// as on a full disk, and an allocation that finds no memory.
//
// Compiled only when TARVO_FAULT_INJECTION is defined (the test build); a
// release build has none of this. The switches come from the environment,
// read at the first write or allocation:
//
//   TARVO_FAIL_WRITE=N  the N-th write to a regular file (counted from 1)
//                       writes half of its bytes and reports that short count;
//                       writes to the console, pipes and devices are not
//                       counted.
//   TARVO_FAIL_ALLOC=N  the N-th allocation of the three allocators fails.
//   TARVO_FAULT_LOG=F   every counted write ("write <host path>") and
//                       allocation ("alloc <bytes>") is appended to file F, one
//                       line each, so that a test learns how many there are and
//                       where they go.
//
// N = 0 (or no variable) fails nothing.
#ifdef TARVO_FAULT_INJECTION

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/hostio.h"

namespace dosio {

namespace {

struct FaultPlan {
  bool read = false;
  unsigned long failWrite = 0;
  unsigned long failAlloc = 0;
  const char* log = nullptr;
  unsigned long writes = 0;
  unsigned long allocations = 0;
};
FaultPlan plan;

unsigned long numberFrom(const char* name) {
  const char* text = getenv(name);
  return text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
}

FaultPlan& currentPlan() {
  if (!plan.read) {
    plan.read = true;
    plan.failWrite = numberFrom("TARVO_FAIL_WRITE");
    plan.failAlloc = numberFrom("TARVO_FAIL_ALLOC");
    plan.log = getenv("TARVO_FAULT_LOG");
  }
  return plan;
}

void logLine(const char* kind, const char* detail) {
  if (plan.log == nullptr) return;
  char line[1200];
  int n = std::snprintf(line, sizeof line, "%s %s\n", kind, detail);
  if (n <= 0) return;
  size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  int fd = open(plan.log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line, length);
  static_cast<void>(written);
  close(fd);
}

}  // namespace

bool injectedWriteFault(int handle) {
  FaultPlan& p = currentPlan();
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  ++p.writes;
  const char* path = openPathOf(handle);
  logLine("write", path != nullptr ? path : "?");
  return p.writes == p.failWrite;
}

bool injectedAllocFault(size_t size) {
  FaultPlan& p = currentPlan();
  ++p.allocations;
  char detail[32];
  std::snprintf(detail, sizeof detail, "%zu", size);
  logLine("alloc", detail);
  return p.allocations == p.failAlloc;
}

}  // namespace dosio

#endif  // TARVO_FAULT_INJECTION
