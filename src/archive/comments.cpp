#include "archive/comments.h"

#include <cstring>

#include "archive/catalogue.h"
#include "archive/records.h"
#include "archive/writer.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/texts.h"

namespace {

constexpr uint8_t kFileCommentCapacity = 60;  // 59 characters and the line end

// Reads the comment input: one read from a terminal (one typed line, given
// the console's line end), else everything up to the buffer's size, so a
// redirected file or a pipe gives its start whatever sizes the writer used.
uint32_t readCommentInput() {
  flushConsole();
  uint32_t n = 0;
  bool terminal = isTerminal(0);
  while (n < kCommentInputSize) {
    long got = readHandle(0, workBuffer + n, kCommentInputSize - n);
    if (got <= 0) break;
    n += static_cast<uint32_t>(got);
    if (terminal) break;
  }
  // A terminal ends a typed line with a line feed alone, where the console
  // line end is a carriage return and a line feed; the carriage return is put
  // back so that dropping the line end keeps every character typed (and an
  // empty line gives no comment).
  if (terminal && n > 0 && n < kCommentInputSize && workBuffer[n - 1] == '\n' &&
      (n < 2 || workBuffer[n - 2] != '\r')) {
    workBuffer[n - 1] = '\r';
    workBuffer[n++] = '\n';
  }
  return n;
}

}  // namespace

void readArchiveComment() {
  printText(text(kArchiveCommentPrompt));
  uint32_t n = readCommentInput();
  if (n >= 2) n -= 2;
  auto* record = static_cast<uint8_t*>(allocOrFail(kEndRecordSize + n, 4));
  std::memcpy(record, catalogue.endRecord, kEndRecordSize);
  std::memcpy(record + kEndRecordSize, workBuffer, n);
  put16(record + kEndCommentLength, static_cast<uint16_t>(n));
  catalogue.endRecord = record;
}

void rewriteCommentInPlace() {
  uint16_t oldLength = endRecordCommentLength();
  // Reading the comment puts a new record in place and leaves the old block
  // alone: it is written back if the new one cannot be.
  const uint8_t* oldRecord = catalogue.endRecord;
  readArchiveComment();
  uint16_t newLength = endRecordCommentLength();
  size_t size = kEndRecordSize + newLength;
  if (catalogue.createdThisRun) {
    writeBlock(&archiveFile, catalogue.endRecord, size);
    closeFile(archiveFile.handle);
    archiveFile.handle = kNoHandle;
    return;
  }
  if (newLength > oldLength) {
    DiskSpace space{};
    uint32_t free = getDiskSpace(archiveFile.path, &space) == 0 ? freeBytes(space) : 0;
    if (static_cast<uint32_t>(newLength - oldLength) > free)
      fatalError(text(kNoSpaceForComment), 14);
  }
  int32_t offset = static_cast<int32_t>(catalogue.endRecordOffset);
  seekFile(archiveFile.handle, offset, kSeekStart);
  // A failed or short write is reported, never taken for success. The old end
  // record goes back first (over bytes the file already had, so it needs no
  // room) and the file its old length, so that the archive keeps its old
  // comment instead of one cut short.
  if (writeFile(archiveFile.handle, catalogue.endRecord, static_cast<uint16_t>(size)) != size ||
      truncateFile(archiveFile.handle) != 0) {
    seekFile(archiveFile.handle, offset, kSeekStart);
    writeFile(archiveFile.handle, oldRecord, kEndRecordSize);
    writeFile(archiveFile.handle, oldRecord + kEndRecordSize, oldLength);
    seekFile(archiveFile.handle, static_cast<int32_t>(catalogue.archiveSize), kSeekStart);
    truncateFile(archiveFile.handle);
    fatalError(text(kWriteError), archiveFile.path, 14);
  }
  closeFile(archiveFile.handle);
  archiveFile.handle = kNoHandle;
}

EntryRecord* editFileComment(EntryRecord* e, bool whileAdding) {
  const char* prompt = text(kFileCommentPrompt);
  printText(prompt);
  printChar('?');
  printSpace();
  uint8_t line[2 + kFileCommentCapacity] = {kFileCommentCapacity};
  readConsoleLine(line);
  uint16_t k = line[1];
  if (whileAdding) {
    // Back up to the prompt line when the terminal moved past it.
    if (consoleLineEchoed) printText("\x1b[A");
    printChar('\r');
    printSpaces(static_cast<int16_t>(std::strlen(prompt) + k + 2));
    printChar('\r');
    flushConsole();
  } else {
    if (!consoleLineEchoed) newLine();
    if (k == 0) return e;
  }
  if (k == 1 && line[2] == ' ') k = 0;
  size_t head = static_cast<size_t>(e->nameLength()) + e->extraLength();
  EntryRecord* fresh = newEntryRecord(head + k);
  if (!fresh) fatalError(text(kOutOfMemory), 10);
  std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(e), sizeof(EntryRecord));
  std::memcpy(fresh->tail(), e->tail(), head);
  fresh->setField16(kChCommentLength, k);
  std::memcpy(fresh->tail() + head, line + 2, k);
  freeEntryRecord(e);
  return fresh;
}

EntryRecord* offerExistingComment(EntryRecord* e) {
  printEntryName(e);
  newLine();
  printText(text(kCurrentComment));
  printCounted(e->comment(), e->commentLength());
  newLine();
  printText(text(kNewComment));
  return editFileComment(e, false);
}
