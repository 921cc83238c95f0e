#include "fix/signatures.h"

#include "archive/records.h"
#include "dos/dos.h"
#include "fix/fixtexts.h"
#include "fix/repair.h"
#include "front/console.h"
#include "front/fatal.h"

OffsetList localOffsets;
OffsetList centralOffsets;

namespace {

constexpr uint32_t kCarry = 4;

void appendOffset(OffsetList& list, uint32_t offset) {
  auto* node = static_cast<OffsetNode*>(allocFarOrFail(sizeof(OffsetNode), kExitNoMemoryForNode));
  node->offset = offset;
  node->next = nullptr;
  if (list.tail)
    list.tail->next = node;
  else
    list.head = node;
  list.tail = node;
}

// Appends every occurrence of `signature` in the first `length` bytes of
// `buffer` to `list`.
void findAll(const uint8_t* buffer, uint32_t length, const uint8_t signature[4], uint32_t base,
             OffsetList& list) {
  const uint8_t* from = buffer;
  const uint8_t* end = buffer + length;
  while (from < end) {
    const uint8_t* hit = findBytes(signature, 4, from, static_cast<size_t>(end - from));
    if (!hit) break;
    appendOffset(list, base + static_cast<uint32_t>(hit - buffer));
    from = hit;
  }
}

}  // namespace

void scanSignatures() {
  newLine();
  printTwoTexts(fixText(kFixScanning), archiveFile.path);

  uint32_t chunk = kScanChunk;
  uint8_t* buffer;
  while (!(buffer = static_cast<uint8_t*>(allocFar(chunk + kCarry)))) {
    chunk -= kScanChunkStep;
    if (chunk == 0) fatalError(fixText(kFixOutOfMemory), kExitNoMemoryForBuffer);
  }

  uint8_t localSig[4], centralSig[4];
  put32(localSig, kSigLocal);
  put32(centralSig, kSigCentral);

  fillBytes(buffer, 0, kCarry);
  // Offsets are 32-bit counts taken modulo 2^32, as the format stores them;
  // the base starts at -8 so that the first chunk's carry bytes and the
  // signature length cancel out.
  uint32_t base = static_cast<uint32_t>(-8);
  uint32_t n = readArchive(buffer + kCarry, static_cast<uint16_t>(chunk));
  while (n != 0) {
    findAll(buffer, n + kCarry - 1, localSig, base, localOffsets);
    findAll(buffer, n + kCarry - 1, centralSig, base, centralOffsets);
    base += n;
    copyBytes(buffer, buffer + n, kCarry);
    n = readArchive(buffer + kCarry, static_cast<uint16_t>(n));
  }
  freeFar(buffer);
}
