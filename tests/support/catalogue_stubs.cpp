// Temporary stand-ins, linked only into the test programs, for services whose
// real versions are still being written (the wildcard matcher, the directory
// search and attribute calls, the help screen). Each group compiles only while
// its real layer is absent from the tree (recognised by a file that layer
// brings), so that a stand-in can never shadow the real service. To be
// deleted once both layers have landed.
#include <sys/stat.h>

#include <cstring>

#include "archive/wildcard.h"
#include "dos/dos.h"
#include "front/startup.h"

// Referenced by the catalogue fixtures so that the linker takes this file.
int catalogueStubsAnchor = 0;

#if !__has_include("dos/names.h")

namespace {
inline bool isStop(char c) {
  return c == '\0' || c == '.';
}
FindData* findBuffer = nullptr;
}  // namespace

__attribute__((weak)) bool wildcardMatch(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* s = name;
  bool skip = false;
  for (;;) {
    if (isStop(*s)) {
      skip = (*p == '*' || *p == '?');
      break;
    }
    if (isStop(*p)) break;
    if (*p == *s || *p == '?') {
      ++p;
      ++s;
      continue;
    }
    if (*p == '*') {
      skip = true;
      break;
    }
    return false;
  }
  if (skip) {
    while (*p == '*' || *p == '?') ++p;
    while (!isStop(*s)) ++s;
    if (*s == '\0' && *p == '.' && p[1] != '\0') return p[1] == '*';
  }
  const char sc = *s;
  const char pc = *p;
  if (sc == '.') {
    if (pc != '\0' && pc != '.') return false;
    ++s;
  }
  if (pc == '.') {
    if (sc != '\0' && sc != '.') return false;
    ++p;
  }
  for (;;) {
    if (*p == *s || *p == '?') {
      if (*s != '\0') {
        ++p;
        ++s;
        continue;
      }
      if (*p == '\0' || p[1] == '\0') return true;
      if (p[1] == '?') {
        ++p;
        continue;
      }
      return false;
    }
    return *p == '*';
  }
}

__attribute__((weak)) FindData::~FindData() {}
__attribute__((weak)) void setFindBuffer(FindData* data) {
  findBuffer = data;
}
__attribute__((weak)) int findFirst(const char* spec, uint16_t) {
  struct stat st;
  if (!findBuffer || ::stat(spec, &st) != 0) return -1;
  findBuffer->drive = st.st_dev;
  findBuffer->dirIndex = st.st_ino;
  const char* slash = std::strrchr(spec, '/');
  std::strncpy(findBuffer->name, slash ? slash + 1 : spec, sizeof findBuffer->name - 1);
  return 0;
}
__attribute__((weak)) int findNext() {
  return -1;
}
__attribute__((weak)) int getAttributes(const char* path, uint16_t* attributes) {
  struct stat st;
  if (::stat(path, &st) != 0) return 2;
  *attributes = 0x20;
  return 0;
}
__attribute__((weak)) int getFileTime(int, uint16_t* date, uint16_t* time) {
  *date = 0;
  *time = 0;
  return 0;
}

#endif

#if !__has_include("front/options.cpp")
__attribute__((weak)) void showHelp() {
  endProcess(16);
}
#endif
