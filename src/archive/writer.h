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

struct UpdateBuffers {
  uint8_t* output = nullptr;
  uint32_t outputSize = 0;
  uint32_t outputUsed = 0;
  uint8_t* compressed = nullptr;
  uint32_t compressedSize = 0;
  uint32_t compressedUsed = 0;
  uint8_t* input = nullptr;
  uint32_t inputSize = 0;
};
extern UpdateBuffers buffers;

// The output file (temporary archive, or the archive itself when created by
// this run) and the work file.
extern FileRecord outputFile;
extern FileRecord workFile;

// Takes the Shrink table (unless deleting or Shrink is off) and the three
// buffers; ends with 9 when not even the smallest block can be had.
void allocateUpdateBuffers();

// Creates the temporary archive and copies an executable prefix.
void openOutputFile();

// Appends to the output through the output buffer.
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

// Writes the end record, then replaces the old archive by the new one.
void finishArchive();
