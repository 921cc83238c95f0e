// The argument pass: archive name, file specifications, list files, and the
// dispatch into listing, delete, comment-only or disk-scan runs.
#pragma once

#include <cstddef>

// Interprets every non-option argument of the null-terminated vector and
// dispatches. Returns when the update pass is to run; ends the run itself
// otherwise.
void processArguments(char** args);

// Converts backslashes in `path` and returns the position after its last '/'
// or ':' (0 when it has neither).
size_t fileNamePart(char* path);

// For -P: sets pathCutPoint from the directory prefix `dir`.
void setPathCutFull(const char* dir);

// Dispatch for runs that neither list nor delete: sorts the catalogue by name,
// scans the disk per specification, decides nothing-to-do, move-only and
// comment-only runs, and asks for the archive comment. Returns when the update
// pass is to run.
void dispatchUpdateRun();
