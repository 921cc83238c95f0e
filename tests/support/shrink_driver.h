// Runs the Shrink engine in-process the way the update engine drives it.
//
// The input is written to a file in a private temporary directory and opened
// through the DOS layer; the update buffers are allocated once; for each run
// the compressed output is reset, the CRC register started, the first chunk
// read with refillInput, the text flag set, and shrink called. The stream is
// collected from the compressed-output buffer, and from the work file when it
// spilled there. Console output (the progress word) is captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shrinktest {

struct ShrinkRun {
  std::vector<uint8_t> stream;
  uint32_t compressedSize = 0;  // as counted by the bit writer
  uint32_t crc = 0;             // complement of the CRC register: the entry's CRC-32
  uint16_t versionNeeded = 0;
  uint16_t flagBits = 0;
  uint16_t method = 0;
  bool spilled = false;  // the work file was used
  std::string console;
};

// Compresses `input`, passing `sizeArg` (the file size the update engine
// would give) to shrink.
ShrinkRun runShrink(const std::vector<uint8_t>& input, bool text, uint32_t sizeArg);
inline ShrinkRun runShrink(const std::vector<uint8_t>& input, bool text) {
  return runShrink(input, text, static_cast<uint32_t>(input.size()));
}

// For bit-writer tests: sets up the update buffers once, empties the
// compressed output and zeroes the compressed count.
void startCompressedOutput();
// Everything written to the compressed output since the start (buffer and
// work file); drops the work file.
std::vector<uint8_t> takeCompressedOutput();

}  // namespace shrinktest
