#include "archive/writer.h"

#include <cstring>

#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/texts.h"

alignas(16) uint8_t workBuffer[kWorkBufferSize];
uint8_t* shrinkTable = nullptr;
UpdateBuffers buffers;
FileRecord outputFile;
FileRecord workFile;

void allocateUpdateBuffers() {
  if (!settings.deleteEntries && settings.shrinkAllowed && !shrinkTable) {
    shrinkTable = static_cast<uint8_t*>(allocParagraphs(kShrinkTableParagraphs));
    if (!shrinkTable) {
      if (!(settings.implodeText && settings.implodeBinary)) {
        warning(text(kNoMemoryForShrink));
        newLine();
      }
      settings.shrinkAllowed = false;
    }
  }
  if (buffers.output) return;
  uint8_t* block = nullptr;
  uint32_t n = 0;
  for (n = 0x2E80; n >= 0x180; n -= 128) {
    block = static_cast<uint8_t*>(allocParagraphs(n));
    if (block) break;
  }
  if (!block) {
    for (n = 0xF80; n >= 0x180; n -= 128) {
      block = static_cast<uint8_t*>(allocFar(16 * n + 16));
      if (block) break;
    }
  }
  if (!block) fatalError(text(kOutOfMemory), 9);
  uint32_t u = n / 384;
  uint32_t r = n % 384;
  buffers.outputSize = buffers.compressedSize = buffers.inputSize = u * 2048;
  if (r >= 128) buffers.outputSize += 2048;
  if (r >= 256) buffers.compressedSize += 2048;
  buffers.output = block;
  buffers.compressed = block + buffers.outputSize;
  buffers.input = buffers.compressed + buffers.compressedSize;
  buffers.outputUsed = buffers.compressedUsed = 0;
}

void writeBlock(FileRecord* file, const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    uint16_t n = static_cast<uint16_t>(count > 0xF800 ? 0xF800 : count);
    if (writeFile(file->handle, p, n) != n) fatalError(text(kWriteError), file->path, 14);
    p += n;
    count -= n;
  }
}

namespace {

void createWorkFile() {
  std::strncpy(workFile.path, settings.workFileDir, sizeof workFile.path - 1);
  workFile.path[sizeof workFile.path - 1] = '\0';
  int h = createUniqueFile(workFile.path, 0);
  if (h == kNoHandle) fatalError(text(kCannotCreate), workFile.path, 1);
  workFile.handle = h;
}

}  // namespace

void resetCompressedOutput() {
  workFile.handle = kNoHandle;
  buffers.compressedUsed = 0;
}

void writeCompressed(const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    uint32_t room = buffers.compressedSize - buffers.compressedUsed;
    uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
    std::memcpy(buffers.compressed + buffers.compressedUsed, p, n);
    buffers.compressedUsed += n;
    p += n;
    count -= n;
    if (buffers.compressedUsed == buffers.compressedSize) {
      if (workFile.handle == kNoHandle || workFile.handle == 0) createWorkFile();
      writeBlock(&workFile, buffers.compressed, buffers.compressedSize);
      buffers.compressedUsed = 0;
    }
  }
}

void dropWorkFile() { closeAndDelete(&workFile); }

// Placeholders until the output file and the finishing step are built.
void openOutputFile() { fatalError(text(kNotAvailable), 98); }
void writeOutput(const void*, size_t) {}
uint32_t outputPosition() { return 0; }
void finishArchive() { fatalError(text(kNotAvailable), 98); }
