// Matching names against the file specifications and the exclusions.
#pragma once

#include "archive/records.h"

// True when an exclusion matches `path` (a pattern holding '/' against the
// whole path, any other against the part after the last '/' or ':').
bool isExcluded(const char* path);

// True when the entry's name (copied, upper-cased, backslashes made '/') is
// not excluded and matches one of the file specifications.
bool entryMatchesSpecs(const EntryRecord* e);

// The part of `path` after its last '/' or ':'.
const char* fileNamePartOf(const char* path);
