// Reference Implode decoder (see the header).
#include "support/implode_decoder.h"

#include <algorithm>
#include <array>

namespace implode_decoder {
namespace {

// Bits in stream order; reading past the end yields zeros and marks overrun.
class BitReader {
 public:
  // The reader holds a pointer to the caller's bytes and does not copy them, so they must outlive
  // it.
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // n <= 16.
  uint32_t peek(unsigned n) {
    // Gathers up to four bytes little-endian from the current byte, with bytes past the end
    // reading as zero, then shifts out the bits already used; at position 3 with n = 5, bits 3 to
    // 7 of the current byte come back as the low bits.
    size_t byte = pos_ >> 3;
    uint32_t w = 0;
    for (unsigned i = 0; i < 4; ++i)
      if (byte + i < size_) w |= static_cast<uint32_t>(data_[byte + i]) << (8 * i);
    return (w >> (pos_ & 7)) & ((1u << n) - 1);
  }
  void skip(unsigned n) { pos_ += n; }
  uint32_t get(unsigned n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // Overrun counts only once the position passes the total number of bits; ending exactly at the
  // last bit is not an overrun.
  bool overrun() const { return pos_ > size_ * 8; }
  size_t bitPosition() const { return pos_; }
  void skipBytes(size_t n) { pos_ += 8 * n; }
  // -1 past the end lets readTree tell the end of the stream apart from a zero byte.
  int byteAt(size_t i) const { return i < size_ ? data_[i] : -1; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A decoding table over 16 stream bits: for each bit pattern, the symbol whose
// code is a prefix of it, and the code's length.
struct Tree {
  // One entry per 16-bit pattern; a length of 0 marks a pattern that no code covers.
  std::vector<uint16_t> symbol = std::vector<uint16_t>(65536, 0);
  std::vector<uint8_t> length = std::vector<uint8_t>(65536, 0);
};

bool readTree(BitReader& in, size_t& offset, unsigned symbols, Tree& tree,
              std::vector<uint8_t>& lengths, std::string& error) {
  // Tree descriptions are read byte by byte at offset, which keeps advancing across all the trees;
  // the first byte is the number of description bytes minus one.
  int countByte = in.byteAt(offset);
  if (countByte < 0) return error = "stream ends inside a tree description", false;
  unsigned bytes = static_cast<unsigned>(countByte) + 1;
  ++offset;
  lengths.clear();
  for (unsigned i = 0; i < bytes; ++i) {
    int b = in.byteAt(offset++);
    if (b < 0) return error = "stream ends inside a tree description", false;
    // Each byte gives a run: the high nibble + 1 is the number of symbols and the low nibble + 1
    // is their bit length, so 0x23 means 3 symbols of 4 bits.
    unsigned run = (static_cast<unsigned>(b) >> 4) + 1;
    unsigned bits = (static_cast<unsigned>(b) & 15) + 1;
    for (unsigned k = 0; k < run; ++k) lengths.push_back(static_cast<uint8_t>(bits));
  }
  if (lengths.size() != symbols)
    return error = "tree description does not cover its symbols", false;

  // Sort by bit length, keeping symbol order for equal lengths; codes are
  // given from the end of that list, starting at 0 and growing by
  // 2^(16 - length) of the previous entry; then each code is bit-reversed.
  std::vector<unsigned> order(symbols);
  for (unsigned i = 0; i < symbols; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
  std::vector<uint32_t> code(symbols);
  uint32_t c = 0, increment = 0, lastLength = 0;
  // Walks from the longest lengths down; the first code is 0 because increment starts at 0.
  for (size_t i = symbols; i-- > 0;) {
    unsigned s = order[i];
    c += increment;
    if (lengths[s] != lastLength) {
      lastLength = lengths[s];
      increment = 1u << (16 - lastLength);
    }
    code[s] = c;
  }
  // A complete tree fills the 16-bit space. With two 1-bit codes, the first is 0 and the second is
  // 32768, and 32768 + 32768 = 65536.
  if (c + increment != 65536) return error = "tree is not complete", false;
  std::fill(tree.length.begin(), tree.length.end(), 0);
  for (unsigned s = 0; s < symbols; ++s) {
    uint32_t reversed = 0;
    // Codes are reversed because the stream delivers bits low first.
    for (unsigned b = 0; b < 16; ++b) reversed |= ((code[s] >> (15 - b)) & 1u) << b;
    unsigned len = lengths[s];
    // Every pattern whose low len bits equal the reversed code maps to this symbol, so a 4-bit
    // code fills 4096 slots.
    for (uint32_t high = 0; high < (1u << (16 - len)); ++high) {
      uint32_t index = reversed | (high << len);
      if (tree.length[index] != 0) return error = "tree codes overlap", false;
      tree.length[index] = static_cast<uint8_t>(len);
      tree.symbol[index] = static_cast<uint16_t>(s);
    }
  }
  return true;
}

unsigned decode(BitReader& in, const Tree& tree) {
  // Sixteen bits are looked at, but only the matched code's length is consumed.
  uint32_t bits = in.peek(16);
  in.skip(tree.length[bits]);
  return tree.symbol[bits];
}

}  // namespace

Result explode(const uint8_t* stream, size_t size, uint16_t flags, size_t uncompressedSize) {
  Result r;
  BitReader in(stream, size);
  // Flag bit 1 selects seven low distance bits instead of six; flag bit 2 adds a literal tree and
  // raises the minimum match from 2 to 3.
  const bool eightK = (flags & 2) != 0;
  const bool literalTree = (flags & 4) != 0;
  const unsigned lowBits = eightK ? 7 : 6;
  const unsigned minimum = literalTree ? 3 : 2;
  Tree lit, len, dist;
  size_t offset = 0;
  if (literalTree && !readTree(in, offset, 256, lit, r.literalLengths, r.error)) return r;
  if (!readTree(in, offset, 64, len, r.lengthLengths, r.error)) return r;
  if (!readTree(in, offset, 64, dist, r.distanceLengths, r.error)) return r;
  // Tree descriptions are whole bytes, so the token bits start right after them.
  r.headBytes = offset;
  in.skipBytes(offset);

  while (r.data.size() < uncompressedSize) {
    Token t;
    // A 1 bit starts a literal and a 0 bit starts a match.
    if (in.get(1)) {
      t.literal = true;
      t.byte = static_cast<uint8_t>(literalTree ? decode(in, lit) : in.get(8));
      r.data.push_back(t.byte);
    } else {
      uint32_t low = in.get(lowBits);
      uint32_t high = decode(in, dist);
      // The low distance bits are read raw and the high part comes from the tree; with 6 low bits,
      // a high part of 2 and low bits of 5 give 2*64 + 5 + 1 = 134.
      t.distance = ((high << lowBits) | low) + 1;
      uint32_t l = decode(in, len);
      // Length symbol 63 takes an extra 8-bit count, so the longest match is 63 + 255 + minimum.
      if (l == 63) l += in.get(8);
      t.length = l + minimum;
      if (r.data.size() + t.length > uncompressedSize) {
        r.error = "match runs past the end of the data";
        return r;
      }
      for (uint32_t i = 0; i < t.length; ++i) {
        size_t at = r.data.size();
        // Copying one byte at a time makes overlapping matches repeat; positions before the start
        // of the data read as zero.
        r.data.push_back(at >= t.distance ? r.data[at - t.distance] : 0);
      }
    }
    r.tokens.push_back(t);
    // Checked after the token is recorded, so tokens include the one that overran.
    if (in.overrun()) {
      r.error = "stream ends inside a token";
      return r;
    }
  }
  size_t bits = in.bitPosition();
  // Bytes used rounds up; tailBits counts the unused bits of the last byte, so 13 bits used gives
  // 2 bytes and 3 tail bits, whose value is peeked.
  r.bytesUsed = (bits + 7) / 8;
  r.tailBits = static_cast<unsigned>((8 - bits % 8) % 8);
  r.tailValue = in.peek(r.tailBits);
  r.ok = true;
  return r;
}

}  // namespace implode_decoder
