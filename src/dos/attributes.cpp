// Attributes, file times and free space.
//
// The host has no archive bit, so it is emulated with the extended attribute
// user.tarvo.archived: clearing the bit stores the file's modification time
// (to the nanosecond) and size in it, and the bit reads as set whenever the
// attribute is missing or no longer matches, so any write of the file sets it
// again as it would on DOS. Setting the bit removes the attribute. On a file
// system without user extended attributes every file has the bit; clearing it
// succeeds without effect and archiveBitUnsupported() tells the caller so.
//
// Read-only is the owner's write permission. Hidden is a leading '.'. System
// never occurs. Directories carry 0x10 and never the archive bit.
//
// Dates are local time, seconds rounded down to even, clamped to the range
// DOS can hold: 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos/hostio.h"
#include "dos/names.h"

namespace {

constexpr char kArchivedName[] = "user.tarvo.archived";
bool archiveBitMissing = false;

// The value that marks the archive bit as cleared for this state of the file.
int archivedValue(const struct stat& st, char* out, size_t size) {
  return std::snprintf(out, size, "%lld.%09ld %llu", static_cast<long long>(st.st_mtim.tv_sec),
                       static_cast<long>(st.st_mtim.tv_nsec),
                       static_cast<unsigned long long>(st.st_size));
}

// Whether `hostPath` carries the mark matching `st`; `present` tells whether
// it carries any mark at all.
bool markedArchived(const char* hostPath, const struct stat& st, bool* present) {
  char expected[64];
  char current[64];
  int length = archivedValue(st, expected, sizeof expected);
  ssize_t n = getxattr(hostPath, kArchivedName, current, sizeof current);
  if (present) *present = n >= 0 || errno == ERANGE;
  return n == length && std::memcmp(current, expected, static_cast<size_t>(length)) == 0;
}

int failWith(int hostErrno) {
  lastError = dosio::dosErrorOf(hostErrno);
  return lastError;
}

}  // namespace

namespace dosio {

uint8_t attributeByte(const std::string& hostPath, const char* name, const struct stat& st) {
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  const bool dotEntry = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
  if (name[0] == '.' && !dotEntry) attributes |= kAttrHidden;
  if (S_ISREG(st.st_mode) && !markedArchived(dosnames::hostOrDot(hostPath), st, nullptr))
    attributes |= kAttrArchive;
  return attributes;
}

void packTime(int64_t unixSeconds, uint16_t* date, uint16_t* time) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm local;
  bool known = localtime_r(&t, &local) != nullptr;
  int year = known ? local.tm_year + 1900 : (unixSeconds < 0 ? 0 : 9999);
  if (year < 1980) {
    *date = (1 << 5) | 1;
    *time = 0;
  } else if (year > 2107) {
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
  } else {
    int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
    *date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
  }
}

void resetArchiveBitState() {
  archiveBitMissing = false;
}

}  // namespace dosio

using dosnames::hostOrDot;

bool archiveBitUnsupported() {
  return archiveBitMissing;
}

void dosDateTime(int64_t unixSeconds, uint16_t* date, uint16_t* time) {
  dosio::packTime(unixSeconds, date, time);
}

int getAttributes(const char* path, uint16_t* attributes) {
  std::string host = dosnames::resolvePath(path);
  struct stat st;
  if (host.empty()) return failWith(ENOENT);
  if (stat(host.c_str(), &st) != 0) return failWith(errno);
  std::string dir, name;
  dosnames::splitHostPath(host, &dir, &name);
  *attributes = dosio::attributeByte(host, name.c_str(), st);
  return 0;
}

int setAttributes(const char* path, uint16_t attributes) {
  std::string host = dosnames::resolvePath(path);
  struct stat st;
  if (host.empty()) return failWith(ENOENT);
  if (stat(host.c_str(), &st) != 0) return failWith(errno);
  if (S_ISDIR(st.st_mode)) return 0;  // nothing of a directory's is changed
  if (!S_ISREG(st.st_mode)) return failWith(EACCES);

  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  const bool clearArchive = (attributes & kAttrArchive) == 0;
  bool present = false;
  const bool marked = markedArchived(host.c_str(), st, &present);
  const bool markChange = clearArchive ? !marked : present;

  int error = 0;
  bool lent = false;
  if (markChange) {
    // User extended attributes need write permission; lend it for the change.
    if ((mode & S_IWUSR) == 0 && chmod(host.c_str(), mode | S_IWUSR) == 0) lent = true;
    int r;
    if (clearArchive) {
      char value[64];
      int length = archivedValue(st, value, sizeof value);
      r = setxattr(host.c_str(), kArchivedName, value, static_cast<size_t>(length), 0);
    } else {
      r = removexattr(host.c_str(), kArchivedName);
    }
    if (r != 0) {
      if (errno == ENOTSUP || errno == EOPNOTSUPP) {
        if (clearArchive) archiveBitMissing = true;
      } else if (errno != ENODATA) {
        error = dosio::dosErrorOf(errno);
      }
    }
  }
  if ((wanted != mode || lent) && chmod(host.c_str(), wanted) != 0 && error == 0)
    error = dosio::dosErrorOf(errno);
  if (error != 0) lastError = error;
  return error;
}

int getFileTime(int handle, uint16_t* date, uint16_t* time) {
  struct stat st;
  if (fstat(handle, &st) != 0) return failWith(errno);
  dosio::packTime(st.st_mtim.tv_sec, date, time);
  return 0;
}

int setFileTime(int handle, uint16_t date, uint16_t time) {
  struct tm local = {};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (futimens(handle, times) != 0) return failWith(errno);
  return 0;
}

int getDiskSpace(const char* path, DiskSpace* space) {
  std::string probe = dosnames::resolvePath(path);
  struct statvfs fs;
  // A file still to be created is answered for by the nearest existing
  // directory above it.
  while (statvfs(hostOrDot(probe), &fs) != 0) {
    if (probe.empty() || probe == "/") return failWith(errno);
    std::string dir, name;
    dosnames::splitHostPath(probe, &dir, &name);
    probe = dir;
  }
  uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  uint64_t freeSpace = static_cast<uint64_t>(fs.f_bavail) * unit;
  uint64_t totalSpace = static_cast<uint64_t>(fs.f_blocks) * unit;
  // Clusters of 512-byte sectors, as small as lets the free space be counted
  // in 16 bits, and at most 64 KiB: the product never passes 4 GiB - 64 KiB.
  constexpr uint64_t kSector = 512;
  uint64_t perCluster = 1;
  while (perCluster < 128 && freeSpace / (kSector * perCluster) > 0xFFFF) perCluster <<= 1;
  uint64_t cluster = kSector * perCluster;
  uint64_t freeClusters = freeSpace / cluster;
  uint64_t totalClusters = totalSpace / cluster;
  if (freeClusters > 0xFFFF) freeClusters = 0xFFFF;
  if (totalClusters > 0xFFFF) totalClusters = 0xFFFF;
  if (totalClusters < freeClusters) totalClusters = freeClusters;
  space->totalClusters = static_cast<uint16_t>(totalClusters);
  space->freeClusters = static_cast<uint16_t>(freeClusters);
  space->sectorsPerCluster = static_cast<uint16_t>(perCluster);
  space->bytesPerSector = static_cast<uint16_t>(kSector);
  return 0;
}

uint32_t freeBytes(const DiskSpace& space) {
  uint64_t bytes =
      static_cast<uint64_t>(space.freeClusters) * space.sectorsPerCluster * space.bytesPerSector;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}
