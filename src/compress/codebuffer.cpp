/*
 * Runs the shared code buffer through a stream: resetCodeBuffer, then fields, flushes of 1024
 * bytes to writeCompressed, then finishCodeBuffer for the rest, each adding what it passes on to
 * compressResult.compressedSize.
 */
#include "compress/codebuffer.h"

#include <cstring>

#include "archive/writer.h"
#include "compress/result.h"

CodeBuffer codeBuffer;

void resetCodeBuffer() {
  std::memset(codeBuffer.bytes, 0, sizeof codeBuffer.bytes);
  codeBuffer.position = 0;
}

void flushCodeBuffer() {
  compressResult.compressedSize += kCodePayload;
  writeCompressed(codeBuffer.bytes, kCodePayload);
  // The memset below clears from the new position on, so a partly filled byte is saved and
  // restored: position 1027 at bit 3 becomes 3, and byte 3 gets the old byte 1027.
  uint8_t partial = codeBuffer.bytes[codeBuffer.position];
  codeBuffer.position = static_cast<uint16_t>(codeBuffer.position - kCodePayload);
  std::memmove(codeBuffer.bytes, codeBuffer.bytes + kCodePayload, kCodeSpare);
  std::memset(codeBuffer.bytes + codeBuffer.position, 0,
              sizeof codeBuffer.bytes - codeBuffer.position);
  if (codeBuffer.bitOffset != 0) codeBuffer.bytes[codeBuffer.position] = partial;
}

void putBits(uint32_t value, unsigned n) {
  if (n > 8) {
    // Masking keeps appendField's rule of no bits set at n or above.
    appendField(value & 0xFF, 8);
    flushTest();
    value >>= 8;
    n -= 8;
  }
  appendField(value, n);
  flushTest();
}

void putTreeBytes(const uint8_t* bytes, unsigned m) {
  codeBuffer.bytes[codeBuffer.position++] = static_cast<uint8_t>(m - 1);
  std::memcpy(codeBuffer.bytes + codeBuffer.position, bytes, m);
  codeBuffer.position = static_cast<uint16_t>(codeBuffer.position + m);
}

void finishCodeBuffer(int mark) {
  if (codeBuffer.bitOffset != 0) {
    // The 1 goes into the first unused bit, so bitOffset 5 ORs in 0x20.
    if (mark == 1)
      codeBuffer.bytes[codeBuffer.position] =
          static_cast<uint8_t>(codeBuffer.bytes[codeBuffer.position] | (1u << codeBuffer.bitOffset));
    ++codeBuffer.position;
  }
  writeCompressed(codeBuffer.bytes, codeBuffer.position);
  compressResult.compressedSize += codeBuffer.position;
}
