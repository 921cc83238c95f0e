// The input reader: refills of the input buffer, each run through the CRC at
// once, and the two ways the engines take bytes from it.
#include "compress/input.h"

#include <cstring>

#include "archive/writer.h"
#include "compress/crc32.h"
#include "compress/result.h"
#include "dos/dos.h"
#include "front/console.h"

FileInput fileInput;
CompressResult compressResult;

uint8_t* shrinkStaging() {
  // The staging area is the last kShrinkChunk bytes of the work buffer, so anything Shrink keeps
  // at the start of that buffer must end before it.
  return workBuffer + kWorkBufferSize - kShrinkChunk;
}

void startFileInput(int handle) {
  resetCompressedOutput();
  fileInput = FileInput{};
  fileInput.handle = handle;
  fileInput.buffer = buffers.input;
  fileInput.bufferSize = buffers.inputSize;
  fileInput.cursor = buffers.input;
  compressResult = CompressResult{};
  compressResult.crc = 0xFFFFFFFF;
}

uint32_t refillInput() {
  // The cursor is reset before the read, so a read of 0 bytes leaves remaining 0 and the next
  // caller refills again.
  fileInput.cursor = fileInput.buffer;
  uint32_t n =
      readFile(fileInput.handle, fileInput.buffer, static_cast<uint16_t>(fileInput.bufferSize));
  fileInput.remaining = n;
  fileInput.bytesRead += n;
  if (n != 0) compressResult.crc = crc32Update(fileInput.buffer, n, compressResult.crc);
  return n;
}

uint32_t readImplodeBlock(uint8_t* dest, uint32_t blockSize) {
  spinnerStep();
  uint32_t filled = 0;
  while (filled < blockSize) {
    // A refill happens only on an empty buffer, and a refill of 0 ends the copy, so a short count
    // means the file ended.
    if (fileInput.remaining == 0 && refillInput() == 0) break;
    uint32_t n = blockSize - filled;
    // Example: 8192 wanted with 3000 remaining copies 3000, refills, then copies the other 5192.
    if (n > fileInput.remaining) n = fileInput.remaining;
    std::memcpy(dest + filled, fileInput.cursor, n);
    fileInput.cursor += n;
    fileInput.remaining -= n;
    filled += n;
  }
  return filled;
}

uint32_t readShrinkChunk() {
  if (fileInput.remaining == 0 && refillInput() == 0) return 0;
  // A chunk is cut at the end of a refill: with 1500 bytes left it gives 1024, then 476, and only
  // then refills.
  uint32_t n = fileInput.remaining < kShrinkChunk ? fileInput.remaining : kShrinkChunk;
  std::memcpy(shrinkStaging(), fileInput.cursor, n);
  fileInput.cursor += n;
  fileInput.remaining -= n;
  fileInput.handedOut += n;
  return n;
}
