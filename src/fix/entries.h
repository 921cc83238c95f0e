// The entry records of the repair tool: built from the headers found, merged
// and cleared of duplicates.
//
// Every local header that reads completely becomes a record in localEntries,
// every central header one in centralEntries, both in file order. The record
// is the shared EntryRecord: the central-header image (for a local header,
// its 26 shared bytes at the same fields), then name and extra field; the
// comment is never read. Records built from central headers carry
// kFromCentral in their flag word, and keep it when written, so a repaired
// entry shows where its headers came from.
//
// The local headers are the source of truth. mergeEntries gives each local
// record the internal attributes of a central record naming the same offset
// and inserts the central records whose local header could not be read, so
// localEntries stays in ascending order of local-header offset. Then
// dropDuplicates removes central records that repeat an earlier record (same
// CRC-32, same name under compareNames): an archive whose first bytes are
// missing has central offsets that point too far, and those records would
// otherwise repeat their local twins.
#pragma once

#include "archive/records.h"

// A list of records linked through EntryRecord::next, in order.
struct EntryList {
  EntryRecord* head = nullptr;
  EntryRecord* tail = nullptr;
};

extern EntryList localEntries;
extern EntryList centralEntries;

// Longest name a header may carry; a header naming more is not a header.
constexpr uint16_t kFixMaxNameLength = 80;

// Builds the records of every node of localOffsets, then of centralOffsets,
// freeing each node on the way. Ends the run with exit code 4 when a record
// does not fit in memory.
void loadEntries();

// Prints the merging message and merges centralEntries into localEntries.
void mergeEntries();

// Removes every record built from a central header whose CRC-32 and name
// equal those of an earlier record.
void dropDuplicates();
