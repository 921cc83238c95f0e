// Byte and text operations.
//
// Fill and copy carry every bulk move of the engines' buffers, so they use
// the C library's block moves, which are word-at-a-time and as fast as the
// host allows; both processor variants (`is386`) therefore give the same
// bytes. A copy runs in ascending order in effect: when the destination lies
// above an overlapping source, bytes are moved one at a time from the lowest
// address up, so the result is that of an ascending byte copy.
//
// findBytes is a first-occurrence search; a match cut off by the end of the
// buffer is not a match.
#include <cstdint>
#include <cstring>

#include "dos/dos.h"

bool is386 = false;

void* fillBytes(void* dest, uint8_t value, size_t count) {
  if (count != 0) std::memset(dest, value, count);
  return dest;
}

void* copyBytes(void* dest, const void* src, size_t count) {
  if (count == 0) return dest;
  auto* d = static_cast<uint8_t*>(dest);
  const auto* s = static_cast<const uint8_t*>(src);
  const auto da = reinterpret_cast<uintptr_t>(d);
  const auto sa = reinterpret_cast<uintptr_t>(s);
  if (da <= sa || da >= sa + count) {
    std::memmove(d, s, count);
  } else {
    for (size_t i = 0; i < count; ++i) d[i] = s[i];
  }
  return dest;
}

const uint8_t* findBytes(const void* pattern, size_t patternLength, const void* buffer,
                         size_t bufferLength) {
  if (bufferLength == 0) return nullptr;
  const auto* start = static_cast<const uint8_t*>(buffer);
  if (patternLength == 0) return start;
  const void* at = memmem(buffer, bufferLength, pattern, patternLength);
  return at == nullptr ? nullptr : static_cast<const uint8_t*>(at) + patternLength;
}

char* forwardSlashes(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == '\\') *p = '/';
  return text;
}

char* upperCase(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
  return text;
}

int sameText(const char* a, const char* b) {
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

bool replaceExtension(char* path, size_t pathSize, const char* extension) {
  size_t length = strnlen(path, pathSize);
  if (length == pathSize) return false;
  size_t cut = length;
  for (size_t i = length; i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') {
      cut = i - 1;
      break;
    }
  }
  size_t extensionLength = std::strlen(extension);
  if (cut + extensionLength + 1 > pathSize) return false;
  std::memcpy(path + cut, extension, extensionLength + 1);
  return true;
}
