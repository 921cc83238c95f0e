// Implode's match finder and tokenizer: the per-block index, the searches
// and the token writers. Everything is specialised per configuration at
// compile time (hash, reach, minimum match, first-bytes rule), and the
// primary and look-ahead searches are separate instances.
#include "compress/matchfinder.h"

#include <bit>
#include <cstring>

#include "compress/codebuffer.h"
#include "compress/trees.h"
#include "dos/dos.h"

static_assert(std::endian::native == std::endian::little,
              "word-at-a-time comparisons and token stores assume a little-endian host");

const ImplodeConfig kImplodeBinary4k = {
    0, false, false, 2, 4096, 8192, 6, kLengthBinary4k, 16, kDistanceBinary4k, 7};
const ImplodeConfig kImplodeText4k = {0,  false,           false, 2, 4096, 8192, 6, kLengthText4k,
                                      14, kDistanceText4k, 7};
const ImplodeConfig kImplode8k = {6, true, true, 3, 8192, 4096, 7, kLength8k, 13, kDistance8k, 7};

namespace {

const ImplodeConfig* config = &kImplodeBinary4k;

// Token pieces, ready to be merged: a literal token whole (its flag bit
// included); the distance tree's and the length tree's codes.
uint32_t literalValue[256];
uint8_t literalBits[256];
uint16_t distanceValue[64];
uint8_t distanceBits[64];
uint16_t lengthValue[64];
uint8_t lengthBits[64];

inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Appends a whole token of n <= 40 bits at the current position. The bytes
// after the partly used one are 0, so they are stored rather than merged; the
// token ends at most 6 bytes on, inside the spare bytes.
inline void putToken(uint64_t value, unsigned n) {
  uint8_t* b = codeBuffer.bytes + codeBuffer.position;
  unsigned k = codeBuffer.bitOffset;
  uint64_t v = value << k;
  b[0] = static_cast<uint8_t>(b[0] | v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
  b[4] = static_cast<uint8_t>(v >> 32);
  b[5] = static_cast<uint8_t>(v >> 40);
  codeBuffer.bitOffset = static_cast<uint16_t>((k + n) & 7);
  codeBuffer.position = static_cast<uint16_t>(codeBuffer.position + ((k + n) >> 3));
  flushTest();
}

inline void literalToken(uint8_t byte) {
  putToken(literalValue[byte], literalBits[byte]);
}

template <bool kEight>
inline void matchToken(uint32_t length, uint32_t distance) {
  constexpr unsigned kLow = kEight ? 7 : 6;
  constexpr uint32_t kMin = kEight ? 3 : 2;
  uint32_t d = distance - 1;
  uint32_t high = d >> kLow;
  // Flag bit 0, the low distance bits, the distance code.
  uint64_t v = static_cast<uint64_t>(d & ((1u << kLow) - 1)) << 1;
  unsigned n = 1 + kLow;
  v |= static_cast<uint64_t>(distanceValue[high]) << n;
  n += distanceBits[high];
  uint32_t code = length - kMin;
  if (code < 63) {
    v |= static_cast<uint64_t>(lengthValue[code]) << n;
    n += lengthBits[code];
  } else {
    v |= static_cast<uint64_t>(lengthValue[63]) << n;
    n += lengthBits[63];
    v |= static_cast<uint64_t>(code - 63) << n;
    n += 8;
  }
  putToken(v, n);
}

template <bool kEight>
inline uint32_t hashAt(const uint8_t* b) {
  if constexpr (kEight)
    return 4u * (b[0] + b[1]) + b[2];
  else
    return 5u * b[0] + 4u * b[1];
}

// Counting sort of the positions start..end-1 by hash, in 16-bit arithmetic:
// count, turn counts into bucket ends, then fill each bucket from its end with
// the positions in descending order, so that each bucket ends up ascending
// and its entry points at its first slot.
template <bool kEight>
void index16(uint16_t start, uint16_t end) {
  uint16_t* buckets = implodeBuckets();
  uint16_t* positions = implodePositions();
  const uint8_t* w = implodeWindow();
  std::memset(buckets, 0, 2 * kBucketCount);
  uint16_t p = start;
  if ((end - start) & 1) ++buckets[hashAt<kEight>(w + p++)];
  for (; p < end; p = static_cast<uint16_t>(p + 2)) {
    ++buckets[hashAt<kEight>(w + p)];
    ++buckets[hashAt<kEight>(w + p + 1)];
  }
  uint16_t sum = 0;
  for (uint32_t h = 0; h < kBucketCount; ++h) {
    sum = static_cast<uint16_t>(sum + buckets[h]);
    buckets[h] = sum;
  }
  p = end;
  if ((end - start) & 1) {
    --p;
    positions[--buckets[hashAt<kEight>(w + p)]] = p;
  }
  while (p != start) {
    p = static_cast<uint16_t>(p - 2);
    positions[--buckets[hashAt<kEight>(w + p + 1)]] = static_cast<uint16_t>(p + 1);
    positions[--buckets[hashAt<kEight>(w + p)]] = p;
  }
}

// The same sort with 32-bit addressing: one 32-bit load gives the bytes of
// two neighbouring positions, and both hashes are formed from it.
template <bool kEight>
void index32(uint32_t start, uint32_t end) {
  uint16_t* buckets = implodeBuckets();
  uint16_t* positions = implodePositions();
  const uint8_t* w = implodeWindow();
  std::memset(buckets, 0, 2 * kBucketCount);
  auto pairHashes = [w](uint32_t p, uint32_t& h0, uint32_t& h1) {
    uint32_t x = load32(w + p);
    uint32_t b0 = x & 0xFF, b1 = (x >> 8) & 0xFF, b2 = (x >> 16) & 0xFF, b3 = x >> 24;
    if constexpr (kEight) {
      h0 = 4 * (b0 + b1) + b2;
      h1 = 4 * (b1 + b2) + b3;
    } else {
      h0 = 5 * b0 + 4 * b1;
      h1 = 5 * b1 + 4 * b2;
    }
  };
  uint32_t p = start;
  if ((end - start) & 1) ++buckets[hashAt<kEight>(w + p++)];
  for (; p < end; p += 2) {
    uint32_t h0, h1;
    pairHashes(p, h0, h1);
    ++buckets[h0];
    ++buckets[h1];
  }
  uint32_t sum = 0;
  for (uint32_t h = 0; h < kBucketCount; ++h) {
    sum += buckets[h];
    buckets[h] = static_cast<uint16_t>(sum);
  }
  p = end;
  if ((end - start) & 1) {
    --p;
    positions[--buckets[hashAt<kEight>(w + p)]] = static_cast<uint16_t>(p);
  }
  while (p != start) {
    p -= 2;
    uint32_t h0, h1;
    pairHashes(p, h0, h1);
    positions[--buckets[h1]] = static_cast<uint16_t>(p + 1);
    positions[--buckets[h0]] = static_cast<uint16_t>(p);
  }
}

// Number of equal bytes of c and s, at most maxlen, eight at a time. May read
// up to 7 bytes past s + maxlen; the window is followed by the position
// array, so the reads stay inside the work buffer.
inline uint32_t matchLength(const uint8_t* c, const uint8_t* s, uint32_t maxlen) {
  uint32_t n = 0;
  do {
    uint64_t x = load64(c + n) ^ load64(s + n);
    if (x != 0) {
      n += static_cast<uint32_t>(std::countr_zero(x)) >> 3;
      return n < maxlen ? n : maxlen;
    }
    n += 8;
  } while (n < maxlen);
  return maxlen;
}

struct Found {
  uint32_t length;  // 0: nothing found
  uint32_t distance;
};

// The search at p over its bucket, from the cursor up to p - 2. `best` is the
// baseline: a candidate is kept when it is at least as long (so the nearest
// of equal length wins), and the first one reaching maxlen ends the search.
// The primary search (kAhead false) starts at minMatch - 1; the look-ahead
// search starts at the primary match's length, and its result is used only
// when longer.
template <bool kEight, bool kAhead>
inline Found search(uint32_t p, uint32_t maxlen, uint32_t best) {
  constexpr uint32_t kReach = kEight ? 8192 : 4096;
  const uint8_t* w = implodeWindow();
  uint16_t* positions = implodePositions();
  uint16_t* buckets = implodeBuckets();
  const uint8_t* s = w + p;
  uint32_t h = hashAt<kEight>(s);
  const uint16_t* cursor = positions + buckets[h];
  uint32_t q = *cursor;
  if (q + 1 >= p) return {0, 0};
  uint32_t low = p - kReach;
  if (q < low) {
    do q = *++cursor;
    while (q < low);
    buckets[h] = static_cast<uint16_t>(cursor - positions);
  }
  const uint32_t end = p - 1;
  uint32_t bestQ = 0;
  bool found = false;
  if constexpr (!kEight && !kAhead) {
    // Baseline 1: the first candidate whose first byte agrees (the hash then
    // fixes the second) sets the best length.
    for (;; q = *++cursor) {
      if (q >= end) return {0, 0};
      if (w[q] == s[0]) break;
    }
    uint32_t length = matchLength(w + q, s, maxlen);
    if (length == maxlen) return {length, p - q};
    best = length;
    bestQ = q;
    found = true;
    q = *++cursor;
  }
  for (; q < end; q = *++cursor) {
    const uint8_t* c = w + q;
    // Quick reject on the two bytes just below the best length: a candidate
    // that differs there is shorter than the best. The length is then counted
    // from the first byte, so the first-bytes comparison is part of it.
    if (load16(c + best - 2) != load16(s + best - 2)) continue;
    uint32_t length = matchLength(c, s, maxlen);
    if (length == maxlen) return {length, p - q};
    if (length >= best) {
      best = length;
      bestQ = q;
      found = true;
    }
  }
  if (!found) return {0, 0};
  return {best, p - bestQ};
}

template <bool kEight>
uint32_t tokenize(uint32_t p, uint32_t limit, uint32_t cap) {
  constexpr uint32_t kMin = kEight ? 3 : 2;
  const uint8_t* w = implodeWindow();
  while (p <= limit) {
    uint32_t room = limit - p + cap;
    uint32_t maxlen = room < kMaxMatch ? room : kMaxMatch;
    Found m = search<kEight, false>(p, maxlen, kMin - 1);
    if (m.length == 0) {
      literalToken(w[p]);
      ++p;
      continue;
    }
    if (m.length >= 8 || p + 2 > limit) {
      matchToken<kEight>(m.length, m.distance);
      p += m.length;
      continue;
    }
    uint32_t maxlen1 = room - 1 < kMaxMatch ? room - 1 : kMaxMatch;
    Found a = search<kEight, true>(p + 1, maxlen1, m.length);
    if (a.length > m.length) {
      literalToken(w[p]);
      matchToken<kEight>(a.length, a.distance);
      p += 1 + a.length;
    } else {
      matchToken<kEight>(m.length, m.distance);
      p += m.length;
    }
  }
  return p;
}

}  // namespace

void selectMatchConfig(const ImplodeConfig* c) {
  config = c;
  for (unsigned b = 0; b < 256; ++b) {
    if (c->literalTree) {
      literalValue[b] = 1u | (static_cast<uint32_t>(literalTree[b].code) << 1);
      literalBits[b] = static_cast<uint8_t>(1 + literalTree[b].length);
    } else {
      literalValue[b] = 1u | (b << 1);
      literalBits[b] = 9;
    }
  }
  for (unsigned i = 0; i < 64; ++i) {
    distanceValue[i] = distanceTree[i].code;
    distanceBits[i] = distanceTree[i].length;
    lengthValue[i] = lengthTree[i].code;
    lengthBits[i] = lengthTree[i].length;
  }
}

void indexPositions16(uint32_t start, uint32_t end) {
  if (end <= start) return;
  if (config->threeByteHash)
    index16<true>(static_cast<uint16_t>(start), static_cast<uint16_t>(end));
  else
    index16<false>(static_cast<uint16_t>(start), static_cast<uint16_t>(end));
}

void indexPositions32(uint32_t start, uint32_t end) {
  if (end <= start) return;
  if (config->threeByteHash)
    index32<true>(start, end);
  else
    index32<false>(start, end);
}

void indexPositions(uint32_t start, uint32_t end) {
  if (is386)
    indexPositions32(start, end);
  else
    indexPositions16(start, end);
}

uint32_t tokenizeBlock(uint32_t p, uint32_t limit, uint32_t cap) {
  if (config->threeByteHash) return tokenize<true>(p, limit, cap);
  return tokenize<false>(p, limit, cap);
}

void putLiteralToken(uint8_t byte) {
  literalToken(byte);
}

void putMatchToken(uint32_t length, uint32_t distance) {
  if (config->threeByteHash)
    matchToken<true>(length, distance);
  else
    matchToken<false>(length, distance);
}
