// Bit writer and code buffer.
//
// Implode and Shrink produce streams of bit fields of varying width. Fields are
// packed least significant bit first into `CodeBuffer`: 1024 bytes of payload
// followed by 5 spare bytes that take the overflow of the last token written
// before a flush. Writers merge new bits with OR, relying on every bit after
// the last one written being 0. The flush test runs after each complete token
// or code (never inside one); a token is at most 40 bits, so the spare bytes
// always suffice. Flushed payload goes to the compressed-output buffer of the
// archive writer, and the compressed count in `compressResult` keeps the total.
#pragma once

#include <cstdint>

constexpr uint16_t kCodePayload = 1024;
constexpr uint16_t kCodeSpare = 5;
// appendField always touches the byte after the one it starts in, even when
// the field ends inside its first byte; the guard bytes take that harmless
// touch when a token's last field starts in the last spare byte. They never
// receive a stream bit and stay 0.
constexpr uint16_t kCodeGuard = 2;

struct CodeBuffer {
  uint8_t bytes[kCodePayload + kCodeSpare + kCodeGuard];
  uint16_t position;   // byte that receives the next bit
  uint16_t bitOffset;  // bits already used in that byte (0..7)
};

extern CodeBuffer codeBuffer;

// Position 0 and all bytes 0. The caller sets bitOffset.
void resetCodeBuffer();

// Appends bytes 0..1023, moves the spare bytes down, keeps the partial byte.
void flushCodeBuffer();

// The flush test: run after every complete token or code.
inline void flushTest() {
  if (codeBuffer.position >= kCodePayload) flushCodeBuffer();
}

// Appends an n-bit field (1 <= n <= 16, no bits set at n or above) at the
// current position without the flush test. Merges into two bytes, and a
// third when the field reaches beyond them.
inline void appendField(uint32_t value, unsigned n) {
  uint8_t* p = codeBuffer.bytes + codeBuffer.position;
  unsigned k = codeBuffer.bitOffset;
  uint32_t v = value << k;
  p[0] = static_cast<uint8_t>(p[0] | v);
  p[1] = static_cast<uint8_t>(p[1] | (v >> 8));
  if (k + n > 16) p[2] = static_cast<uint8_t>(p[2] | (v >> 16));
  codeBuffer.bitOffset = static_cast<uint16_t>((k + n) & 7);
  codeBuffer.position = static_cast<uint16_t>(codeBuffer.position + ((k + n) >> 3));
}

// Appends an n-bit field: more than 8 bits go as the low 8 bits and then the
// rest, each part followed by the flush test.
void putBits(uint32_t value, unsigned n);

// Writes `m - 1` and the m description bytes as whole bytes at the current
// position (stream head only, bit offset 0, no flush test).
void putTreeBytes(const uint8_t* bytes, unsigned m);

// Ends the stream: mark 1 (Implode) sets one 1 bit after the last field when
// the last byte is partly used; mark 0 (Shrink) leaves it. Appends the rest.
void finishCodeBuffer(int mark);
