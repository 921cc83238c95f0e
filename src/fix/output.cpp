#include "fix/output.h"

#include <cstring>

#include "archive/records.h"
#include "fix/entries.h"
#include "fix/fixtexts.h"
#include "fix/repair.h"
#include "front/console.h"
#include "front/fatal.h"

FileRecord repairedFile;

namespace {

uint8_t* copyBuffer = nullptr;
uint32_t copyBufferSize = 0;
// Bytes written to the repaired file so far: its current position.
uint64_t outputPosition = 0;

int onBreak() {
  removeOutput();
  return 0;  // let the break end the run
}

// Where the entry's data starts in the damaged file.
//
// A record built from a local header knows its own name and extra lengths. A
// record built from a central header knows only the central ones, and writers
// commonly put a longer extra field in the local header than in the central
// one, so the data would seem to start too early. When the local header at
// the recorded offset has lost its signature (or another fixed field) but
// still holds the same name, its own extra length is used; otherwise the
// central lengths are all there is.
uint32_t dataStart(const EntryRecord* e) {
  uint32_t nameLength = e->nameLength();
  uint32_t extraLength = e->extraLength();
  if (e->hasStatus(kFromCentral)) {
    uint8_t header[kLocalHeaderSize + kFixMaxNameLength];
    seekArchive(static_cast<int32_t>(e->localOffset()), kSeekStart);
    if (readExact(header, kLocalHeaderSize + nameLength) && get16(header + 26) == nameLength &&
        std::memcmp(header + kLocalHeaderSize, e->name(), nameLength) == 0)
      extraLength = get16(header + 28);
  }
  return e->localOffset() + static_cast<uint32_t>(kLocalHeaderSize) + nameLength + extraLength;
}

void copyEntry(EntryRecord* e) {
  seekArchive(static_cast<int32_t>(dataStart(e)), kSeekStart);
  e->setField32(kChLocalOffset, static_cast<uint32_t>(outputPosition));

  uint8_t header[kLocalHeaderSize];
  buildLocalHeader(e, header);
  writeOrFail(header, kLocalHeaderSize);
  writeOrFail(e->tail(), static_cast<uint32_t>(e->nameLength()) + e->extraLength());

  // Data that ends early in the damaged file is copied as far as it goes;
  // the headers keep the sizes that were found.
  uint32_t remaining = e->compressedSize();
  while (remaining > 0) {
    uint32_t chunk = remaining < copyBufferSize ? remaining : copyBufferSize;
    uint32_t got = readArchive(copyBuffer, static_cast<uint16_t>(chunk));
    writeOrFail(copyBuffer, got);
    if (got < chunk) break;
    remaining -= chunk;
  }
}

void writeCentralDirectory() {
  uint32_t directoryOffset = static_cast<uint32_t>(outputPosition);
  uint32_t directorySize = 0;
  uint16_t count = 0;
  for (EntryRecord* e = localEntries.head; e; e = e->next) {
    e->setField32(kChSignature, kSigCentral);
    e->setField32(kChExternalAttributes, kAttrArchive);
    uint32_t tail = static_cast<uint32_t>(e->nameLength()) + e->extraLength();
    writeOrFail(e->image, kCentralHeaderSize);
    writeOrFail(e->tail(), tail);
    directorySize += static_cast<uint32_t>(kCentralHeaderSize) + tail;
    ++count;
  }
  uint8_t end[kEndRecordSize] = {};
  put32(end + kEndSignature, kSigEnd);
  put16(end + kEndEntriesOnDisk, count);
  put16(end + kEndTotalEntries, count);
  put32(end + kEndDirectorySize, directorySize);
  put32(end + kEndDirectoryOffset, directoryOffset);
  writeOrFail(end, kEndRecordSize);

  closeFile(archiveFile.handle);
  archiveFile.handle = kNoHandle;
  // The file is complete: forget its handle before closing it, so that a
  // break arriving now cannot remove it.
  int handle = repairedFile.handle;
  repairedFile.handle = kNoHandle;
  closeFile(handle);
}

}  // namespace

void removeOutput() {
  closeAndDelete(&repairedFile);
}

void writeOrFail(const void* buffer, uint32_t count) {
  if (outputPosition + count > 0xFFFFFFFFull)
    fatalError(fixText(kFixWriteFailed), repairedFile.path, kExitWriteFailed);
  // A name and a full extra field can pass the 16-bit count of one write.
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    uint16_t piece = static_cast<uint16_t>(count < kCopyBufferSize ? count : kCopyBufferSize);
    if (writeFile(repairedFile.handle, bytes, piece) != piece)
      fatalError(fixText(kFixWriteFailed), repairedFile.path, kExitWriteFailed);
    outputPosition += piece;
    bytes += piece;
    count -= piece;
  }
}

void writeRepaired() {
  printTwoTexts(fixText(kFixWriting), fixText(kFixRepairedName));
  installBreak(onBreak);

  std::strncpy(repairedFile.path, fixText(kFixRepairedName), kPathSize - 1);
  // The handle goes straight into the record while the host layer holds
  // breaks off, so a break right after the create still finds the file to
  // remove.
  if (createFile(repairedFile.path, 0, &repairedFile.handle) != 0)
    fatalError(fixText(kFixCannotCreate), repairedFile.path, kExitCannotCreate);
  outputPosition = 0;

  copyBufferSize = kCopyBufferSize;
  while (!(copyBuffer = static_cast<uint8_t*>(allocFar(copyBufferSize)))) {
    copyBufferSize -= kCopyBufferStep;
    if (copyBufferSize == 0) fatalError(fixText(kFixOutOfMemory), kExitNoMemoryForBuffer);
  }

  for (EntryRecord* e = localEntries.head; e; e = e->next) copyEntry(e);
  writeCentralDirectory();
  newLine();
}

void resetRepairOutput() {
  freeFar(copyBuffer);
  copyBuffer = nullptr;
  copyBufferSize = 0;
  outputPosition = 0;
}
