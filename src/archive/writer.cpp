// Archive writer: the three update buffers, the output file with its buffered
// writing, the compressed-output buffer with its spill into the work file, and
// the finishing step that puts the new archive in place of the old one.
//
// Safety of the old archive rests on two rules. First, nothing is written to
// the old archive until the new one is complete in the temporary archive; every
// failure before that point goes through the fatal path, whose clean-up removes
// the temporary archive and work file and leaves the old archive as it was.
// Second, while the old archive is being replaced (renamed over, or deleted and
// copied back from the -b directory), `tempFilesProtected` is set: a break is
// ignored, and a failure keeps the temporary archive on disk, since it is then
// the only complete copy.
#include "archive/writer.h"

#include <cstring>

#include "archive/catalogue.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/texts.h"

alignas(16) uint8_t workBuffer[kWorkBufferSize];
uint8_t* shrinkTable = nullptr;
UpdateBuffers buffers;
ArchiveStamp newestEntryStamp;
FileRecord outputFile;
FileRecord workFile;

void allocateUpdateBuffers() {
  if (!settings.deleteEntries && settings.shrinkAllowed && !shrinkTable) {
    shrinkTable = static_cast<uint8_t*>(allocParagraphs(kShrinkTableParagraphs));
    if (!shrinkTable) {
      if (!(settings.implodeText && settings.implodeBinary)) {
        warning(text(kNoMemoryForShrink));
        newLine();
      }
      settings.shrinkAllowed = false;
    }
  }
  if (buffers.output) return;
  uint8_t* block = nullptr;
  uint32_t n = 0;
  for (n = 0x2E80; n >= 0x180; n -= 128) {
    block = static_cast<uint8_t*>(allocParagraphs(n));
    if (block) break;
  }
  if (!block) {
    for (n = 0xF80; n >= 0x180; n -= 128) {
      block = static_cast<uint8_t*>(allocFar(16 * n + 16));
      if (block) break;
    }
  }
  if (!block) fatalError(text(kOutOfMemory), 9);
  uint32_t u = n / 384;
  uint32_t r = n % 384;
  buffers.outputSize = buffers.compressedSize = buffers.inputSize = u * 2048;
  if (r >= 128) buffers.outputSize += 2048;
  if (r >= 256) buffers.compressedSize += 2048;
  buffers.output = block;
  buffers.compressed = block + buffers.outputSize;
  buffers.input = buffers.compressed + buffers.compressedSize;
  buffers.outputUsed = buffers.compressedUsed = 0;
  buffers.outputFlushed = 0;
}

void writeBlock(FileRecord* file, const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    uint16_t n = static_cast<uint16_t>(count > 0xF800 ? 0xF800 : count);
    if (writeFile(file->handle, p, n) != n) fatalError(text(kWriteError), file->path, 14);
    p += n;
    count -= n;
  }
}

namespace {

bool isOpen(const FileRecord& f) {
  return f.handle != 0 && f.handle != kNoHandle;
}

// Copies a text into a path field; false (nothing written past the field) when
// it does not fit.
bool copyPath(char* out, const char* a, const char* b) {
  size_t la = std::strlen(a);
  size_t lb = std::strlen(b);
  if (la + lb >= kPathSize) return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb + 1);
  return true;
}

void createWorkFile() {
  std::strncpy(workFile.path, settings.workFileDir, sizeof workFile.path - 1);
  workFile.path[sizeof workFile.path - 1] = '\0';
  int h = createUniqueFile(workFile.path, 0);
  if (h == kNoHandle) fatalError(text(kCannotCreate), workFile.path, 1);
  workFile.handle = h;
}

// True when `path` names the archive file itself (same file identity), so that
// creating it would truncate the archive being read.
bool isTheArchive(const char* path) {
  FindData found;
  setFindBuffer(&found);
  if (findFirst(path, 0x07) != 0) return false;
  return found.drive == catalogue.drive && found.dirIndex == catalogue.dirIndex;
}

// Copies the bytes in front of the first entry when they form a DOS
// executable (a self-extractor stub). The copy stops at the end of the archive:
// a damaged central directory may point past it.
void copyExecutablePrefix() {
  uint32_t prefix = catalogue.count > 0 ? catalogue.table[0]->localOffset()
                                        : get32(catalogue.endRecord + kEndDirectoryOffset);
  if (prefix < 2) return;
  uint8_t head[2] = {0, 0};
  seekArchive(0, kSeekStart);
  if (readArchive(head, 2) != 2 || head[0] != 0x4D || head[1] != 0x5A) return;
  writeOutput(head, 2);
  uint32_t left = prefix - 2;
  while (left > 0) {
    uint32_t want = left < buffers.inputSize ? left : buffers.inputSize;
    uint16_t got = readArchive(buffers.input, static_cast<uint16_t>(want));
    if (got == 0) break;
    writeOutput(buffers.input, got);
    left -= got;
  }
}

void flushOutput() {
  writeBlock(&outputFile, buffers.output, buffers.outputUsed);
  buffers.outputFlushed += buffers.outputUsed;
  buffers.outputUsed = 0;
}

// The date and time the new archive takes, when one is chosen.
void stampArchive(int handle) {
  if (settings.keepArchiveDate)
    setFileTime(handle, catalogue.date, catalogue.time);
  else if (settings.archiveDateNewest)
    setFileTime(handle, newestEntryStamp.date, newestEntryStamp.time);
}

// The copy-back of -b failed after the old archive was deleted: the partly
// written archive goes, the complete temporary archive stays, and the user is
// told where it is. Runs with tempFilesProtected set, so the clean-up of the
// fatal path keeps the temporary archive.
[[noreturn]] void copyBackFailed(int archiveHandle, const char* message, int code) {
  if (archiveHandle != kNoHandle) {
    closeFile(archiveHandle);
    deleteFile(archiveFile.path);
  }
  closeFile(outputFile.handle);
  outputFile.handle = kNoHandle;
  newLine();
  warning(text(kNewArchiveKept));
  printLine(outputFile.path);
  fatalError(message, archiveFile.path, code);
}

// Replaces the old archive by copying the temporary archive from the -b
// directory. The free-space test is done in 64 bits so that it cannot wrap.
void copyBack(uint32_t newSize) {
  DiskSpace space{};
  if (getDiskSpace(archiveFile.path, &space) == 0) {
    uint64_t room = static_cast<uint64_t>(freeBytes(space)) + catalogue.archiveSize;
    if (newSize > room) {
      closeAndDelete(&outputFile);
      fatalError(text(kNoSpace), archiveFile.path, 14);
    }
  }
  settings.tempFilesProtected = true;
  deleteFile(archiveFile.path);
  int handle = kNoHandle;
  if (createFile(archiveFile.path, 0, &handle) != 0)
    copyBackFailed(kNoHandle, text(kCannotCreate), 1);
  seekFile(outputFile.handle, 0, kSeekStart);
  uint64_t copied = 0;
  for (;;) {
    uint16_t got =
        readFile(outputFile.handle, buffers.output, static_cast<uint16_t>(buffers.outputSize));
    if (got == 0) break;
    if (writeFile(handle, buffers.output, got) != got)
      copyBackFailed(handle, text(kWriteError), 14);
    copied += got;
  }
  // A read that ends early would leave a truncated archive in place of a
  // complete one.
  if (copied != newSize) copyBackFailed(handle, text(kWriteError), 14);
  stampArchive(handle);
  closeFile(handle);
  closeAndDelete(&outputFile);
  setAttributes(archiveFile.path, static_cast<uint16_t>(catalogue.attributes | kAttrArchive));
  settings.tempFilesProtected = false;
}

// Renames the temporary archive over the old one. The window in which the old
// archive is gone and the new one not yet in place is protected from breaks;
// a failed rename keeps the temporary archive and says so.
void renameOver() {
  settings.tempFilesProtected = true;
  stampArchive(outputFile.handle);
  closeFile(outputFile.handle);
  outputFile.handle = kNoHandle;
  setAttributes(outputFile.path, static_cast<uint16_t>(catalogue.attributes | kAttrArchive));
  deleteFile(archiveFile.path);
  if (renameFile(outputFile.path, archiveFile.path) != 0) {
    newLine();
    warning(text(kNewArchiveKept));
    printLine(outputFile.path);
    fatalError(text(kCannotCreate), archiveFile.path, 1);
  }
  settings.tempFilesProtected = false;
}

}  // namespace

void useArchiveAsOutput() {
  outputFile = archiveFile;
  buffers.outputUsed = 0;
  buffers.outputFlushed = 0;
}

void openOutputFile() {
  bool fits = settings.tempArchiveDirGiven
                  ? copyPath(outputFile.path, settings.tempArchiveDir, catalogue.foundName)
                  : copyPath(outputFile.path, archiveFile.path, "");
  if (!fits || !replaceExtension(outputFile.path, kPathSize, text(kTempExtension)))
    fatalError(text(kTooLong),
               settings.tempArchiveDirGiven ? settings.tempArchiveDir : archiveFile.path, 1);
  // An archive that itself carries the temporary extension would otherwise
  // be truncated here.
  if (isTheArchive(outputFile.path)) fatalError(text(kCannotCreate), outputFile.path, 1);
  int handle = kNoHandle;
  if (createFile(outputFile.path, 0, &handle) != 0)
    fatalError(text(kCannotCreate), outputFile.path, 1);
  outputFile.handle = handle;
  buffers.outputUsed = 0;
  buffers.outputFlushed = 0;
  copyExecutablePrefix();
}

void writeOutput(const void* data, size_t count) {
  if (buffers.outputFlushed + buffers.outputUsed + count > kMaxArchiveBytes)
    fatalError(text(kArchiveTooLarge), archiveFile.path, 14);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    uint32_t room = buffers.outputSize - buffers.outputUsed;
    uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
    std::memcpy(buffers.output + buffers.outputUsed, p, n);
    buffers.outputUsed += n;
    p += n;
    count -= n;
    if (buffers.outputUsed == buffers.outputSize) flushOutput();
  }
}

uint32_t outputPosition() {
  return static_cast<uint32_t>(buffers.outputFlushed + buffers.outputUsed);
}

void resetCompressedOutput() {
  workFile.handle = kNoHandle;
  buffers.compressedUsed = 0;
  buffers.compressedWritten = 0;
}

void writeCompressed(const void* data, size_t count) {
  buffers.compressedWritten += count;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    uint32_t room = buffers.compressedSize - buffers.compressedUsed;
    uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
    std::memcpy(buffers.compressed + buffers.compressedUsed, p, n);
    buffers.compressedUsed += n;
    p += n;
    count -= n;
    if (buffers.compressedUsed == buffers.compressedSize) {
      if (!isOpen(workFile)) createWorkFile();
      writeBlock(&workFile, buffers.compressed, buffers.compressedSize);
      buffers.compressedUsed = 0;
    }
  }
}

void dropWorkFile() {
  closeAndDelete(&workFile);
}

void finishArchive() {
  uint8_t* end = catalogue.endRecord;
  put16(end + kEndEntriesOnDisk, get16(end + kEndTotalEntries));
  writeOutput(end, kEndRecordSize + get16(end + kEndCommentLength));
  flushOutput();
  uint32_t newSize = seekFile(outputFile.handle, 0, kSeekEnd);

  if (catalogue.createdThisRun) {
    stampArchive(outputFile.handle);
    closeFile(outputFile.handle);
    outputFile.handle = kNoHandle;
    archiveFile.handle = kNoHandle;
    return;
  }
  closeFile(archiveFile.handle);
  archiveFile.handle = kNoHandle;
  if (settings.tempArchiveDirGiven)
    copyBack(newSize);
  else
    renameOver();
}

void resetWriter() {
  freeFar(buffers.output);
  freeFar(shrinkTable);
  shrinkTable = nullptr;
  buffers = UpdateBuffers();
  newestEntryStamp = ArchiveStamp();
  outputFile = FileRecord();
  workFile = FileRecord();
}
