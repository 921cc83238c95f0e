// The update pass: writes the new archive from the catalogue and the new
// files, choosing each file's method; and the after-pass of move and
// incremental runs.
#pragma once

#include <cstdint>

#include "archive/records.h"

// The new files in the order found (linked through EntryRecord::next).
extern EntryRecord* newFileList;

// Writes every entry and new file and the central directory; returns the
// number of entries the catalogue held before the pass.
uint32_t updatePass();

// Deletes moved files or clears archive bits (first `count` table slots and
// the new-file list): entries matched to a disk file, and new files, whose
// data were written. A file that could not be taken is never touched, nor is
// a volume label (it names no file).
void afterPass(uint32_t count);

// Gives back the new-file records (tests).
void resetUpdate();
