// Shannon-Fano trees: the fixed descriptions, their expansion into bit
// lengths, the construction of the codes and the writing of descriptions.
#include "compress/trees.h"

#include <cstring>

#include "archive/writer.h"
#include "compress/codebuffer.h"

TreeCode literalTree[256];
TreeCode lengthTree[64];
TreeCode distanceTree[64];

// 4K dictionary, data not judged text.
const uint8_t kDistanceBinary4k[7] = {0x01, 0x13, 0x34, 0xE5, 0xF6, 0x96, 0xF7};
const uint8_t kLengthBinary4k[16] = {0x00, 0x12, 0x03, 0x24, 0x15, 0x36, 0x27, 0x38,
                                     0x39, 0x6A, 0x7B, 0x4C, 0x9D, 0x6E, 0x1F, 0x09};
// 4K dictionary, text.
const uint8_t kDistanceText4k[7] = {0x12, 0x13, 0x44, 0xC5, 0xF6, 0x96, 0xF7};
const uint8_t kLengthText4k[14] = {0x02, 0x01, 0x12, 0x23, 0x14, 0x15, 0x36,
                                   0x37, 0x68, 0x89, 0x9A, 0xDB, 0x3C, 0x05};
// 8K dictionary with the literal tree.
const uint8_t kDistance8k[7] = {0x12, 0x23, 0x14, 0xE5, 0xF6, 0x96, 0xF7};
const uint8_t kLength8k[13] = {0x01, 0x22, 0x23, 0x14, 0x15, 0x36, 0x37,
                               0x68, 0x89, 0x9A, 0xDB, 0x3C, 0x05};
// Literal bit lengths 4 to 13, shaped for text: the space 4 bits, common
// letters 5 to 6, line ends 7, the upper half of the byte range 12 to 13.
const uint8_t kLiteralDescription[98] = {
    0x0A, 0x7B, 0x07, 0x06, 0x1B, 0x06, 0xBB, 0x0C, 0x4B, 0x03, 0x09, 0x07, 0x0B, 0x09,
    0x0B, 0x09, 0x07, 0x16, 0x07, 0x08, 0x06, 0x05, 0x06, 0x07, 0x06, 0x05, 0x36, 0x07,
    0x16, 0x17, 0x0B, 0x0A, 0x06, 0x08, 0x0A, 0x0B, 0x05, 0x06, 0x15, 0x04, 0x06, 0x17,
    0x05, 0x0A, 0x08, 0x05, 0x06, 0x15, 0x06, 0x0A, 0x25, 0x06, 0x08, 0x07, 0x18, 0x0A,
    0x07, 0x0A, 0x08, 0x0B, 0x07, 0x0B, 0x04, 0x25, 0x04, 0x25, 0x04, 0x0A, 0x06, 0x04,
    0x05, 0x14, 0x05, 0x09, 0x34, 0x07, 0x06, 0x17, 0x09, 0x1A, 0x2B, 0xFC, 0xFC, 0xFC,
    0xFB, 0xFB, 0xFB, 0x0C, 0x0B, 0x2C, 0x0B, 0x2C, 0x0B, 0x3C, 0x0B, 0x2C, 0x2B, 0xAC};

int expandTreeLengths(const uint8_t* description, unsigned n, uint8_t* lengths) {
  unsigned remaining = n;
  while (remaining != 0) {
    uint8_t b = *description++;
    unsigned count = (b >> 4) + 1u;
    uint8_t length = static_cast<uint8_t>((b & 0x0F) + 1);
    if (count > remaining) return -1;
    std::memset(lengths, length, count);
    lengths += count;
    remaining -= count;
  }
  return 0;
}

void buildShannonFanoCodes(const uint8_t* lengths, unsigned n, uint8_t* scratch, TreeCode* codes) {
  // scratch: 17 16-bit slot starts, then the symbols in bit-length order.
  uint16_t start[17];
  uint8_t* sorted = scratch;
  std::memset(start, 0, sizeof start);
  for (unsigned i = 0; i < n; ++i) ++start[lengths[i]];
  uint16_t sum = 0;
  for (unsigned len = 0; len <= 16; ++len) {
    uint16_t c = start[len];
    start[len] = sum;
    sum = static_cast<uint16_t>(sum + c);
  }
  for (unsigned i = 0; i < n; ++i) sorted[start[lengths[i]]++] = static_cast<uint8_t>(i);

  // From the longest code to the shortest: the code grows by the increment of
  // the bit length handled before, so equal lengths get codes in descending
  // symbol order.
  uint32_t code = 0;
  uint32_t increment = 0;
  unsigned lastLength = 0;
  for (unsigned k = n; k-- > 0;) {
    unsigned symbol = sorted[k];
    unsigned length = lengths[symbol];
    code += increment;
    if (length != lastLength) {
      lastLength = length;
      increment = 1u << (16 - length);
    }
    uint16_t left = static_cast<uint16_t>(code);
    uint16_t reversed = 0;
    for (unsigned b = 0; b < 16; ++b)
      reversed = static_cast<uint16_t>(reversed | (((left >> b) & 1u) << (15 - b)));
    codes[symbol].code = reversed;
    codes[symbol].length = static_cast<uint8_t>(length);
  }
}

void putTreeDescription(const uint8_t* description, unsigned m) {
  putTreeBytes(description, m);
}

namespace {

void buildTree(const uint8_t* description, unsigned n, TreeCode* codes) {
  uint8_t lengths[256];
  expandTreeLengths(description, n, lengths);
  buildShannonFanoCodes(lengths, n, workBuffer, codes);
}

}  // namespace

void prepareLiteralTree() {
  buildTree(kLiteralDescription, 256, literalTree);
}

void prepareImplodeTrees(const uint8_t* lengthDescription, unsigned lengthBytes,
                         const uint8_t* distanceDescription, unsigned distanceBytes) {
  buildTree(lengthDescription, 64, lengthTree);
  buildTree(distanceDescription, 64, distanceTree);
  putTreeDescription(lengthDescription, lengthBytes);
  putTreeDescription(distanceDescription, distanceBytes);
}
