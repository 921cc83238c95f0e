// Stand-ins for the compression engines until they are built: every file is
// read to its end (so that its CRC is complete) and reported as not smaller
// than it was, so the update stores it. Remove this file when the engines
// are in place.
#include "compress/implode.h"
#include "compress/input.h"
#include "compress/result.h"
#include "compress/shrink.h"

namespace {

void readToEnd(uint32_t fileSize, uint16_t method) {
  while (refillInput() != 0) {
  }
  compressResult.versionNeeded = 10;
  compressResult.flagBits = 0;
  compressResult.method = method;
  compressResult.compressedSize = fileSize;
}

}  // namespace

void prepareLiteralTree() {}
int textTest(const uint8_t*, size_t) {
  return 0;
}
void implode(uint32_t fileSize) {
  readToEnd(fileSize, 6);
}
void shrink(uint32_t fileSize) {
  readToEnd(fileSize, 1);
}
