#include "fix/entries.h"

#include <cstring>

#include "archive/collation.h"
#include "dos/dos.h"
#include "fix/fixtexts.h"
#include "fix/repair.h"
#include "fix/signatures.h"
#include "front/console.h"
#include "front/fatal.h"

EntryList localEntries;
EntryList centralEntries;

namespace {

void append(EntryList& list, EntryRecord* record) {
  record->next = nullptr;
  if (list.tail)
    list.tail->next = record;
  else
    list.head = record;
  list.tail = record;
}

// Reads the header of `fixedSize` bytes at the node's offset and the name and
// extra field after it. Null when the header does not read completely, names
// more than 80 bytes, or when its name and extra field would run into the
// next header of the same kind.
//
// That last case has no sound partial form: a genuine header is followed by
// its name, extra field and (for a local header) data before the next header
// begins, so a header whose variable part overlaps the next one is either a
// chance match of the signature bytes or a remnant whose data lies beyond
// the next header. Such a header is treated like one that cannot be read
// completely, and its entry is written only if a header of the other kind
// supplies it whole. No record ever claims more name or extra bytes than it
// holds.
EntryRecord* readEntry(const OffsetNode* node, uint32_t fixedSize, CentralField nameField,
                       CentralField extraField) {
  uint8_t header[kCentralHeaderSize];
  seekArchive(static_cast<int32_t>(node->offset), kSeekStart);
  if (!readExact(header, fixedSize)) return nullptr;
  uint16_t nameLength = get16(header + nameField);
  uint16_t extraLength = get16(header + extraField);
  if (nameLength > kFixMaxNameLength) return nullptr;
  uint32_t v = static_cast<uint32_t>(nameLength) + extraLength;
  if (node->next) {
    uint32_t distance = node->next->offset - node->offset;
    if (distance < 65536 && distance < v) return nullptr;
  }
  EntryRecord* record = newEntryRecord(v);
  if (!record) fatalError(fixText(kFixOutOfMemory), kExitNoMemoryForRecord);
  if (fixedSize == kCentralHeaderSize)
    std::memcpy(record->image, header, kCentralHeaderSize);
  else
    std::memcpy(record->image + kChVersionNeeded, header + 4, kLocalHeaderSize - 4);
  if (!readExact(record->tail(), v)) {
    freeEntryRecord(record);
    return nullptr;
  }
  return record;
}

// Offsets of the name and extra lengths in a local header.
constexpr CentralField kLocalNameLength = static_cast<CentralField>(26);
constexpr CentralField kLocalExtraLength = static_cast<CentralField>(28);

EntryRecord* readLocalEntry(const OffsetNode* node) {
  EntryRecord* record = readEntry(node, kLocalHeaderSize, kLocalNameLength, kLocalExtraLength);
  if (!record) return nullptr;
  record->setField32(kChLocalOffset, node->offset);
  record->setField16(kChVersionMadeBy, record->versionNeeded());
  record->clearStatus(kFromCentral);
  return record;
}

EntryRecord* readCentralEntry(const OffsetNode* node) {
  EntryRecord* record = readEntry(node, kCentralHeaderSize, kChNameLength, kChExtraLength);
  if (!record) return nullptr;
  record->setField16(kChCommentLength, 0);
  record->setStatus(kFromCentral);
  return record;
}

void loadList(OffsetList& offsets, EntryList& entries, EntryRecord* (*read)(const OffsetNode*)) {
  OffsetNode* node = offsets.head;
  while (node) {
    if (EntryRecord* record = read(node)) append(entries, record);
    OffsetNode* next = node->next;
    freeFar(node);
    node = next;
  }
  offsets.head = offsets.tail = nullptr;
}

bool sameEntry(const EntryRecord* a, const EntryRecord* b) {
  return a->crc() == b->crc() &&
         compareNames(a->name(), a->nameLength(), b->name(), b->nameLength()) == 0;
}

// A hash of what sameEntry compares: the CRC-32 and the name with a-z folded.
uint32_t entryHash(const EntryRecord* e) {
  uint32_t h = e->crc() ^ 2166136261u;
  const uint8_t* name = e->name();
  for (uint16_t i = 0; i < e->nameLength(); ++i) {
    uint8_t c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    h = (h ^ c) * 16777619u;
  }
  return h ^ (h >> 15);
}

// Unlinks and frees the record after `prev` (or the head when prev is null).
void removeAfter(EntryList& list, EntryRecord* prev, EntryRecord* record) {
  if (prev)
    prev->next = record->next;
  else
    list.head = record->next;
  if (list.tail == record) list.tail = prev;
  freeEntryRecord(record);
}

// The plain form of dropDuplicates, for when no hash table fits in memory:
// each central record is compared with every record before it.
void dropDuplicatesSlowly() {
  EntryRecord* prev = nullptr;
  EntryRecord* x = localEntries.head;
  while (x) {
    EntryRecord* next = x->next;
    bool duplicate = false;
    if (x->hasStatus(kFromCentral))
      for (EntryRecord* r = localEntries.head; r != x && !duplicate; r = r->next)
        duplicate = sameEntry(r, x);
    if (duplicate)
      removeAfter(localEntries, prev, x);
    else
      prev = x;
    x = next;
  }
}

}  // namespace

void loadEntries() {
  loadList(localOffsets, localEntries, readLocalEntry);
  loadList(centralOffsets, centralEntries, readCentralEntry);
}

void mergeEntries() {
  printLine(fixText(kFixMerging));
  // Central records usually come in ascending offset order, so the walk
  // resumes where the previous one stopped whenever the next offset is not
  // smaller; every record before that point has a smaller offset, so this
  // finds the same place as a walk from the head.
  EntryRecord* before = nullptr;  // last record with an offset below the previous C's
  uint32_t previousOffset = 0;
  EntryRecord* c = centralEntries.head;
  while (c) {
    EntryRecord* nextC = c->next;
    uint32_t offset = c->localOffset();
    if (offset < previousOffset) before = nullptr;
    previousOffset = offset;
    EntryRecord* at = before ? before->next : localEntries.head;
    while (at && at->localOffset() < offset) {
      before = at;
      at = at->next;
    }
    if (at && at->localOffset() == offset) {
      at->setField16(kChInternalAttributes, c->internalAttributes());
      freeEntryRecord(c);
    } else {
      c->next = at;
      if (before)
        before->next = c;
      else
        localEntries.head = c;
      if (!at) localEntries.tail = c;
    }
    c = nextC;
  }
  centralEntries.head = centralEntries.tail = nullptr;
}

void dropDuplicates() {
  // Only records built from central headers can go; most archives have none
  // left after the merge.
  uint32_t count = 0;
  bool anyCentral = false;
  for (EntryRecord* e = localEntries.head; e; e = e->next) {
    ++count;
    anyCentral = anyCentral || e->hasStatus(kFromCentral);
  }
  if (!anyCentral) return;

  // A central record is a duplicate exactly when some earlier record is equal
  // to it (equality is transitive, so an earlier equal record that was itself
  // dropped has an equal survivor before it). An open-addressed table of the
  // records kept so far answers that in one pass.
  uint32_t capacity = 16;
  while (capacity < 2 * count) capacity *= 2;
  auto** table = static_cast<EntryRecord**>(allocFar(capacity * sizeof(EntryRecord*)));
  if (!table) {
    dropDuplicatesSlowly();
    return;
  }
  fillBytes(table, 0, capacity * sizeof(EntryRecord*));
  EntryRecord* prev = nullptr;
  EntryRecord* x = localEntries.head;
  while (x) {
    EntryRecord* next = x->next;
    uint32_t slot = entryHash(x) & (capacity - 1);
    bool duplicate = false;
    while (table[slot]) {
      if (sameEntry(table[slot], x)) {
        duplicate = true;
        break;
      }
      slot = (slot + 1) & (capacity - 1);
    }
    if (duplicate && x->hasStatus(kFromCentral)) {
      removeAfter(localEntries, prev, x);
    } else {
      if (!duplicate) table[slot] = x;
      prev = x;
    }
    x = next;
  }
  freeFar(table);
}
