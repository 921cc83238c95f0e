// Selecting files from disk: the directory scan, the replace rules, the
// new-file buckets and the directory records.
#pragma once

#include <cstdint>

#include "archive/records.h"

struct ScanCounters {
  uint16_t selected = 0;  // sum of "consider a found file" results
  uint16_t replaced = 0;  // existing entries marked for replacement
  uint16_t newFiles = 0;  // new-file records made (also the next sequence number)
};
extern ScanCounters scanCounters;

// The 32 new-file chain heads.
extern EntryRecord* newFileBuckets[32];

// Scans the directory text `dir` (empty or ending in '/' or ':') for `pattern`;
// `volume` searches for the volume label instead.
void scanDirectory(const char* dir, const char* pattern, bool volume);

// Writes the disk path of a record (its directory prefix and name) into `out`
// (kPathSize bytes) and returns it.
char* diskPathOf(const EntryRecord* e, char* out);

void resetScan();
