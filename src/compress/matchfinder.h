// Implode's match finder and tokenizer.
//
// Implode works through a window of 12,608 bytes: the dictionary (history)
// followed by the block just read. Match positions are 16-bit offsets into
// the window. For each block the positions that can be match sources or
// match starts are indexed afresh by a short hash of their first bytes:
//
//   4K configurations:  hash = 5 * b[p] + 4 * b[p + 1]
//   8K configuration:   hash = 4 * (b[p] + b[p + 1]) + b[p + 2]
//
// Both take values 0 to 2295. The index is a counting sort: the position
// array holds the indexed positions bucket after bucket in hash order, each
// bucket in ascending order, and the bucket table gives the first slot of
// each bucket. During the block the bucket entry doubles as a cursor that
// only moves forward, past positions that have fallen out of the dictionary's
// reach, so each such position is skipped once.
//
// Within a bucket, the hash fixes the last hashed byte once the others are
// known: given b[p] (4K) or b[p] and b[p + 1] (8K), a candidate of the same
// hash also agrees in b[p + 1] (4K) or b[p + 2] (8K). The search compares
// only the bytes the hash does not fix.
//
// The search at position p scans its bucket from the cursor in ascending
// order (farthest candidate first) up to p - 2; a distance of 1 is never
// used. The first candidate that reaches the longest allowed length wins at
// once (the farthest of those); otherwise the longest wins, and among equal
// lengths the last one found (the nearest). A quick reject compares the
// byte(s) just below the best length so far, which throws out most
// candidates with one comparison.
//
// Tokenizing walks the block: no match gives a literal; a match of 8 or more
// is taken at once; a shorter one is weighed against the best match at the
// next position, which wins (after a literal) only when it is longer.
//
// The bucket table, window and position array lie one after another in the
// work buffer; nothing is allocated.
#pragma once

#include <cstdint>

#include "archive/writer.h"

constexpr uint32_t kBucketCount = 2304;
constexpr uint32_t kImplodeWindowSize = 12608;  // D + 320 + B in every configuration
constexpr uint32_t kPositionCapacity = 12288;   // D plus one block's positions
constexpr uint32_t kMaxMatch = 320;

constexpr uint32_t kBucketTableOffset = 0;
constexpr uint32_t kWindowOffset = kBucketTableOffset + 2 * kBucketCount;
constexpr uint32_t kPositionArrayOffset = kWindowOffset + kImplodeWindowSize;
static_assert(kPositionArrayOffset + 2 * kPositionCapacity <= kWorkBufferSize);

inline uint16_t* implodeBuckets() {
  return reinterpret_cast<uint16_t*>(workBuffer + kBucketTableOffset);
}
inline uint8_t* implodeWindow() {
  return workBuffer + kWindowOffset;
}
inline uint16_t* implodePositions() {
  return reinterpret_cast<uint16_t*>(workBuffer + kPositionArrayOffset);
}

// One of the three fixed Implode configurations.
struct ImplodeConfig {
  uint16_t flagBits;         // general-purpose flag bits for the entry
  bool literalTree;          // literals coded by the literal tree (else 8 plain bits)
  bool threeByteHash;        // 8K index hash
  uint16_t minMatch;         // 2 or 3
  uint16_t dictionary;       // greatest distance D
  uint16_t blockSize;        // bytes read per block B
  uint16_t lowDistanceBits;  // low bits of distance - 1 sent plain
  const uint8_t* lengthDescription;
  uint16_t lengthBytes;
  const uint8_t* distanceDescription;
  uint16_t distanceBytes;
};

extern const ImplodeConfig kImplodeBinary4k;
extern const ImplodeConfig kImplodeText4k;
extern const ImplodeConfig kImplode8k;

// Makes `config` the configuration of the match finder and the token writers.
// The length and distance code tables must already be built for it.
void selectMatchConfig(const ImplodeConfig* config);

// Indexes every position from start to end - 1 of the window (the caller
// passes end = limit + 1). Uses the 32-bit or 16-bit variant by is386; both
// give the same index.
void indexPositions(uint32_t start, uint32_t end);

// The two variants, for tests; indexPositions picks one.
void indexPositions16(uint32_t start, uint32_t end);
void indexPositions32(uint32_t start, uint32_t end);

// Codes tokens for the positions from p while the next position to code is
// at most `limit`; a match never reaches beyond limit + cap - 1. Returns the
// first position not coded (at most limit + cap). Every position from the
// index start to limit must be indexed, and every byte up to limit + cap - 1
// must hold data.
uint32_t tokenizeBlock(uint32_t p, uint32_t limit, uint32_t cap);

// Append one token in the configuration's format, each followed by the flush
// test. A match has minMatch <= length <= 320 and 2 <= distance <= D.
void putLiteralToken(uint8_t byte);
void putMatchToken(uint32_t length, uint32_t distance);
