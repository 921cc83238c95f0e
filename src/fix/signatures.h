// The signature scan: where in the damaged file local and central headers
// begin.
//
// The file is read once, front to back, in chunks of up to 8,192 bytes into a
// buffer that keeps the last 4 bytes of the previous chunk in front of the
// new one (the carry bytes). Each chunk is searched for both signatures over
// the carry bytes and all but the last byte of the new data, so a signature
// that ends in a chunk's last byte is found one chunk later, where it lies in
// the carry bytes: a signature straddling two chunks is found exactly once,
// and a signature in the file's last 4 bytes (which cannot be followed by a
// header anyway) is not found at all. The running base starts at -8, so
// base + (position just past a hit - buffer start) is the file offset of the
// signature's first byte.
//
// When memory is short the chunk shrinks in 2,048-byte steps; without room
// even for 2,048 bytes the run ends with exit code 3.
#pragma once

#include <cstdint>

// A found signature: its file offset and the next node in file order.
struct OffsetNode {
  uint32_t offset;
  OffsetNode* next;
};

// A singly linked list kept in ascending file order by appending.
struct OffsetList {
  OffsetNode* head = nullptr;
  OffsetNode* tail = nullptr;
};

extern OffsetList localOffsets;
extern OffsetList centralOffsets;

// Largest and smallest chunk the scan reads, and its step down.
constexpr uint32_t kScanChunk = 8192;
constexpr uint32_t kScanChunkStep = 2048;

// Prints the scanning message with the input path, then fills localOffsets
// and centralOffsets from the damaged archive (archiveFile, read from its
// current position, which is the start). Ends the run with exit code 3 when
// no scan buffer fits, 2 when a node does not.
void scanSignatures();
