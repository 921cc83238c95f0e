// File handles over host file descriptors: open, create, read, write, seek,
// delete and rename, the archive's cached position, and the table of open
// files that the break handler uses.
//
// Handles are the host's descriptors. Every name goes through the
// case-insensitive resolution of names.h, and every create, delete and rename
// is reported back to its directory cache. Opens refuse what a DOS drive
// could not hold: directories, sockets and block devices (access denied, so
// that no caller mistakes them for a missing file and creates over them); a
// FIFO may be read or written (a list file, the output device) but not opened
// for both, as an archive to be changed is. Opens never block on a FIFO
// without a peer.
//
// Creating holds back the break signals from the host's create until the
// handle is stored (createFile) or the name is in the caller's buffer
// (createUniqueFile), so a break in between cannot leave a file behind that
// the program's clean-up does not know of.
//
// The open-file table holds, for each handle this layer opened, the host path
// it was opened under, in fixed buffers written before the handle is
// published; closeAndDelete reads only this table, so the break handler can
// call it.
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos/hostio.h"
#include "dos/names.h"

int lastError = 0;
FileRecord archiveFile;
uint32_t archivePosition = 0;
uint32_t archiveHostSeeks = 0;

namespace dosio {

volatile sig_atomic_t inBreakHandler = 0;

int dosErrorOf(int hostErrno) {
  switch (hostErrno) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
      return kErrAccessDenied;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 12;
    case EXDEV:
      return 17;
    case ENOSPC:
    case EDQUOT:
      return 39;
    case EEXIST:
    case ENOTEMPTY:
      return 80;
    default:
      return 31;
  }
}

namespace {

constexpr int kOpenSlots = 64;
constexpr size_t kSlotPathSize = 1024;

// A handle of 0 marks a free slot (no file of this layer ever gets handle 0).
struct OpenSlot {
  volatile sig_atomic_t handle;
  char path[kSlotPathSize];
};
OpenSlot openSlots[kOpenSlots];

}  // namespace

void forgetOpen(int handle) {
  if (handle <= 0) return;
  for (OpenSlot& slot : openSlots)
    if (slot.handle == handle) slot.handle = 0;
}

void rememberOpen(int handle, const std::string& hostPath) {
  // The host reuses a number only after it was closed: whatever was listed
  // under it is gone.
  forgetOpen(handle);
  if (handle <= 0 || hostPath.size() >= kSlotPathSize) return;
  for (OpenSlot& slot : openSlots) {
    if (slot.handle != 0) continue;
    std::memcpy(slot.path, hostPath.c_str(), hostPath.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.handle = handle;
    return;
  }
}

const char* openPathOf(int handle) {
  if (handle <= 0) return nullptr;
  for (OpenSlot& slot : openSlots)
    if (slot.handle == handle) return slot.path;
  return nullptr;
}

void renameOpen(const std::string& from, const std::string& to) {
  for (OpenSlot& slot : openSlots) {
    int handle = slot.handle;
    if (handle == 0 || from != slot.path) continue;
    slot.handle = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (to.size() >= kSlotPathSize) continue;
    std::memcpy(slot.path, to.c_str(), to.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.handle = handle;
  }
}

void resetOpenTable() {
  for (OpenSlot& slot : openSlots) slot.handle = 0;
}

}  // namespace dosio

using dosio::dosErrorOf;
using dosnames::hostOrDot;
using dosnames::resolvePath;

namespace {

int fail(int hostErrno) {
  lastError = dosErrorOf(hostErrno);
  return lastError;
}

// Checks what a freshly opened descriptor names and makes it blocking.
// Returns 0, or the error number after closing the descriptor.
int admit(int fd, int access) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return fail(e);
  }
  bool ok =
      S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || (S_ISFIFO(st.st_mode) && access != O_RDWR);
  if (!ok) {
    close(fd);
    return fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
  }
  // The descriptor was opened with no status flag but O_NONBLOCK.
  fcntl(fd, F_SETFL, 0);
  return 0;
}

// Holds back SIGINT, SIGTERM and SIGHUP while it lives (or until release).
class BreakHold {
 public:
  BreakHold() {
    sigset_t breaks;
    sigemptyset(&breaks);
    sigaddset(&breaks, SIGINT);
    sigaddset(&breaks, SIGTERM);
    sigaddset(&breaks, SIGHUP);
    sigprocmask(SIG_BLOCK, &breaks, &saved_);
  }
  ~BreakHold() { release(); }
  BreakHold(const BreakHold&) = delete;
  BreakHold& operator=(const BreakHold&) = delete;
  void release() {
    if (held_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
    held_ = false;
  }

 private:
  sigset_t saved_;
  bool held_ = true;
};

// Next candidate for a unique name: eight characters of A-Z and 0-9.
void uniqueName(char out[9]) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static uint64_t state = 0;
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    seed = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
  }
  state = state * 6364136223846793005ULL + 1442695040888963407ULL + seed;
  uint64_t bits = state;
  for (int i = 0; i < 8; ++i) {
    out[i] = kAlphabet[bits % 36];
    bits /= 36;
  }
  out[8] = 0;
}

}  // namespace

int openFile(const char* path, uint16_t mode) {
  int access;
  switch (mode & 3) {
    case 0:
      access = O_RDONLY;
      break;
    case 1:
      access = O_WRONLY;
      break;
    case 2:
      access = O_RDWR;
      break;
    default:
      lastError = 12;
      return kNoHandle;
  }
  std::string host = resolvePath(path);
  int fd = open(host.c_str(), access | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    fail(errno);
    return kNoHandle;
  }
  if (admit(fd, access) != 0) return kNoHandle;
  dosio::rememberOpen(fd, host);
  return fd;
}

int createFile(const char* path, uint16_t attributes, int* handle) {
  std::string host = resolvePath(path);
  if (host.empty()) return fail(ENOENT);
  mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  BreakHold hold;
  int fd = open(host.c_str(),
                O_CREAT | O_TRUNC | O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) {
    // ELOOP: a symbolic link stands at the name; refuse it as access denied.
    return fail(errno == ELOOP ? EACCES : errno);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(EACCES);
  }
  fcntl(fd, F_SETFL, 0);
  dosio::rememberOpen(fd, host);
  *handle = fd;
  hold.release();
  dosnames::noteAdded(host);
  return 0;
}

int createUniqueFile(char* dirPath, uint16_t attributes) {
  size_t length = strnlen(dirPath, kPathSize);
  if (length == kPathSize) {
    lastError = 3;
    return kNoHandle;
  }
  bool needSeparator = length > 0 && dirPath[length - 1] != '/' && dirPath[length - 1] != ':';
  if (length + (needSeparator ? 1 : 0) + 8 + 1 > kPathSize) {
    lastError = 3;
    return kNoHandle;
  }
  std::string hostDir = resolvePath(std::string_view(dirPath, length));
  mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  for (int attempt = 0; attempt < 200; ++attempt) {
    char name[9];
    uniqueName(name);
    // A name that folds onto an existing entry would later resolve to it.
    if (dosnames::upperNameTaken(hostDir, name)) continue;
    std::string host = hostDir;
    if (!host.empty() && host.back() != '/') host.push_back('/');
    host += dosnames::lowerOf(name);
    BreakHold hold;
    int fd =
        open(host.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      fail(errno);
      return kNoHandle;
    }
    dosio::rememberOpen(fd, host);
    if (needSeparator) dirPath[length++] = '/';
    std::memcpy(dirPath + length, name, 9);
    hold.release();
    dosnames::noteAdded(host);
    return fd;
  }
  fail(EEXIST);
  return kNoHandle;
}

void closeFile(int handle) {
  if (handle == 0 || handle == kNoHandle) return;
  dosio::forgetOpen(handle);
  close(handle);
}

void closeAndDelete(FileRecord* file) {
  int handle = file->handle;
  if (handle == 0 || handle == kNoHandle) return;
  const char* hostPath = dosio::openPathOf(handle);
  close(handle);
  if (hostPath != nullptr) {
    unlink(hostPath);
    if (!dosio::inBreakHandler) dosnames::noteRemoved(hostPath);
    dosio::forgetOpen(handle);
  } else if (!dosio::inBreakHandler) {
    std::string host = resolvePath(file->path);
    if (unlink(host.c_str()) == 0) dosnames::noteRemoved(host);
  }
  file->handle = kNoHandle;
}

uint16_t readFile(int handle, void* buffer, uint16_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t r = read(handle, static_cast<char*>(buffer) + done, count - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<uint16_t>(done);
}

int readByte(int handle) {
  uint8_t b;
  return readFile(handle, &b, 1) == 1 ? b : -1;
}

uint16_t writeFile(int handle, const void* buffer, uint16_t count) {
#ifdef TARVO_FAULT_INJECTION
  // A full disk, injected by a test: half of the bytes land, the count is short.
  if (count > 0 && dosio::injectedWriteFault(handle)) count = static_cast<uint16_t>(count / 2);
#endif
  size_t done = 0;
  while (done < count) {
    ssize_t w = write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  return static_cast<uint16_t>(done);
}

uint32_t seekFile(int handle, int32_t offset, int origin) {
  off_t r;
  switch (origin) {
    case kSeekStart:
      // From the start the offset is an unsigned 32-bit position.
      r = lseek(handle, static_cast<off_t>(static_cast<uint32_t>(offset)), SEEK_SET);
      break;
    case kSeekCurrent:
      r = lseek(handle, offset, SEEK_CUR);
      break;
    case kSeekEnd:
      r = lseek(handle, offset, SEEK_END);
      break;
    default:
      r = -1;
      break;
  }
  if (r < 0) r = lseek(handle, 0, SEEK_CUR);
  if (r < 0) return 0xFFFFFFFFu;
  return r > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

int truncateFile(int handle) {
  off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ftruncate(handle, position) != 0) {
    fail(errno);
    return -1;
  }
  return 0;
}

uint32_t seekArchive(int32_t offset, int origin) {
  if (origin == kSeekStart && static_cast<uint32_t>(offset) == archivePosition)
    return archivePosition;
  ++archiveHostSeeks;
  archivePosition = seekFile(archiveFile.handle, offset, origin);
  return archivePosition;
}

uint16_t readArchive(void* buffer, uint16_t count) {
  uint16_t n = readFile(archiveFile.handle, buffer, count);
  archivePosition += n;
  return n;
}

int deleteFile(const char* path) {
  std::string host = resolvePath(path);
  if (host.empty() || unlink(host.c_str()) != 0) {
    fail(host.empty() ? ENOENT : errno);
    return -1;
  }
  dosnames::noteRemoved(host);
  return 0;
}

int renameFile(const char* oldPath, const char* newPath) {
  std::string from = resolvePath(oldPath);
  std::string to = resolvePath(newPath);
  struct stat st;
  if (from.empty() || to.empty() || lstat(from.c_str(), &st) != 0) {
    fail(from.empty() || to.empty() ? ENOENT : errno);
    return -1;
  }
  // As on DOS, an existing file of the new name is never replaced.
  int r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    struct stat existing;
    if (lstat(to.c_str(), &existing) == 0) {
      errno = EEXIST;
    } else {
      r = rename(from.c_str(), to.c_str());
    }
  }
  if (r != 0) {
    fail(errno);
    return -1;
  }
  dosnames::noteRemoved(from);
  dosnames::noteAdded(to);
  if (S_ISDIR(st.st_mode)) dosnames::forgetDirectoryPaths();
  dosio::renameOpen(from, to);
  return 0;
}

void resetDosState() {
  dosnames::resetNames();
  dosio::resetOpenTable();
  archiveFile = FileRecord{};
  archivePosition = 0;
  archiveHostSeeks = 0;
  lastError = 0;
  dosio::resetArchiveBitState();
}
