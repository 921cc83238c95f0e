// Stopgap host calls (plain POSIX, no name resolution) so that the engines can
// be built and tested while the full DOS layer is written. Replaced by it.
#include "dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int lastError = 0;
FileRecord archiveFile;
uint32_t archivePosition = 0;
bool is386 = true;

// The low two bits of mode pick the access: 0 read, 1 write, anything else read and write; the
// sharing bits have no effect. A failure returns kNoHandle and leaves 13 in lastError when the
// host refused access, 2 for any other cause.
int openFile(const char* path, uint16_t mode) {
  int flags = (mode & 3) == 0 ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
  int fd = ::open(path, flags);
  if (fd < 0) lastError = (errno == EACCES || errno == EPERM) ? 13 : 2;
  return fd < 0 ? kNoHandle : fd;
}

// An existing file is truncated; O_NOFOLLOW makes the open fail on a symbolic link at the name,
// reported as 5. The attribute word has no effect here.
int createFile(const char* path, uint16_t, int* handle) {
  int fd = ::open(path, O_CREAT | O_TRUNC | O_RDWR | O_NOFOLLOW, 0644);
  if (fd < 0) return 5;
  *handle = fd;
  return 0;
}

// The room test keeps the eight appended characters and the NUL inside kPathSize: a 67-character
// dirPath is the longest accepted (67 + 8 = 75). "tv" and the template go right after the text as
// given, and mkstemp replaces the Xs.
int createUniqueFile(char* dirPath, uint16_t) {
  size_t n = std::strlen(dirPath);
  if (n + 12 >= kPathSize) return kNoHandle;
  std::strcat(dirPath, "tvXXXXXX");
  int fd = mkstemp(dirPath);
  return fd < 0 ? kNoHandle : fd;
}

// Handle 0 counts as not open, like kNoHandle.
void closeFile(int handle) {
  if (handle != 0 && handle != kNoHandle) ::close(handle);
}

// The close comes before the unlink, and the record is then marked closed, so a second call does
// nothing.
void closeAndDelete(FileRecord* file) {
  if (file->handle == 0 || file->handle == kNoHandle) return;
  ::close(file->handle);
  ::unlink(file->path);
  file->handle = kNoHandle;
}

// Loops because a host read may return fewer bytes than asked. EINTR retries, while the end of the
// file or an error stops the loop, so the result is what arrived before that.
uint16_t readFile(int handle, void* buffer, uint16_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t r = ::read(handle, static_cast<char*>(buffer) + done, count - done);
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
  if (count == 0) return 0;
  size_t done = 0;
  while (done < count) {
    ssize_t w = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  return static_cast<uint16_t>(done);
}

// Origins 0 and 1 map to SEEK_SET and SEEK_CUR, and any other origin to SEEK_END. The host result
// is cut to 32 bits, so a failed seek's -1 comes back as 0xFFFFFFFF.
uint32_t seekFile(int handle, int32_t offset, int origin) {
  off_t r = ::lseek(handle, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
  return static_cast<uint32_t>(r);
}

int truncateFile(int handle) {
  off_t pos = ::lseek(handle, 0, SEEK_CUR);
  return ::ftruncate(handle, pos) == 0 ? 0 : -1;
}

// Only an absolute seek to the cached position skips the host; every other seek goes to it and
// refreshes the cache from its answer.
uint32_t seekArchive(int32_t offset, int origin) {
  if (origin == 0 && static_cast<uint32_t>(offset) == archivePosition) return archivePosition;
  archivePosition = seekFile(archiveFile.handle, offset, origin);
  return archivePosition;
}

// The cache advances by the bytes actually read, so it matches the host position while all archive
// reads pass through here.
uint16_t readArchive(void* buffer, uint16_t count) {
  uint16_t n = readFile(archiveFile.handle, buffer, count);
  archivePosition += n;
  return n;
}

int deleteFile(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }
int renameFile(const char* a, const char* b) { return ::rename(a, b) == 0 ? 0 : -1; }

namespace {
// Budget in bytes (0 for none) and payload bytes granted; headers are not counted.
size_t limit = 0;
size_t inUse = 0;
// Header placed before each block, so freeFar can give the block's size back to the budget.
struct Head {
  size_t size;
  size_t pad;
};
// Refuses any request that would push the total past a nonzero limit: with limit 1000 and 900 in
// use, a request for 200 gets null.
void* take(size_t n) {
  if (limit && inUse + n > limit) return nullptr;
  auto* h = static_cast<Head*>(std::malloc(sizeof(Head) + n));
  if (!h) return nullptr;
  h->size = n;
  inUse += n;
  return h + 1;
}
// Writes the message without allocating, then ends through endProcess, so an installed end hook
// still runs.
void (*defaultOom)(int) = [](int code) {
  static const char msg[] = "out of memory\n";
  (void)!::write(2, msg, sizeof msg - 1);
  endProcess(code);
};
}  // namespace

void (*outOfMemoryHandler)(int) = defaultOom;

void* allocParagraphs(uint32_t count) { return take(static_cast<size_t>(count) * 16); }
void* allocFar(uint32_t size) { return take(size); }
void freeFar(void* block) {
  if (!block) return;
  // Steps back to the header that take placed before the block.
  Head* h = static_cast<Head*>(block) - 1;
  inUse -= h->size;
  std::free(h);
}
void* allocOrFail(size_t size, int exitCode) {
  void* p = take(size);
  if (!p) {
    outOfMemoryHandler(exitCode);
    std::abort();
  }
  return p;
}
size_t memoryInUse() { return inUse; }
void setMemoryLimit(size_t bytes) { limit = bytes; }

void* fillBytes(void* dest, uint8_t value, size_t count) { return std::memset(dest, value, count); }
void* copyBytes(void* dest, const void* src, size_t count) {
  auto* d = static_cast<uint8_t*>(dest);
  auto* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < count; ++i) d[i] = s[i];
  return dest;
}
// Tries each offset where the whole pattern still fits. An empty pattern gives the buffer start,
// and an empty buffer gives null.
const uint8_t* findBytes(const void* pattern, size_t p, const void* buffer, size_t n) {
  if (n == 0) return nullptr;
  auto* b = static_cast<const uint8_t*>(buffer);
  if (p == 0) return b;
  for (size_t i = 0; i + p <= n; ++i)
    if (std::memcmp(b + i, pattern, p) == 0) return b + i + p;
  return nullptr;
}
char* forwardSlashes(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == '\\') *p = '/';
  return text;
}
char* upperCase(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  return text;
}
int sameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void initDos() {}
const char* getEnvironment(const char* name) { return std::getenv(name); }

namespace {
ProcessEndHook endHook = nullptr;
}
void setProcessEndHook(ProcessEndHook hook) { endHook = hook; }
// The hook runs first; if it returns, _exit ends the process without atexit handlers or stdio
// flushing.
void endProcess(int code) {
  if (endHook) endHook(code);
  _exit(code);
}

long writeHandle(int handle, const void* data, size_t count) {
  return static_cast<long>(::write(handle, data, count));
}
long readHandle(int handle, void* data, size_t count) {
  return static_cast<long>(::read(handle, data, count));
}
bool isTerminal(int handle) { return ::isatty(handle) != 0; }
int readRawKey(int handle) {
  uint8_t b;
  return ::read(handle, &b, 1) == 1 ? b : -1;
}
