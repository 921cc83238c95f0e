// The process around the programs: start-up of the host handles, the
// environment, Ctrl-Break (SIGINT, SIGTERM, SIGHUP), the end of the process,
// and raw reads and writes on the console handles.
//
// The break handler runs the program's own handler (which removes the
// temporary files through closeAndDelete, itself async-signal-safe) with the
// layer's "in break handler" flag set, so that closeAndDelete leaves the
// directory cache alone. A nonzero answer ignores the break; otherwise the
// terminal is put back in case a key read had switched it to raw mode, and
// the process ends with status 128 + the signal number.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "dos/dos.h"
#include "dos/hostio.h"

namespace {

int (*breakCallback)() = nullptr;
ProcessEndHook endHook = nullptr;

// The terminal settings to restore while a raw key read is in progress.
struct termios savedTerminal;
volatile sig_atomic_t rawTerminal = -1;

void restoreTerminal() {
  int fd = rawTerminal;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &savedTerminal);
}

void onBreakSignal(int signalNumber) {
  int savedErrno = errno;
  dosio::inBreakHandler = 1;
  int ignore = breakCallback != nullptr ? breakCallback() : 0;
  dosio::inBreakHandler = 0;
  if (ignore != 0) {
    errno = savedErrno;
    return;
  }
  restoreTerminal();
  _exit(128 + signalNumber);
}

// Reads one byte, retrying after signals: 0..255, or -1 at the end of input.
int readOneByte(int handle) {
  uint8_t byte;
  ssize_t r;
  do {
    r = read(handle, &byte, 1);
  } while (r < 0 && errno == EINTR);
  return r == 1 ? byte : -1;
}

}  // namespace

void initDos() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free descriptor, which is this one.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
  signal(SIGPIPE, SIG_IGN);
  if (const char* text = getenv("TARVO_MEMORY_LIMIT")) {
    char* end = nullptr;
    errno = 0;
    unsigned long long bytes = strtoull(text, &end, 10);
    if (errno == 0 && end != text && *end == 0 && text[0] >= '0' && text[0] <= '9')
      setMemoryLimit(static_cast<size_t>(bytes));
  }
}

const char* getEnvironment(const char* name) {
  return getenv(name);
}

void installBreak(int (*onBreak)()) {
  breakCallback = onBreak;
  struct sigaction action = {};
  action.sa_handler = onBreakSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void setProcessEndHook(ProcessEndHook hook) {
  endHook = hook;
}

void endProcess(int code) {
  if (endHook != nullptr) endHook(code);
  _exit(code);
}

long writeHandle(int handle, const void* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t w = write(handle, static_cast<const char*>(data) + done, count - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return done > 0 ? static_cast<long>(done) : -1;
    done += static_cast<size_t>(w);
  }
  return static_cast<long>(done);
}

long readHandle(int handle, void* data, size_t count) {
  ssize_t r;
  do {
    r = read(handle, data, count);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

bool isTerminal(int handle) {
  return isatty(handle) != 0;
}

int readRawKey(int handle) {
  struct termios normal;
  if (!isatty(handle) || tcgetattr(handle, &normal) != 0) return readOneByte(handle);
  struct termios raw = normal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  savedTerminal = normal;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rawTerminal = handle;
  tcsetattr(handle, TCSANOW, &raw);
  int key = readOneByte(handle);
  tcsetattr(handle, TCSANOW, &normal);
  rawTerminal = -1;
  return key;
}
