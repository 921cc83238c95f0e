// Selecting files from disk: the directory scan, the replace rules, the
// new-file buckets and the directory records.
//
// The scan walks each file specification's directory (and, with -r, its
// subdirectories, each after all files of its parent). Every file found is
// looked up in the name-ordered catalogue: an existing entry is marked for
// replacement (with -u and -f only when the file is newer) and, with -m or -i,
// marked as matched; a file not in the archive becomes a new-file record. New
// records wait in 32 chains keyed by the byte sum of their stored name (which
// also finds duplicates found by two specifications) and carry a sequence
// number, so that the update can add them in the order they were found.
//
// A file's disk path is not kept in its record: the record holds a directory
// number, whose directory record holds the part of the path that the stored
// name lacks. Directory records hang in 16 chains keyed by the number's low
// four bits; number kNoDirId stands for the empty prefix.
//
// Paths and patterns have fixed fields (80-byte paths); a directory or file
// whose path does not fit is refused with a warning and the run ends with 18,
// never with a cut or overrun path. Files of 4 GiB or more, which an entry
// cannot describe, are skipped the same way.
#pragma once

#include <cstdint>

#include "archive/records.h"

struct FindData;

struct ScanCounters {
  uint16_t selected = 0;  // sum of "consider a found file" results
  uint16_t replaced = 0;  // existing entries marked for replacement
  uint16_t newFiles = 0;  // new-file records made (also the next sequence number)
  uint16_t nextDirId = 0;
  uint16_t currentDirId = kNoDirId;  // directory being scanned
};
extern ScanCounters scanCounters;

// The 32 new-file chain heads.
extern EntryRecord* newFileBuckets[32];

// Scans the directory text `dir` (empty or ending in '/' or ':') for `pattern`;
// `volume` searches for the volume label instead. Ends with 10 or 8 when memory
// is short (search state, directory record) and 7 for a new-file record.
void scanDirectory(const char* dir, const char* pattern, bool volume);

// Decides what a file found on disk means for the archive; `stored` is the
// name its entry has or would have. Returns 1 when the file was selected (an
// entry marked or matched, or a new record made), else 0. The archive itself
// is never selected.
int considerFoundFile(const char* stored, const FindData& found);

// Puts back the time, date, uncompressed size and attributes that an entry
// marked for replacement had before the scan, for when its file cannot be
// taken and its old data are copied instead.
void restoreScannedFields(EntryRecord* e);

// Writes the disk path of a record (its directory prefix and name) into `out`
// (kPathSize bytes) and returns it.
char* diskPathOf(const EntryRecord* e, char* out);

void resetScan();
