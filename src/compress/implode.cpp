// Implode (ZIP method 6) and the text test.
//
// Three fixed configurations, chosen per file by the text flag and the size:
//
//   4K non-text:  4K dictionary, 8K blocks, literals as 8 plain bits, min 2
//   4K text:      the same, with trees shaped for text (files below 5632 bytes)
//   8K:           8K dictionary, 4K blocks, literals by the literal tree, min 3
//
// The stream starts with the tree descriptions (literal, length, distance;
// the literal one only in the 8K configuration), then the tokens, then a
// single 1 bit after the last token when it ends inside a byte.
//
// The file is read a block at a time into the end of a window of 12,608
// bytes whose first D + 320 bytes are the history. The history starts as
// zero bytes, and the first blocks' index reaches into it, so a match may take
// its source from before the file's first byte; such bytes stand for zeros.
// Each block is indexed and tokenized up to its coding limit (the last 320
// bytes are left for the next pass, where a match may run past the block's
// end); then the window slides down by one block. In the last block the limit
// leaves room only for the shortest match and the bytes after it are written
// as literals.
#include "compress/implode.h"

#include <cstring>

#include "compress/codebuffer.h"
#include "compress/input.h"
#include "compress/matchfinder.h"
#include "compress/result.h"
#include "compress/trees.h"
#include "front/console.h"
#include "front/texts.h"

namespace {

constexpr size_t kSampleOffset = 9216;
constexpr size_t kSampleSize = 3072;
constexpr size_t kLargeChunk = 12288;
constexpr uint32_t kTreesForLargeText = 5632;

}  // namespace

int textTest(const uint8_t* data, size_t count) {
  const uint8_t* sample = data;
  size_t n;
  if (count >= kLargeChunk) {
    sample = data + kSampleOffset;
    n = kSampleSize;
  } else if (count >= kSampleSize) {
    n = kSampleSize;
  } else {
    n = count & ~static_cast<size_t>(1);
  }
  if (n == 0) return 1;
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += literalTree[sample[i]].length;
  return sum / n < 8 ? 1 : 0;
}

void implode(uint32_t fileSize) {
  printText(text(kImplodeWord));
  printTwoSpaces();
  spinnerIndex = 3;

  resetCodeBuffer();
  compressResult.method = 6;
  const ImplodeConfig* config = &kImplodeBinary4k;
  if (compressResult.internalAttributes & 1)
    config = fileSize < kTreesForLargeText ? &kImplodeText4k : &kImplode8k;

  if (config->literalTree) putTreeDescription(kLiteralDescription, sizeof kLiteralDescription);
  prepareImplodeTrees(config->lengthDescription, config->lengthBytes, config->distanceDescription,
                      config->distanceBytes);
  codeBuffer.bitOffset = 0;
  selectMatchConfig(config);

  const uint32_t reach = config->dictionary;
  const uint32_t blockSize = config->blockSize;
  const uint32_t minMatch = config->minMatch;
  const uint32_t blockStart = reach + kMaxMatch;  // W: the block follows the history
  uint8_t* window = implodeWindow();
  std::memset(window, 0, blockStart);

  uint32_t n = readImplodeBlock(window + blockStart, blockSize);
  uint32_t p = blockStart;
  uint32_t indexStart = p - kMaxMatch;
  for (unsigned block = 1;; ++block) {
    bool last = n != blockSize;
    uint32_t limit = blockStart + n - (last ? minMatch : kMaxMatch);
    uint32_t cap = last ? minMatch : kMaxMatch;
    indexPositions(indexStart, limit + 1);
    p = tokenizeBlock(p, limit, cap);
    if (last) {
      for (uint32_t end = blockStart + n; p < end; ++p) putLiteralToken(window[p]);
      break;
    }
    // Keep the dictionary and the bytes not yet coded; the ranges overlap in
    // the 8K configuration, and the copy runs upward.
    std::memmove(window, window + blockSize, blockStart);
    n = readImplodeBlock(window + blockStart, blockSize);
    p -= blockSize;
    indexStart = (block == 1 && config->threeByteHash) ? p - (blockSize + kMaxMatch) : p - reach;
  }
  finishCodeBuffer(1);

  compressResult.versionNeeded = 10;
  compressResult.flagBits = config->flagBits;
  compressResult.method = 6;
  printChar('\b');
  printChar('\b');
}
