// Shrink encoder (ZIP method 1).
//
// Shrink is LZW with codes of 9 to 13 bits. Codes 0..255 are the single
// bytes, 256 introduces a control code (256, 1: the code width grows by one
// bit; 256, 2: partial clear, every entry that is not the prefix of another
// entry is freed), and 257..8191 are dictionary entries, each a pair
// (prefix code, suffix byte).
//
// Dictionary search. A pair (w, c) has a 16-bit key, the prefix's high five
// bits above the suffix byte, and a 13-bit bucket, ((w >> 8) + c) mod 32 above
// the prefix's low byte; key and bucket together determine the pair, so an
// entry stores only its key and its prefix's low byte. Each bucket holds a
// chain of its entries in ascending key order: a lookup stops at the first
// greater key, and the place where it stopped is where a new entry goes.
// Every entry knows its successor and its predecessor (the first entry of a
// chain knows its bucket instead, tagged with bit 15, which no code has), so
// the partial clear unlinks an entry without searching for it.
//
// Code assignment has two phases. Until the first partial clear, codes are
// handed out in sequence up to the limit. From then on a used map (one byte
// per code, with a 0 at the limit as sentinel) tells which codes are free;
// the search for a free code resumes after the code last handed out, so
// freed codes are reused lowest first.
//
// The code width follows the codes emitted: before a code at or above the
// threshold is written, the monitor runs. Its first call (at the first code of
// 384 or more) only sets the threshold to 512; later calls announce a wider
// code. Each call may measure the compression ratio so far (512 times bytes
// read per byte written) and, when it is poor for a small binary file or
// falling for any binary file, bring the next partial clear forward by
// lowering the limit, so that a poorly compressing file keeps a small
// dictionary and short codes.
//
// Speed: the byte loop is written twice (template on the phase) with code
// width, threshold and limit held in locals that are refreshed after every
// monitor call; the sequential form never touches the used map. Input comes
// in staged chunks of at most 1024 bytes, and codes are merged into the code
// buffer with one field append and a flush test.
#include "compress/shrink.h"

#include <cassert>
#include <cstring>

#include "archive/writer.h"
#include "compress/codebuffer.h"
#include "compress/input.h"
#include "compress/result.h"
#include "front/console.h"
#include "front/texts.h"

namespace {

constexpr uint32_t kControlCode = 256;
constexpr uint32_t kWidenCode = 1;
constexpr uint32_t kClearCode = 2;
constexpr uint32_t kFirstEntry = 257;
constexpr uint32_t kCodeCount = 8192;  // codes are below this: at most 13 bits
constexpr uint32_t kFirstThreshold = 384;
constexpr uint32_t kMinWidenAt = 512;
constexpr uint32_t kBucketTag = 0x8000;
// Code 0 ends every chain and is never an entry; its key is above every
// pair's key (at most 0x1FFF), so a chain walk stops there without testing
// for the end separately.
constexpr uint16_t kEndKey = 0xFFFF;
constexpr uint32_t kSmallFile = 24576;  // below: the first monitor call measures
constexpr uint32_t kPoorRatio = 713;    // about 1.39 to 1

// Near tables at the start of the work buffer; Shrink's staging area lies at
// its end.
constexpr size_t kPrefixLowAt = 0;
constexpr size_t kKeyAt = kPrefixLowAt + kCodeCount;
constexpr size_t kHeadAt = kKeyAt + 2 * kCodeCount;
constexpr size_t kNearEnd = kHeadAt + 2 * kCodeCount;
static_assert(kNearEnd + kShrinkChunk <= kWorkBufferSize);

// Far tables in the Shrink table block.
constexpr size_t kNextAt = 0;
constexpr size_t kPreviousAt = kNextAt + 2 * kCodeCount;
constexpr size_t kUsedAt = kPreviousAt + 2 * kCodeCount;
constexpr size_t kFarEnd = kUsedAt + kCodeCount + 1;  // the used map has a sentinel slot
static_assert(kFarEnd <= kShrinkTableParagraphs * 16);

struct Tables {
  uint8_t* prefixLow;  // by code: low byte of the prefix code
  uint16_t* key;       // by code
  uint16_t* head;      // by bucket: first code of the chain, 0 when empty
  uint16_t* next;      // by code: following code in the chain, 0 at the end
  uint16_t* previous;  // by code: preceding code, or bucket | kBucketTag
  uint8_t* used;       // by code: 1 in use, 0 free (reuse phase only)
};
Tables t;

struct Encoder {
  uint32_t codeWidth;
  uint32_t threshold;
  uint32_t limit;  // no code at or above it is assigned; power of two, 512..8192
  uint32_t nextFree;
  bool reuse;   // a partial clear has happened
  bool frozen;  // every code is taken and no clear can free one (see assignAfterClear)
  bool text;
  uint32_t previousRatio;
  uint32_t ratio;
  uint32_t fileSize;
};
Encoder e;

inline uint32_t pairKey(uint32_t w, uint32_t c) {
  return (w & 0x1F00) | c;
}
inline uint32_t pairBucket(uint32_t w, uint32_t c) {
  return ((((w >> 8) + c) & 31) << 8) | (w & 0xFF);
}

inline void appendCode(uint32_t code, uint32_t width) {
  appendField(code, width);
  flushTest();
}

// Appends one code in the current width, first announcing as many wider
// widths as the code needs (threshold counted as at least 512).
void putCode(uint32_t code) {
  for (;;) {
    uint32_t at = e.threshold > kMinWidenAt ? e.threshold : kMinWidenAt;
    if (code < at) break;
    appendCode(kControlCode, e.codeWidth);
    appendCode(kWidenCode, e.codeWidth);
    ++e.codeWidth;
    e.threshold = 2 * at;
  }
  appendCode(code, e.codeWidth);
}

// Links code n, the pair (w, c), into its chain between `before` (a code, or
// the tagged bucket when n goes first) and `after` (0 at the end).
inline void linkEntry(const Tables& tb, uint32_t n, uint32_t w, uint32_t k, uint32_t bucket,
                      uint32_t before, uint32_t after) {
  tb.prefixLow[n] = static_cast<uint8_t>(w);
  tb.key[n] = static_cast<uint16_t>(k);
  tb.next[n] = static_cast<uint16_t>(after);
  tb.previous[n] = static_cast<uint16_t>(before);
  if (before & kBucketTag)
    tb.head[bucket] = static_cast<uint16_t>(n);
  else
    tb.next[before] = static_cast<uint16_t>(n);
  if (after != 0) tb.previous[after] = static_cast<uint16_t>(n);
}

// Finds the place of the pair (w, c), which is not in the dictionary, and
// links code n there. Used after a partial clear, which may have unlinked
// the neighbours the byte loop found.
void insertEntry(uint32_t n, uint32_t w, uint32_t c) {
  uint32_t k = pairKey(w, c);
  uint32_t bucket = pairBucket(w, c);
  uint32_t before = bucket | kBucketTag;
  uint32_t x = t.head[bucket];
  while (t.key[x] < k) {
    before = x;
    x = t.next[x];
  }
  linkEntry(t, n, w, k, bucket, before, x);
}

// Links the surviving entry x back into its bucket's chain, in key order.
inline void relinkEntry(uint32_t x) {
  uint32_t k = t.key[x];
  uint32_t w = (k & 0x1F00) | t.prefixLow[x];
  uint32_t bucket = pairBucket(w, k & 0xFF);
  uint32_t before = bucket | kBucketTag;
  uint32_t after = t.head[bucket];
  while (t.key[after] < k) {
    before = after;
    after = t.next[after];
  }
  linkEntry(t, x, w, k, bucket, before, after);
}

// Frees every entry below the limit that is not the prefix of another entry
// and announces it with 256, 2. All codes from 257 to limit - 1 are in use
// when it runs: both phases hand out every code below the limit before they
// come here, and no code at or above the limit is ever in use.
//
// The freed entries leave their chains. When they are the majority (as in
// poorly compressing data) it is cheaper to empty every chain and link the
// survivors back in; a chain holds its entries in key order either way, so
// the dictionary behaves the same.
void partialClear() {
  uint8_t* used = t.used;
  std::memset(used + kFirstEntry, 0, e.limit + 1 - kFirstEntry);
  for (uint32_t x = kFirstEntry; x < e.limit; ++x) used[(t.key[x] & 0x1F00) | t.prefixLow[x]] = 1;
  uint32_t survivors = 0;
  for (uint32_t x = kFirstEntry; x < e.limit; ++x) survivors += used[x];
  if (survivors < (e.limit - kFirstEntry) / 4) {
    std::memset(t.head, 0, 2 * kCodeCount);
    for (uint32_t x = kFirstEntry; x < e.limit; ++x)
      if (used[x]) relinkEntry(x);
  } else {
    for (uint32_t x = kFirstEntry; x < e.limit; ++x) {
      if (used[x]) continue;
      uint32_t after = t.next[x];
      uint32_t before = t.previous[x];
      if (after != 0) t.previous[after] = static_cast<uint16_t>(before);
      if (before & kBucketTag)
        t.head[before & ~kBucketTag] = static_cast<uint16_t>(after);
      else
        t.next[before] = static_cast<uint16_t>(after);
    }
  }
  putCode(kControlCode);
  putCode(kClearCode);
  e.nextFree = kFirstEntry;
  e.reuse = true;
}

// After a partial clear: hands out the lowest free code to the pair (w, c).
//
// A clear frees at least one code unless every entry below the limit is its
// own prefix. Such an entry arises when the current code, a leaf, is freed by
// the clear that makes room for its own extension and is then the lowest
// free code; it can never be reached again. A long run of one byte makes one
// per clear, so a large enough file would leave no code to free, and the
// clear would repeat forever. Then the limit is raised to the next power of
// two (a decoder hands out the lowest free code, which is the old limit), or,
// at 8192, the dictionary stays as it is for the rest of the file: no code is
// assigned and no clear is written, as a decoder with a full table does.
void assignAfterClear(uint32_t w, uint32_t c) {
  uint8_t* used = t.used;
  uint32_t n = e.nextFree;
  while (used[n]) ++n;
  if (n >= e.limit) {
    if (e.limit == kCodeCount) {
      e.frozen = true;
      e.nextFree = kCodeCount;
      return;
    }
    std::memset(used + e.limit + 1, 0, e.limit);
    e.limit *= 2;
  }
  used[n] = 1;
  e.nextFree = n + 1;
  insertEntry(n, w, c);
}

// Lowers (or raises) the limit so that the next partial clear comes when code
// assignment reaches the smallest power of two that is at least `base` and
// above next free. Every code in use is below that value: those assigned
// since the last clear are below next free, and every entry that survived a
// clear had been emitted, so it fits the code width, and base is at least
// 2 to the power code width.
void scheduleEarlyClear(uint32_t base) {
  uint32_t limit = base;
  while (limit <= e.nextFree) limit *= 2;
  // next free is 8192 when every code is assigned; the limit never goes above.
  if (limit > kCodeCount) limit = kCodeCount;
  if (e.reuse) {
    // The last clear prepared the used map only up to the old limit. Codes
    // from there to a higher new limit were never assigned since (no code at
    // or above a limit is), so they are marked free here, and the new limit
    // gets its sentinel. Every later partial clear then covers the whole
    // dictionary, as a decoder's does.
    if (limit > e.limit) std::memset(t.used + e.limit, 0, limit - e.limit);
    t.used[limit] = 0;
  }
  e.limit = limit;
}

// previous ratio = ratio; ratio = 512 * bytes taken / bytes produced, in
// 32-bit unsigned arithmetic. `taken` counts every byte read so far, the one
// whose pair was just not found included.
void measureRatio(uint32_t taken) {
  e.previousRatio = e.ratio;
  uint32_t produced = compressResult.compressedSize + codeBuffer.position;
  // At least 128 codes have been written before the first call.
  e.ratio = produced != 0 ? (taken * 512u) / produced : 0;
}

// Runs before a code at or above the threshold is written.
void monitor(uint32_t taken) {
  uint32_t s = 1u << e.codeWidth;
  if (e.threshold < s) {
    // First call of the file: the codes stay 9 bits wide up to 511.
    e.threshold = s;
    if (e.fileSize < kSmallFile && !e.text) {
      measureRatio(taken);
      if (e.ratio < kPoorRatio) scheduleEarlyClear(s);
    }
  } else {
    appendCode(kControlCode, e.codeWidth);
    appendCode(kWidenCode, e.codeWidth);
    ++e.codeWidth;
    e.threshold = 2 * s;
    measureRatio(taken);
    if (!e.text && e.ratio < e.previousRatio) scheduleEarlyClear(2 * s);
  }
}

// The current chunk of staged input.
struct Chunk {
  const uint8_t* cursor;
  const uint8_t* end;
};

enum class PhaseEnd { endOfInput, reusePhase };

// The byte loop of one phase. Leaves the current code in `w` and the chunk
// state in `chunk`; returns when the input ends or, in the sequential phase,
// after the first partial clear.
template <bool kReuse>
PhaseEnd runPhase(uint32_t& wState, Chunk& chunk) {
  const Tables tb = t;
  const uint8_t* const staging = shrinkStaging();
  const uint8_t* cursor = chunk.cursor;
  const uint8_t* end = chunk.end;
  uint32_t w = wState;
  uint32_t width = e.codeWidth;
  uint32_t threshold = e.threshold;
  uint32_t limit = e.limit;
  uint32_t nextFree = e.nextFree;
  PhaseEnd result = PhaseEnd::endOfInput;

  for (;;) {
    if (cursor == end) {
      uint32_t got = readShrinkChunk();
      if (got == 0) break;
      cursor = staging;
      end = staging + got;
    }
    const uint32_t c = *cursor++;
    const uint32_t k = pairKey(w, c);
    const uint32_t bucket = pairBucket(w, c);
    uint32_t before = bucket | kBucketTag;
    uint32_t x = tb.head[bucket];
    while (tb.key[x] < k) {
      before = x;
      x = tb.next[x];
    }
    if (tb.key[x] == k) {
      w = x;
      continue;
    }

    if (w >= threshold) {
      e.nextFree = nextFree;
      uint32_t taken = fileInput.handedOut - static_cast<uint32_t>(end - cursor);
      do monitor(taken);
      while (w >= e.threshold);
      width = e.codeWidth;
      threshold = e.threshold;
      limit = e.limit;
    }
    appendCode(w, width);

    uint32_t n;
    if constexpr (!kReuse) {
      if (nextFree == limit) {
        e.nextFree = nextFree;
        partialClear();
        assignAfterClear(w, c);
        w = c;
        result = PhaseEnd::reusePhase;
        break;
      }
      n = nextFree++;
    } else {
      n = nextFree;
      while (tb.used[n]) ++n;
      if (n >= limit) {
        if (!e.frozen) {
          e.nextFree = n;
          partialClear();
          assignAfterClear(w, c);
          nextFree = e.nextFree;
          limit = e.limit;
        }
        w = c;
        continue;
      }
      tb.used[n] = 1;
      nextFree = n + 1;
    }
    linkEntry(tb, n, w, k, bucket, before, x);
    w = c;
  }

  if (result == PhaseEnd::endOfInput) e.nextFree = nextFree;
  wState = w;
  chunk.cursor = cursor;
  chunk.end = end;
  return result;
}

}  // namespace

void shrink(uint32_t fileSize) {
  printText(text(kShrinkWord));

  t.prefixLow = workBuffer + kPrefixLowAt;
  t.key = reinterpret_cast<uint16_t*>(workBuffer + kKeyAt);
  t.head = reinterpret_cast<uint16_t*>(workBuffer + kHeadAt);
  t.next = reinterpret_cast<uint16_t*>(shrinkTable + kNextAt);
  t.previous = reinterpret_cast<uint16_t*>(shrinkTable + kPreviousAt);
  t.used = shrinkTable + kUsedAt;
  assert(shrinkStaging() >= workBuffer + kNearEnd);
  assert(reinterpret_cast<uintptr_t>(workBuffer) % 2 == 0);

  e.codeWidth = 9;
  e.threshold = kFirstThreshold;
  e.limit = kCodeCount;
  e.nextFree = kFirstEntry;
  e.reuse = false;
  e.frozen = false;
  e.text = (compressResult.internalAttributes & 1) != 0;
  e.previousRatio = 0;
  e.ratio = 0;
  e.fileSize = fileSize;
  fileInput.handedOut = 0;
  std::memset(t.head, 0, 2 * kCodeCount);
  t.key[0] = kEndKey;
  resetCodeBuffer();
  codeBuffer.bitOffset = 0;

  compressResult.versionNeeded = 10;
  compressResult.flagBits = 0;
  compressResult.method = 1;

  // An input that turns out to be empty gives an empty stream: a decoder
  // reads no code from it and gives back no bytes.
  uint32_t got = readShrinkChunk();
  if (got == 0) {
    finishCodeBuffer(0);
    return;
  }
  const uint8_t* staging = shrinkStaging();
  Chunk chunk{staging + 1, staging + got};
  uint32_t w = staging[0];
  if (runPhase<false>(w, chunk) == PhaseEnd::reusePhase) runPhase<true>(w, chunk);
  putCode(w);
  finishCodeBuffer(0);
}
