// The update pass: every entry of the old archive is copied, replaced by its
// disk file or left out (delete), then the new files follow in the order the
// scan found them, then the central directory. Each file added is read once
// through the input reader (which keeps its CRC), judged text or binary on its
// first chunk, given to Implode or Shrink, and stored instead when the
// compressed form is not smaller. A stored file is read a second time for
// copying; a compressed one is taken from the work file and the
// compressed-output buffer.
//
// Headers are written straight from the entry records, status bits included:
// the local header of a replaced entry carries kMarked (and kDiskMatched with
// -m or -i), its central header only kDiskMatched, because kMarked is cleared
// once the entry's data are written.
#include "archive/update.h"

#include <cstring>

#include "archive/catalogue.h"
#include "archive/comments.h"
#include "archive/scan.h"
#include "archive/specmatch.h"
#include "archive/writer.h"
#include "compress/crypt.h"
#include "compress/implode.h"
#include "compress/input.h"
#include "compress/result.h"
#include "compress/shrink.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/texts.h"
#include "listing/sort.h"

EntryRecord* newFileList = nullptr;

namespace {

constexpr uint32_t kShrinkLimit = 320;  // files up to this size are shrunk
constexpr uint32_t kEncryptionHeaderSize = 12;

// Whether the last add failed (its file could not be taken).
bool addFailed = false;

// ---- Helpers --------------------------------------------------------------

// Seeks the archive to an absolute 32-bit offset (a position from the start
// is unsigned).
void seekArchiveTo(uint32_t position) {
  seekArchive(static_cast<int32_t>(position), kSeekStart);
}

void writeLocalHeader(const EntryRecord* e) {
  uint8_t header[kLocalHeaderSize];
  buildLocalHeader(e, header);
  writeOutput(header, sizeof header);
  writeOutput(e->name(), static_cast<size_t>(e->nameLength()) + e->extraLength());
}

// Copies `count` bytes of an open file, from its start, to the output. A file
// that has become shorter since it was read is padded with zero bytes, so that
// the entry keeps the size its headers give (its CRC then tells it is bad).
void copyFromHandle(int handle, uint64_t count) {
  seekFile(handle, 0, kSeekStart);
  bool ended = false;
  while (count > 0) {
    uint32_t want = count < buffers.inputSize ? static_cast<uint32_t>(count) : buffers.inputSize;
    uint16_t got = ended ? 0 : readFile(handle, buffers.input, static_cast<uint16_t>(want));
    if (got == 0) {
      ended = true;
      std::memset(buffers.input, 0, want);
      got = static_cast<uint16_t>(want);
    }
    if (settings.encrypt) encryptBuffer(buffers.input, got);
    writeOutput(buffers.input, got);
    count -= got;
  }
}

// Puts the new-file records, which wait in the 32 buckets in the order each
// bucket received them, into one list in the order the scan accepted them.
void buildNewFileList() {
  newFileList = nullptr;
  for (uint16_t s = scanCounters.newFiles; s-- > 0;) {
    for (EntryRecord*& head : newFileBuckets) {
      if (head && head->sequence == s) {
        EntryRecord* r = head;
        head = r->next;
        r->next = newFileList;
        newFileList = r;
        break;
      }
    }
  }
}

void printProgressName(const EntryRecord* e) {
  printEntryName(e);
  int width = (settings.storeFullPaths || (settings.storePaths && settings.recurse)) ? 45 : 12;
  if (e->nameLength() < width) printSpaces(static_cast<int16_t>(width - e->nameLength()));
  printTwoSpaces();
}

void keepNewest(const EntryRecord* e) {
  if (e->date() > newestEntryStamp.date ||
      (e->date() == newestEntryStamp.date && e->time() > newestEntryStamp.time)) {
    newestEntryStamp.date = e->date();
    newestEntryStamp.time = e->time();
  }
}

// Writes an entry: local header, encryption header, then `dataBytes` bytes of
// the source file (stored), or the work file followed by the compressed-output
// buffer (compressed).
void writeEntry(EntryRecord* r, int source, bool stored, uint64_t dataBytes) {
  printSpace();
  printChar('(');
  printPercent(r->compressedSize(), r->uncompressedSize());
  printChar(')');
  r->setField32(kChLocalOffset, outputPosition());
  r->setField16(kChDiskStart, 0);
  writeLocalHeader(r);
  if (settings.encrypt) writeEncryptionHeader(r);
  if (source != kNoHandle && source != 0) copyFromHandle(source, dataBytes);
  if (!stored) {
    if (settings.encrypt) encryptBuffer(buffers.compressed, buffers.compressedUsed);
    writeOutput(buffers.compressed, buffers.compressedUsed);
  }
}

// Ends an add that cannot take its file: nothing is written for it.
EntryRecord* failAdd(EntryRecord* r, TextId message, const char* path) {
  warning(text(message));
  settings.exitCode = 18;
  printLine(path);
  r->setStatus(kMarked);
  addFailed = true;
  return r;
}

EntryRecord* addFile(EntryRecord* r, bool isNew) {
  addFailed = false;
  bool volume = (r->externalAttributes() & kAttrVolume) != 0;
  char path[kPathSize] = {};
  int handle = kNoHandle;
  if (!volume) {
    diskPathOf(r, path);
    handle = path[0] ? openFile(path, settings.openShareMode) : kNoHandle;
    if (handle == kNoHandle) return failAdd(r, kCannotOpen, path);
  }
  printProgressName(r);
  startFileInput(handle);
  uint32_t first = volume ? 0 : refillInput();
  compressResult.internalAttributes =
      static_cast<uint16_t>(first == 0 ? 1 : (textTest(buffers.input, first) ? 1 : 0));

  uint32_t size = r->uncompressedSize();
  bool engineRan = false;
  if (size == 0) {
    printSpaces(9);
  } else {
    bool isText = compressResult.internalAttributes & 1;
    bool implodeKind = isText ? settings.implodeText : settings.implodeBinary;
    if ((implodeKind && size > kShrinkLimit) || !settings.shrinkAllowed)
      implode(size);
    else
      shrink(size);
    engineRan = true;
  }
  // The entry describes the bytes actually read: a file that grew or shrank
  // since the scan is taken as it is now, whole.
  if (!volume)
    while (refillInput() != 0) {
    }
  if (fileInput.bytesRead > kMaxArchiveBytes) {
    newLine();
    dropWorkFile();
    closeFile(handle);
    return failAdd(r, kFileTooLarge, path);
  }
  uint32_t actual = static_cast<uint32_t>(fileInput.bytesRead);

  r->setField32(kChCrc, ~compressResult.crc);
  r->setField16(kChInternalAttributes, compressResult.internalAttributes);
  r->setField16(kChVersionMadeBy, kVersionMadeBy);
  r->setField32(kChUncompressedSize, actual);
  uint16_t flags = static_cast<uint16_t>(r->flags() & ~0x0007);
  if (settings.encrypt) flags |= kFlagEncrypted;
  uint32_t extra = settings.encrypt ? kEncryptionHeaderSize : 0;

  // The compressed form pays only when the engine's count and the bytes it
  // emitted agree and are fewer than the file's.
  bool pays = engineRan && buffers.compressedWritten == compressResult.compressedSize &&
              compressResult.compressedSize < actual;
  if (!pays) {
    dropWorkFile();
    r->setField16(kChVersionNeeded, volume ? 11 : 10);
    r->setField16(kChMethod, kMethodStored);
    r->setField16(kChFlags, flags);
    r->setField32(kChCompressedSize, actual + extra);
    printText(text(kStoring1));
    printText(text(kStoring2));
    writeEntry(r, handle, true, actual);
  } else {
    r->setField16(kChVersionNeeded, compressResult.versionNeeded);
    r->setField16(kChMethod, compressResult.method);
    r->setField16(kChFlags, static_cast<uint16_t>(flags | compressResult.flagBits));
    r->setField32(kChCompressedSize, compressResult.compressedSize + extra);
    uint64_t spilled = buffers.compressedWritten - buffers.compressedUsed;
    writeEntry(r, workFile.handle, false, spilled);
  }
  printText(text(kDone));
  newLine();
  closeFile(handle);
  dropWorkFile();

  if (settings.fileComments && (!settings.commentNewOnly || isNew)) return editFileComment(r, true);
  return r;
}

EntryRecord* copyEntry(EntryRecord* e) {
  seekArchiveTo(e->localOffset());
  scanForSignature(kSigLocal);
  uint8_t fixed[kLocalHeaderSize - 4] = {};
  readArchive(fixed, sizeof fixed);
  uint32_t skip = static_cast<uint32_t>(get16(fixed + 22)) + get16(fixed + 24);
  seekArchiveTo(archivePosition + skip);

  e->setField32(kChLocalOffset, outputPosition());
  writeLocalHeader(e);
  // An entry whose data end early (a damaged archive) is copied with the
  // bytes there are: the entry is damaged either way, and writing only what
  // was read keeps every later entry where its offset says.
  uint32_t left = e->compressedSize();
  while (left > 0) {
    uint32_t want = left < buffers.inputSize ? left : buffers.inputSize;
    uint16_t got = readArchive(buffers.input, static_cast<uint16_t>(want));
    if (got == 0) break;
    writeOutput(buffers.input, got);
    left -= got;
  }
  if (settings.commentExisting && (!settings.fileSpecs || entryMatchesSpecs(e)))
    return offerExistingComment(e);
  return e;
}

void writeCentralHeader(const uint8_t* header, const EntryRecord* e, uint32_t* size,
                        uint16_t* total) {
  writeOutput(header, kCentralHeaderSize);
  writeOutput(e->tail(), entryTailSize(e));
  *size += static_cast<uint32_t>(kCentralHeaderSize + entryTailSize(e));
  ++*total;
  keepNewest(e);
}

}  // namespace

uint32_t updatePass() {
  uint32_t n0 = catalogue.count;
  buildNewFileList();
  sortEntries(catalogue.table, catalogue.count, byOffset);
  allocateUpdateBuffers();
  prepareLiteralTree();
  if (catalogue.createdThisRun)
    useArchiveAsOutput();
  else
    openOutputFile();

  for (uint32_t i = 0; i < n0; ++i) {
    EntryRecord* e = catalogue.table[i];
    if (settings.deleteEntries) {
      if (entryMatchesSpecs(e)) {
        e->setStatus(kMarked);
        printText(text(kDeleting));
        printEntryName(e);
        newLine();
      } else {
        catalogue.table[i] = copyEntry(e);
      }
    } else if (e->hasStatus(kMarked)) {
      printText(text(kUpdating));
      EntryRecord* r = addFile(e, false);
      if (addFailed) {
        // The old data are copied under the headers that describe them. The
        // matched bit goes before the copy, so that local and central header
        // agree on it (readers take it for a flag of their own).
        restoreScannedFields(r);
        r->clearStatus(kDiskMatched);
        r = copyEntry(r);
      }
      r->clearStatus(kMarked);
      catalogue.table[i] = r;
    } else {
      catalogue.table[i] = copyEntry(e);
    }
  }

  for (EntryRecord** link = &newFileList; *link;) {
    printText(text(kAdding));
    EntryRecord* next = (*link)->next;
    // The comment editor may give back a new record in place of the old one.
    EntryRecord* r = addFile(*link, true);
    r->next = next;
    *link = r;
    link = &r->next;
  }

  uint32_t directoryOffset = outputPosition();
  uint32_t directorySize = 0;
  uint16_t total = 0;
  newestEntryStamp = ArchiveStamp();
  uint8_t header[kCentralHeaderSize];
  for (uint32_t i = 0; i < n0; ++i) {
    EntryRecord* e = catalogue.table[i];
    if (e->hasStatus(kMarked)) continue;
    buildCentralHeader(e, header);
    writeCentralHeader(header, e, &directorySize, &total);
  }
  for (EntryRecord* r = newFileList; r; r = r->next) {
    if (r->hasStatus(kMarked)) continue;
    buildNewCentralHeader(r, header);
    writeCentralHeader(header, r, &directorySize, &total);
  }
  uint8_t* end = catalogue.endRecord;
  put32(end + kEndDirectoryOffset, directoryOffset);
  put32(end + kEndDirectorySize, directorySize);
  put16(end + kEndTotalEntries, total);
  return n0;
}

void afterPass(uint32_t count) {
  char path[kPathSize];
  auto process = [&path](const EntryRecord* e) {
    if (e->externalAttributes() & kAttrVolume) return;
    diskPathOf(e, path);
    if (!path[0]) return;
    if (settings.moveFiles) {
      if (deleteFile(path) != 0) {
        warning(text(kCannotDelete));
        printLine(path);
      }
    } else {
      setAttributes(path, static_cast<uint16_t>(e->externalAttributes() & ~kAttrArchive));
    }
  };
  for (uint32_t i = 0; i < count && i < catalogue.count; ++i) {
    const EntryRecord* e = catalogue.table[i];
    if (e->hasStatus(kDiskMatched) && !e->hasStatus(kMarked)) process(e);
  }
  for (const EntryRecord* r = newFileList; r; r = r->next)
    if (!r->hasStatus(kMarked)) process(r);
}

void resetUpdate() {
  while (newFileList) {
    EntryRecord* next = newFileList->next;
    freeEntryRecord(newFileList);
    newFileList = next;
  }
  addFailed = false;
}
