// Archive writer and temporary files.
//
// The archive is never changed in place: the new archive is written into a
// temporary archive beside the old one (or in the -b directory) and replaces
// the old one only at the end. When the archive did not exist before the run,
// it is written directly under its own name.
//
// Three buffers are carved from one block, sized down in fixed steps until the
// allocation succeeds: the output buffer (bytes waiting for the output file),
// the compressed-output buffer (one file's compressed stream, spilling into a
// temporary work file when it overflows) and the input buffer (chunks read
// from disk files, the archive and the work file). The work buffer is one
// static block used in turn by the end-record search, the archive-comment
// input and the engines' tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"

constexpr size_t kWorkBufferSize = 42432;
alignas(16) extern uint8_t workBuffer[kWorkBufferSize];

// Shrink's far table block (2561 paragraphs); null when Shrink is off.
extern uint8_t* shrinkTable;
constexpr uint32_t kShrinkTableParagraphs = 2561;

// The largest archive the format can describe: every size and offset is a
// 32-bit field.
constexpr uint64_t kMaxArchiveBytes = 0xFFFFFFFFull;

struct UpdateBuffers {
  uint8_t* output = nullptr;
  uint32_t outputSize = 0;
  uint32_t outputUsed = 0;
  uint8_t* compressed = nullptr;
  uint32_t compressedSize = 0;
  uint32_t compressedUsed = 0;
  uint8_t* input = nullptr;
  uint32_t inputSize = 0;
  // Bytes already written to the output file (the output position is this
  // plus outputUsed). Kept 64-bit so that an archive growing past 4 GiB is
  // caught instead of wrapping.
  uint64_t outputFlushed = 0;
  // Bytes the compressor has emitted for the current file (64-bit, so that
  // an expanding stream can never look small).
  uint64_t compressedWritten = 0;
};
extern UpdateBuffers buffers;

// Date and time to give the new archive with -o: the newest entry written
// (the update pass collects it while writing the central directory).
struct ArchiveStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};
extern ArchiveStamp newestEntryStamp;

// The output file (temporary archive, or the archive itself when created by
// this run) and the work file.
extern FileRecord outputFile;
extern FileRecord workFile;

// Takes the Shrink table (unless deleting or Shrink is off) and the three
// buffers; ends with 9 when not even the smallest block can be had.
void allocateUpdateBuffers();

// Creates the temporary archive (beside the archive, or in the -b directory,
// with the temporary extension) and copies an executable prefix: when the
// bytes before the first entry begin with "MZ" they are kept, anything else
// there is dropped. The copy stops where the archive ends. Ends with 1 when the
// temporary archive cannot be created (or would be the archive itself).
void openOutputFile();

// The output is the archive file itself (an archive created by this run).
void useArchiveAsOutput();

// Appends to the output through the output buffer. Ends with 14 on a failed
// write, and with 14 (archive too large) before the archive would pass 4 GiB.
void writeOutput(const void* data, size_t count);

// Offset in the output file at which the next byte written will land.
uint32_t outputPosition();

// Writes all of `count` bytes to the file or ends with 14 (write error).
void writeBlock(FileRecord* file, const void* data, size_t count);

// The only way the compressors emit bytes.
void writeCompressed(const void* data, size_t count);

// Starts a file: work file not open, compressed-output buffer empty.
void resetCompressedOutput();

// Closes and deletes the work file if it is open.
void dropWorkFile();

// Writes the end record, then puts the new archive in place of the old one:
// with the old attributes (plus archive) and, with -k or -o, the chosen date.
// Without -b the temporary archive is renamed over the old one; with -b it is
// copied back after a free-space check (14 when it cannot fit; the old archive
// is then untouched). Signals are ignored while the old archive is being
// replaced. If the copy-back fails, the temporary archive is kept and the run
// ends with 14 (or 1 when the archive cannot be created again).
void finishArchive();

// Forgets buffers and files (tests).
void resetWriter();
