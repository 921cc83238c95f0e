// Writing the repaired archive.
//
// The repaired file has a fixed name in the current directory. For each
// record of localEntries, in order, its local header is rebuilt from the
// record (the local signature and the image's 26 shared bytes, then name and
// extra field) and its data is copied from the damaged file in blocks of up
// to 63,488 bytes; then the central directory is written from the same
// records, with external attributes 0x20, and the end record.
//
// From its creation until it is complete and closed, the repaired file is
// removed by removeOutput: the fatal path's clean-up step, and the Ctrl-Break
// handler installed when writing starts. So a run either leaves a complete
// repaired file or none (an older file of that name was already emptied by
// the create).
#pragma once

#include <cstdint>

#include "dos/dos.h"

// The repaired file; its handle is -1 while it is not open.
extern FileRecord repairedFile;

// Largest copy buffer, and the step by which it shrinks when memory is short.
constexpr uint32_t kCopyBufferSize = 63488;
constexpr uint32_t kCopyBufferStep = 2048;

// Closes and deletes the repaired file while it is open; otherwise does
// nothing. Async-signal-safe.
void removeOutput();

// Writes `count` bytes to the repaired file; on a short write ends the run
// with the write-failed text, the file's name and exit code 7. Also ends the
// run that way before the file would pass 4 GiB, which ZIP offsets cannot
// express.
void writeOrFail(const void* buffer, uint32_t count);

// The write stage: prints the writing message, installs the break handler,
// creates the repaired file (exit code 5 on failure), allocates the copy
// buffer (exit code 3), copies every entry, writes the central directory and
// end record and closes both files.
void writeRepaired();

// Gives back the copy buffer and forgets the output position, as at the
// start of a run (the fuzz harness runs many repairs in one process).
void resetRepairOutput();
