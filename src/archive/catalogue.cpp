// Reading the archive catalogue.
//
// Opening: the archive is opened read-only for a listing and read-write for
// every other run; a missing archive is created unless the command needs an
// existing one (delete, freshen, view).
//
// The end record is searched from the end of the file in windows of at most
// 1024 bytes. A window of L + 18 bytes is searched over its first L bytes
// only, so a signature found there always has its 22 fixed bytes in the
// window; the last match of a window wins, so an end signature inside the
// archive comment is taken as the end record. Each further window starts 1002
// bytes earlier, so consecutive windows overlap by 22 bytes.
//
// Loading: the central headers are read one after another (a signature scan
// skips junk between them) and entry k goes to slot k * 32749 mod N. 32749 is
// prime, so for every N that is not a multiple of it the slots are all
// visited once, in a scattered order. The two counts a 16-bit total can hold
// that are multiples (32749 and 65498) fill the slots in sequence instead:
// there the scattered step would visit only one or two slots. Slot N holds the
// sentinel entry, which compares greater than or equal to every ordinary entry
// under every entry order, so the sort's forward scans stop on it.
//
// The signature scan keeps a count m of signature bytes matched: a byte equal
// to signature byte m advances it, any other byte resets it to 0 and is not
// tried as a first byte again. So 0x50 0x50 0x4B 0x01 0x02 hides the central
// signature that starts at its second byte. All archive reads go through
// seekArchive/readArchive; the scan and the loader read ahead in blocks and
// leave the archive positioned exactly after what they consumed.
#include "archive/catalogue.h"

#include <cstring>
#include <new>

#include "archive/collation.h"
#include "archive/writer.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/texts.h"

Catalogue catalogue;

namespace {

constexpr uint32_t kSlotStep = 32749;
constexpr uint32_t kWindowSize = 1024;
constexpr uint32_t kWindowStep = 1002;
constexpr size_t kReadAheadSize = 32768;
constexpr size_t kScanReadAhead = 1024;

// The sentinel: every byte of its image 0xFF but a name length of 3 and a
// compressed size of 1; the name is 0xFF '.' 0xFF.
alignas(EntryRecord) uint8_t sentinelBlock[sizeof(EntryRecord) + 3];

EntryRecord* prepareSentinel() {
  auto* e = new (sentinelBlock) EntryRecord;
  e->next = nullptr;
  e->dirId = kNoDirId;
  e->sequence = 0xFFFF;
  std::memset(e->image, 0xFF, sizeof e->image);
  e->setField16(kChNameLength, 3);
  e->setField32(kChCompressedSize, 1);
  uint8_t* name = e->tail();
  name[0] = 0xFF;
  name[1] = '.';
  name[2] = 0xFF;
  return e;
}

FindData archiveFind;

[[noreturn]] void badArchive(int exitCode) {
  fatalError(archiveFile.path, text(kBadArchive), exitCode);
}

// Read-ahead over the archive from its current position. archivePosition is
// always the host position; the logical position is what was consumed.
struct ArchiveReader {
  uint8_t* buffer;
  size_t capacity;
  size_t at = 0;
  size_t filled = 0;

  ArchiveReader(uint8_t* b, size_t c) : buffer(b), capacity(c) {}

  bool refill() {
    uint16_t want = static_cast<uint16_t>(capacity > 0xFFFF ? 0xFFFF : capacity);
    filled = readArchive(buffer, want);
    at = 0;
    return filled > 0;
  }
  // Next byte, or -1 at the end of the file.
  int next() {
    if (at == filled && !refill()) return -1;
    return buffer[at++];
  }
  // Copies exactly `count` bytes or returns false at the end of the file.
  bool read(uint8_t* out, size_t count) {
    while (count > 0) {
      if (at == filled && !refill()) return false;
      size_t n = filled - at < count ? filled - at : count;
      std::memcpy(out, buffer + at, n);
      at += n;
      out += n;
      count -= n;
    }
    return true;
  }
  // Puts the archive's position just after the last byte consumed.
  void finish() {
    uint32_t logical = archivePosition - static_cast<uint32_t>(filled - at);
    seekArchive(static_cast<int32_t>(logical), kSeekStart);
    at = filled = 0;
  }
};

// Advances past the next occurrence of `signature`; ends with 51 at the end
// of the file.
void scanWith(ArchiveReader& reader, uint32_t signature) {
  uint8_t sig[4];
  put32(sig, signature);
  int matched = 0;
  while (matched < 4) {
    int c = reader.next();
    if (c < 0) {
      reader.finish();
      badArchive(51);
    }
    matched = (c == sig[matched]) ? matched + 1 : 0;
  }
}

void openNewArchive() {
  int handle = kNoHandle;
  if (createFile(archiveFile.path, 0, &handle) != 0) {
    fatalError(text(kCannotCreate), archiveFile.path, 1);
  }
  archiveFile.handle = handle;
  archivePosition = 0;
  catalogue.createdThisRun = true;
  settings.keepArchiveDate = false;
  catalogue.endRecord = static_cast<uint8_t*>(allocOrFail(kEndRecordSize, 4));
  std::memset(catalogue.endRecord, 0, kEndRecordSize);
  put32(catalogue.endRecord, kSigEnd);
  newLine();
  printText(text(kCreating));
  printText(text(kSeparator));
  printLine(archiveFile.path);
  catalogue.count = 0;
  catalogue.table = static_cast<EntryRecord**>(allocOrFail(sizeof(EntryRecord*), 6));
  catalogue.table[0] = prepareSentinel();
}

// Finds the end record, keeps it with its comment and shows the comment.
void readEndRecord() {
  uint32_t size = seekArchive(0, kSeekEnd);
  catalogue.archiveSize = size;
  uint32_t window = size < kWindowSize ? size : kWindowSize;
  if (window < kEndRecordSize) badArchive(2);

  int64_t start = static_cast<int64_t>(size) - window;
  int64_t searchable = window - (kEndRecordSize - 4);
  uint8_t sig[4];
  put32(sig, kSigEnd);
  const uint8_t* record = nullptr;
  for (;;) {
    seekArchive(static_cast<int32_t>(static_cast<uint32_t>(start)), kSeekStart);
    size_t want = static_cast<size_t>(searchable) + (kEndRecordSize - 4);
    size_t got = readArchive(workBuffer, static_cast<uint16_t>(want));
    // A short read (the file shrank under us) narrows the search so that a
    // match still has all its fixed bytes in the buffer.
    size_t length = static_cast<size_t>(searchable);
    if (got < want) length = got > kEndRecordSize - 4 ? got - (kEndRecordSize - 4) : 0;
    const uint8_t* from = workBuffer;
    const uint8_t* end = workBuffer + length;
    while (from < end) {
      const uint8_t* past = findBytes(sig, 4, from, static_cast<size_t>(end - from));
      if (!past) break;
      record = past - 4;
      from = past;
    }
    if (record) {
      catalogue.endRecordOffset = static_cast<uint32_t>(start + (record - workBuffer));
      break;
    }
    if (start == 0) fatalError(archiveFile.path, text(kBadArchive), text(kNoEndRecord), 3);
    start -= kWindowStep;
    if (start < 0) {
      searchable += start;
      start = 0;
    }
  }

  uint16_t commentLength = get16(record + kEndCommentLength);
  catalogue.endRecord = static_cast<uint8_t*>(allocOrFail(kEndRecordSize + commentLength, 4));
  std::memcpy(catalogue.endRecord, record, kEndRecordSize);
  if (commentLength > 0) {
    seekArchive(static_cast<int32_t>(catalogue.endRecordOffset + kEndRecordSize), kSeekStart);
    uint16_t got = readArchive(catalogue.endRecord + kEndRecordSize, commentLength);
    // A comment cut short by the end of the file keeps only what is there, so
    // that nothing undefined is shown or written back.
    if (got < commentLength) {
      commentLength = got;
      put16(catalogue.endRecord + kEndCommentLength, got);
    }
    printText(text(kCommentHeading));
    printCommentText(commentLength, catalogue.endRecord + kEndRecordSize, settings.showEscapes);
  }
  newLine();
}

// Loads every central header into an entry record.
void loadCentralDirectory() {
  uint32_t count = endRecordTotalEntries();
  catalogue.count = count;
  catalogue.table = static_cast<EntryRecord**>(
      allocOrFail((static_cast<size_t>(count) + 1) * sizeof(EntryRecord*), 6));
  std::memset(catalogue.table, 0, static_cast<size_t>(count) * sizeof(EntryRecord*));
  catalogue.table[count] = prepareSentinel();
  if (count == 0) return;

  uint32_t directory = get32(catalogue.endRecord + kEndDirectoryOffset);
  // A directory said to start beyond the end of the file cannot be read.
  if (directory >= catalogue.archiveSize) badArchive(51);
  seekArchive(static_cast<int32_t>(directory), kSeekStart);

  static uint8_t readAhead[kReadAheadSize];
  ArchiveReader reader(readAhead, sizeof readAhead);
  uint32_t step = (count % kSlotStep == 0) ? 1 : kSlotStep;
  uint32_t slot = 0;
  uint8_t head[kCentralHeaderSize];
  put32(head, kSigCentral);
  for (uint32_t n = 0; n < count; ++n) {
    slot = (slot + step) % count;
    scanWith(reader, kSigCentral);
    if (!reader.read(head + 4, kCentralHeaderSize - 4)) {
      reader.finish();
      badArchive(51);
    }
    size_t tail = static_cast<size_t>(get16(head + kChNameLength)) + get16(head + kChExtraLength) +
                  get16(head + kChCommentLength);
    EntryRecord* e = newEntryRecord(tail);
    if (!e) fatalError(text(kOutOfMemory), 5);
    std::memcpy(e->image, head, kCentralHeaderSize);
    e->dirId = kNoDirId;
    catalogue.table[slot] = e;
    if (!reader.read(e->tail(), tail)) {
      reader.finish();
      badArchive(51);
    }
    clearStatusOnLoad(e);
  }
  reader.finish();
}

void keepIdentity() {
  setFindBuffer(&archiveFind);
  if (findFirst(archiveFile.path, kAttrReadOnly | kAttrHidden | kAttrSystem) == 0) {
    catalogue.drive = archiveFind.drive;
    catalogue.dirIndex = archiveFind.dirIndex;
    std::memcpy(catalogue.foundName, archiveFind.name, sizeof catalogue.foundName);
    catalogue.foundName[sizeof catalogue.foundName - 1] = '\0';
  }
}

}  // namespace

EntryRecord* const sentinelEntry = prepareSentinel();

void openCatalogue() {
  uint16_t mode = settings.viewRequested
                      ? settings.openShareMode
                      : static_cast<uint16_t>(settings.openShareMode | kOpenReadWrite);
  int handle = openFile(archiveFile.path, mode);
  if (handle == kNoHandle) {
    if (lastError == kErrAccessDenied) {
      fatalError(text(kCannotOpen), archiveFile.path, text(kAccessDenied), 15);
    }
    if (settings.commands & (CMD_DELETE | CMD_FRESHEN | CMD_VIEW)) {
      fatalError(text(kArchiveNotFound), archiveFile.path, 13);
    }
    openNewArchive();
  } else {
    archiveFile.handle = handle;
    archivePosition = 0;
    getAttributes(archiveFile.path, &catalogue.attributes);
    if (settings.keepArchiveDate) getFileTime(handle, &catalogue.date, &catalogue.time);
    newLine();
    printText(text(settings.viewRequested ? kSearching
                   : settings.freshenOnly ? kFreshening
                                          : kUpdatingArchive));
    printText(text(kSeparator));
    printText(archiveFile.path);
    readEndRecord();
    loadCentralDirectory();
  }
  keepIdentity();
}

EntryRecord* findEntry(const char* name) {
  size_t length = std::strlen(name);
  const auto* text = reinterpret_cast<const uint8_t*>(name);
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(catalogue.count) - 1;
  while (low <= high) {
    int64_t middle = (low + high) / 2;
    EntryRecord* e = catalogue.table[middle];
    int c = compareNames(text, length, e->name(), e->nameLength());
    if (c == 0) return e;
    if (c > 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

void scanForSignature(uint32_t signature) {
  static uint8_t readAhead[kScanReadAhead];
  ArchiveReader reader(readAhead, sizeof readAhead);
  scanWith(reader, signature);
  reader.finish();
}

void resetCatalogue() {
  if (catalogue.table) {
    for (uint32_t i = 0; i < catalogue.count; ++i) {
      if (catalogue.table[i] && catalogue.table[i] != sentinelEntry)
        freeEntryRecord(catalogue.table[i]);
    }
    freeFar(catalogue.table);
  }
  freeFar(catalogue.endRecord);
  catalogue = Catalogue();
  closeFile(archiveFile.handle);
  archiveFile.handle = kNoHandle;
  archivePosition = 0;
}
