// What a compression engine reports about the file it compressed.
#pragma once

#include <cstdint>

struct CompressResult {
  uint16_t versionNeeded = 0;
  uint16_t flagBits = 0;  // Implode: bits 1 and 2; Shrink: 0
  uint16_t method = 0;
  // Running CRC-32 register: 0xFFFFFFFF before the first chunk, updated over
  // every byte read; the entry's CRC-32 is its complement.
  uint32_t crc = 0xFFFFFFFF;
  // Bytes of compressed stream produced, counted by the bit writer.
  uint32_t compressedSize = 0;
  // Bit 0: the first chunk of the file was judged text.
  uint16_t internalAttributes = 0;
};

extern CompressResult compressResult;
