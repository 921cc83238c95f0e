// The disk scan: one directory search per specification (and per
// subdirectory with -r), the replace rules and the new-file records.
#include "archive/scan.h"

#include <cstring>
#include <unordered_map>

#include "archive/catalogue.h"
#include "archive/collation.h"
#include "archive/specmatch.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/texts.h"

ScanCounters scanCounters;
EntryRecord* newFileBuckets[32];

namespace {

constexpr uint16_t kMaxEntries = 3900;

struct DirectoryRecord {
  DirectoryRecord* next;
  uint16_t dirId;
  char prefix[1];  // NUL-terminated, allocated inline
};

DirectoryRecord* directoryBuckets[16];

// What an entry said about its file before the scan marked it for
// replacement, so that an entry whose file then cannot be read is copied with
// the headers that describe its old data.
struct ScannedFields {
  uint16_t time, date;
  uint32_t size, attributes;
};
std::unordered_map<const EntryRecord*, ScannedFields> entriesBeforeScan;
DirectoryRecord emptyDirectory = {nullptr, kNoDirId, {'\0'}};

uint16_t saturatingAdd(uint16_t a, uint16_t b) {
  uint32_t sum = static_cast<uint32_t>(a) + b;
  return static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
}

// Joins up to three texts into a kPathSize field; false (and nothing past the
// field) when the result would not fit.
bool joinPath(char* out, const char* a, const char* b, const char* c = "") {
  size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  if (la + lb + lc >= kPathSize) return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb);
  std::memcpy(out + la + lb, c, lc + 1);
  return true;
}

// A path that does not fit its field: the files under it are not taken.
void refusePath(const char* a, const char* b) {
  warning(text(kTooLong));
  printText(a);
  printLine(b);
  settings.exitCode = 18;
}

void addDirectoryRecord(uint16_t dirId, const char* dir, size_t prefixLength) {
  auto* record = static_cast<DirectoryRecord*>(
      allocFar(static_cast<uint32_t>(sizeof(DirectoryRecord) + prefixLength)));
  if (!record) fatalError(text(kOutOfMemory), 8);
  record->dirId = dirId;
  std::memcpy(record->prefix, dir, prefixLength);
  record->prefix[prefixLength] = '\0';
  DirectoryRecord*& head = directoryBuckets[dirId & 0x0F];
  record->next = head;
  head = record;
}

const DirectoryRecord* findDirectory(uint16_t dirId) {
  if (dirId == kNoDirId) return &emptyDirectory;
  for (const DirectoryRecord* d = directoryBuckets[dirId & 0x0F]; d; d = d->next)
    if (d->dirId == dirId) return d;
  return &emptyDirectory;
}

uint8_t nameBucket(const char* name, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + name[i]);
  return static_cast<uint8_t>(sum & 0x1F);
}

uint16_t storedAttributes(uint8_t found) {
  return static_cast<uint16_t>((found | kAttrArchive) & settings.keptAttributes);
}

bool isNewer(const FindData& found, const EntryRecord* e) {
  return found.date > e->date() || (found.date == e->date() && found.time > e->time());
}

}  // namespace

int considerFoundFile(const char* stored, const FindData& found) {
  // The archive is recognised by its file identity, never by name and date,
  // so that a same-named file elsewhere is still taken.
  if (catalogue.dirIndex != 0 && found.drive == catalogue.drive &&
      found.dirIndex == catalogue.dirIndex)
    return 0;

  uint16_t dirId = scanCounters.currentDirId;
  EntryRecord* e = findEntry(stored);
  if (e) {
    int result = 0;
    bool replace = !(settings.updateNewer || settings.freshenOnly) || isNewer(found, e);
    if (replace) {
      if (!e->hasStatus(kMarked))
        entriesBeforeScan[e] = {e->time(), e->date(), e->uncompressedSize(),
                                e->externalAttributes()};
      e->setStatus(kMarked);
      e->setField16(kChTime, found.time);
      e->setField16(kChDate, found.date);
      e->setField32(kChUncompressedSize, found.size);
      e->setField32(kChExternalAttributes, storedAttributes(found.attributes));
      scanCounters.replaced = saturatingAdd(scanCounters.replaced, 1);
      e->dirId = dirId;
      result = 1;
    }
    if (settings.moveFiles || settings.incremental) {
      e->setStatus(kDiskMatched);
      e->dirId = dirId;
      result = 1;
    }
    return result;
  }
  if (settings.freshenOnly) return 0;

  size_t length = std::strlen(stored);
  uint8_t bucket = nameBucket(stored, length);
  for (const EntryRecord* r = newFileBuckets[bucket]; r; r = r->next)
    if (r->nameLength() == length &&
        compareNames(reinterpret_cast<const uint8_t*>(stored), length, r->name(), length) == 0)
      return 0;

  // The archive cannot hold more; stopping here also keeps the 16-bit counter
  // of new files from wrapping on a huge tree.
  if (catalogue.count + scanCounters.newFiles + 1u > kMaxEntries)
    fatalError(text(kTooManyFiles), 17);
  EntryRecord* r = newEntryRecord(length);
  if (!r) fatalError(text(kOutOfMemory), 7);
  r->next = newFileBuckets[bucket];
  newFileBuckets[bucket] = r;
  r->dirId = dirId;
  r->sequence = scanCounters.newFiles++;
  r->setField16(kChTime, found.time);
  r->setField16(kChDate, found.date);
  r->setField32(kChUncompressedSize, found.size);
  r->setField32(kChExternalAttributes, storedAttributes(found.attributes));
  r->setField16(kChNameLength, static_cast<uint16_t>(length));
  std::memcpy(r->name(), stored, length);
  return 1;
}

void scanDirectory(const char* dir, const char* pattern, bool volume) {
  keyPressed();
  size_t dirLength = std::strlen(dir);
  size_t prefixLength = settings.storePaths ? settings.pathCutPoint : dirLength;
  if (prefixLength > dirLength) prefixLength = dirLength;
  uint16_t dirId = prefixLength == 0 ? kNoDirId : scanCounters.nextDirId;
  if (prefixLength != 0 && dirId == kNoDirId) fatalError(text(kOutOfMemory), 8);

  char search[kPathSize];
  if (!joinPath(search, dir, pattern)) {
    refusePath(dir, pattern);
    return;
  }
  FindData found;
  setFindBuffer(&found);
  uint16_t selectedHere = 0;
  uint16_t mask = volume ? kAttrVolume : settings.searchAttributes;
  for (int r = findFirst(search, mask); r == 0; r = findNext()) {
    char full[kPathSize];
    if (!joinPath(full, dir, found.name)) {
      refusePath(dir, found.name);
      continue;
    }
    if (isExcluded(full)) continue;
    if (settings.incremental && !(found.attributes & kAttrArchive)) continue;
    if (found.tooLarge) {
      warning(text(kFileTooLarge));
      printLine(full);
      settings.exitCode = 18;
      continue;
    }
    size_t cut = settings.storePaths ? settings.pathCutPoint : 0;
    if (cut > std::strlen(full)) cut = std::strlen(full);
    const char* stored = settings.storePaths ? full + cut : found.name;
    scanCounters.currentDirId = dirId;
    int taken = considerFoundFile(stored, found);
    selectedHere = saturatingAdd(selectedHere, static_cast<uint16_t>(taken));
  }
  scanCounters.selected = saturatingAdd(scanCounters.selected, selectedHere);

  // Only a directory that gave a file needs its record: nothing else refers to
  // its number, which the next directory then reuses.
  if (selectedHere != 0 && dirId != kNoDirId) {
    ++scanCounters.nextDirId;
    addDirectoryRecord(dirId, dir, prefixLength);
  }

  if (volume || !settings.recurse) return;
  if (!joinPath(search, dir, text(kAllFiles))) {
    refusePath(dir, text(kAllFiles));
    return;
  }
  setFindBuffer(&found);
  for (int r = findFirst(search, kAttrReadOnly | kAttrHidden | kAttrDirectory); r == 0;
       r = findNext()) {
    if (!(found.attributes & kAttrDirectory) || found.name[0] == '.') continue;
    char sub[kPathSize];
    if (!joinPath(sub, dir, found.name, "/")) {
      refusePath(dir, found.name);
      continue;
    }
    scanDirectory(sub, pattern, false);
    setFindBuffer(&found);
  }
}

void restoreScannedFields(EntryRecord* e) {
  auto it = entriesBeforeScan.find(e);
  if (it == entriesBeforeScan.end()) return;
  e->setField16(kChTime, it->second.time);
  e->setField16(kChDate, it->second.date);
  e->setField32(kChUncompressedSize, it->second.size);
  e->setField32(kChExternalAttributes, it->second.attributes);
}

char* diskPathOf(const EntryRecord* e, char* out) {
  const DirectoryRecord* d = findDirectory(e->dirId);
  size_t lp = std::strlen(d->prefix);
  size_t ln = e->nameLength();
  if (lp + ln >= kPathSize) {
    // Only names the scan accepted reach here, and those fit; an unfit path
    // opens nothing rather than another file.
    out[0] = '\0';
    return out;
  }
  std::memcpy(out, d->prefix, lp);
  std::memcpy(out + lp, e->name(), ln);
  out[lp + ln] = '\0';
  return out;
}

void resetScan() {
  for (auto& head : newFileBuckets) {
    while (head) {
      EntryRecord* next = head->next;
      freeEntryRecord(head);
      head = next;
    }
  }
  for (auto& head : directoryBuckets) {
    while (head) {
      DirectoryRecord* next = head->next;
      freeFar(head);
      head = next;
    }
  }
  entriesBeforeScan.clear();
  scanCounters = ScanCounters();
}
