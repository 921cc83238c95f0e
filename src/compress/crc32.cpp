/*
 * Builds the reflected CRC table at compile time and keeps it in whole and split forms.
 * crc32Update and crc32Step use the split form with 16-bit arithmetic until prepareCrcTable fills
 * the eight slice tables and sets fastPath; resetCrcTable only clears the flag and leaves the
 * slices as they are.
 */
#include "compress/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kWhole = makeTable();

// The stored form: low halves, then high halves.
constexpr std::array<uint16_t, 512> makeSplit() {
  std::array<uint16_t, 512> s{};
  for (int i = 0; i < 256; ++i) {
    s[i] = static_cast<uint16_t>(kWhole[i]);
    s[256 + i] = static_cast<uint16_t>(kWhole[i] >> 16);
  }
  return s;
}

constexpr std::array<uint16_t, 512> kSplit = makeSplit();

// Eight tables for the eight-bytes-per-step fast path, derived from the
// whole table: slice[k][i] is the register effect of byte i followed by k
// zero bytes.
std::array<std::array<uint32_t, 256>, 8> slices;
bool fastPath = false;

uint32_t updateSplit(const uint8_t* p, size_t n, uint32_t crc) {
  uint16_t lo = static_cast<uint16_t>(crc);
  uint16_t hi = static_cast<uint16_t>(crc >> 16);
  for (size_t i = 0; i < n; ++i) {
    uint8_t idx = static_cast<uint8_t>(lo ^ p[i]);
    // (register >> 8) split across the halves, then XOR the split entry.
    uint16_t newLo = static_cast<uint16_t>((lo >> 8) | (hi << 8));
    uint16_t newHi = static_cast<uint16_t>(hi >> 8);
    // Register 0x11223344 gives newLo 0x2233 and newHi 0x0011, together 0x00112233, the register
    // shifted right by 8.
    lo = static_cast<uint16_t>(newLo ^ kSplit[idx]);
    hi = static_cast<uint16_t>(newHi ^ kSplit[256 + idx]);
  }
  return static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
}

uint32_t updateWhole(const uint8_t* p, size_t n, uint32_t crc) {
  while (n >= 8) {
    // The first four bytes are XORed into the register in little-endian order; byte j of the eight
    // then uses slices[7 - j], since 7 - j bytes follow it within the step.
    uint32_t a = crc ^ (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    crc = slices[7][a & 0xFF] ^ slices[6][(a >> 8) & 0xFF] ^ slices[5][(a >> 16) & 0xFF] ^
          slices[4][a >> 24] ^ slices[3][p[4]] ^ slices[2][p[5]] ^ slices[1][p[6]] ^
          slices[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ kWhole[(crc ^ *p++) & 0xFF];
  return crc;
}

}  // namespace

void prepareCrcTable() {
  slices[0] = kWhole;
  // Each slice adds one zero byte to the slice before it by a plain table step, so all eight are
  // filled before fastPath is set.
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i)
      slices[k][i] = (slices[k - 1][i] >> 8) ^ kWhole[slices[k - 1][i] & 0xFF];
  fastPath = true;
}

void resetCrcTable() { fastPath = false; }

uint32_t crc32Update(const uint8_t* data, size_t count, uint32_t crc) {
  return fastPath ? updateWhole(data, count, crc) : updateSplit(data, count, crc);
}

void crc32Step(uint32_t* reg, uint8_t byte) {
  if (fastPath) {
    *reg = (*reg >> 8) ^ kWhole[(*reg ^ byte) & 0xFF];
  } else {
    *reg = updateSplit(&byte, 1, *reg);
  }
}
