// The archive catalogue: the open archive, its end record and comment, and one
// entry record per central header.
//
// Opening finds the end record by searching windows of at most 1024 bytes from
// the end of the file (the last match in a window wins; windows overlap by 22
// bytes), shows the archive comment, and loads every central header into an
// entry record, filling the table in a scattered order. The table has one slot
// more than there are entries; that slot holds the sentinel entry, which sorts
// after every ordinary entry under every order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/records.h"

struct Catalogue {
  // 22 fixed bytes of the end record followed by the archive comment.
  uint8_t* endRecord = nullptr;
  // count + 1 slots; slot `count` holds the sentinel.
  EntryRecord** table = nullptr;
  uint32_t count = 0;
  uint32_t archiveSize = 0;
  uint32_t endRecordOffset = 0;
  bool createdThisRun = false;
  uint16_t attributes = 0;
  uint16_t date = 0;  // read only with -k
  uint16_t time = 0;
  // Identity of the archive as found by a directory search.
  uint64_t drive = 0;
  uint64_t dirIndex = 0;
  char foundName[256] = {};
};

extern Catalogue catalogue;
extern EntryRecord* const sentinelEntry;

inline uint16_t endRecordCommentLength() { return get16(catalogue.endRecord + kEndCommentLength); }
inline uint16_t endRecordTotalEntries() { return get16(catalogue.endRecord + kEndTotalEntries); }

// Opens (or creates) the archive named by archiveFile.path, finds the end
// record, shows the comment and loads the central directory. Ends the run with
// 1, 2, 3, 4, 5, 6, 13, 15 or 51 on failure.
void openCatalogue();

// Binary search by name over the name-ordered table; null when absent.
EntryRecord* findEntry(const char* name);

// Reads the archive byte by byte from its current position until just past
// the next occurrence of `signature`; ends with 51 at the end of the file.
void scanForSignature(uint32_t signature);

// Forgets everything (tests and the fuzz harness).
void resetCatalogue();
