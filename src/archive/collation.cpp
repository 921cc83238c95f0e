/*
 * Compares two counted names for sorting and lookup, returning -1, 0 or +1.
 */
#include "archive/collation.h"

namespace {
inline uint8_t fold(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }
}  // namespace

int compareNames(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
  size_t n = aLength < bLength ? aLength : bLength;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    uint8_t x = fold(a[i]);
    uint8_t y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // All shared bytes matched, so the shorter name, a prefix of the other, sorts first.
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}
