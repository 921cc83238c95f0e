/*
 * Allocates and frees entry records, builds the fixed parts of local and central headers from an
 * entry's image, and copies out its name.
 */
#include "archive/records.h"

#include <cstring>

#include "dos/dos.h"

EntryRecord* newEntryRecord(size_t tailSize) {
  void* block = allocFar(static_cast<uint32_t>(sizeof(EntryRecord) + tailSize));
  if (!block) return nullptr;
  // Only the head and image are zeroed; the tail bytes stay as allocated for the caller to fill.
  std::memset(block, 0, sizeof(EntryRecord));
  return static_cast<EntryRecord*>(block);
}

void freeEntryRecord(EntryRecord* e) { freeFar(e); }

void buildLocalHeader(const EntryRecord* e, uint8_t out[kLocalHeaderSize]) {
  put32(out, kSigLocal);
  // The 26 bytes from image offset 6 run from the version needed through the extra length, so the
  // header is 4 + 26 = 30 bytes.
  std::memcpy(out + 4, e->image + kChVersionNeeded, 26);
}

void buildCentralHeader(const EntryRecord* e, uint8_t out[kCentralHeaderSize]) {
  std::memcpy(out, e->image, kCentralHeaderSize);
}

void buildNewCentralHeader(const EntryRecord* e, uint8_t out[kCentralHeaderSize]) {
  put32(out, kSigCentral);
  put16(out + kChVersionMadeBy, kVersionMadeBy);
  std::memcpy(out + kChVersionNeeded, e->image + kChVersionNeeded,
              kCentralHeaderSize - kChVersionNeeded);
}

void copyEntryName(const EntryRecord* e, char* out) {
  std::memcpy(out, e->name(), e->nameLength());
  out[e->nameLength()] = '\0';
}
