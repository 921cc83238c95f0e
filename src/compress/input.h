// The input reader of the compression engines.
//
// A file being compressed is read once, front to back, through the input
// buffer of the archive writer; each refill runs through the CRC at once.
// Implode takes whole blocks copied into its window; Shrink takes chunks of at
// most 1024 bytes copied into a small staging area. A chunk never spans two
// refills. A failed read reads as the end of the file.
#pragma once

#include <cstdint>

struct FileInput {
  int handle = -1;
  uint8_t* buffer = nullptr;
  uint32_t bufferSize = 0;  // a multiple of 2048, at most 63,488
  uint8_t* cursor = nullptr;
  uint32_t remaining = 0;  // unconsumed bytes from cursor on
  uint32_t handedOut = 0;  // bytes given to Shrink so far
  // Every byte read from the file (and run through the CRC), so that the
  // entry describes exactly the bytes taken even when the file changed size
  // since the disk scan.
  uint64_t bytesRead = 0;
};

extern FileInput fileInput;

constexpr uint32_t kShrinkChunk = 1024;
// Shrink's staging area (part of the work buffer).
uint8_t* shrinkStaging();

// Starts reading a file for compression: fileInput over `handle` and the
// archive writer's input buffer, the compressed output emptied, and
// compressResult cleared with the CRC register at 0xFFFFFFFF. The caller then
// reads the first chunk with refillInput.
void startFileInput(int handle);

// Reads up to bufferSize bytes into the buffer, updates compressResult.crc and
// bytesRead; returns the count, 0 at the end of the file (or on a failed read).
uint32_t refillInput();

// Copies the next `blockSize` bytes to `dest` (advancing the activity
// indicator once); fewer only when the file ends.
uint32_t readImplodeBlock(uint8_t* dest, uint32_t blockSize);

// Copies the next at most 1024 bytes into the staging area; 0 at the end.
uint32_t readShrinkChunk();
