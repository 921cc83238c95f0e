// A reference decoder for ZIP method 6 (Implode), written from the format's
// published description and independent of the encoder under test.
//
// The stream starts with two or three Shannon-Fano tree descriptions (a
// literal tree only when general-purpose flag bit 2 is set), each a count
// byte (bytes - 1) followed by bytes that stand for runs of symbols of equal
// bit length. Then tokens follow, least significant bit first: a 1 bit and a
// literal (8 plain bits, or a literal-tree code), or a 0 bit and a match: the
// low 6 bits (4K dictionary) or 7 bits (8K dictionary, flag bit 1) of
// distance - 1, the distance-tree code of its high bits, and the length-tree
// code of length - minimum (2, or 3 with the literal tree), where code 63 is
// followed by an 8-bit addition. Bytes before the start of the output read as
// zeros. Decoding stops when the uncompressed size is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace implode_decoder {

struct Token {
  bool literal = false;
  uint8_t byte = 0;       // literal
  uint32_t length = 0;    // match
  uint32_t distance = 0;  // match
};

struct Result {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> data;
  std::vector<Token> tokens;
  // Bytes of the stream used: the tree descriptions and the tokens, the last
  // partly used byte included.
  size_t bytesUsed = 0;
  // Bits of the last partly used byte after the last token (0 when the
  // tokens end on a byte boundary) and their value.
  unsigned tailBits = 0;
  uint32_t tailValue = 0;
  // Bit lengths of the trees read from the head (literal empty without it).
  std::vector<uint8_t> literalLengths, lengthLengths, distanceLengths;
  size_t headBytes = 0;  // bytes of the tree descriptions
};

Result explode(const uint8_t* stream, size_t size, uint16_t flags, size_t uncompressedSize);

}  // namespace implode_decoder
