// A small ZIP writer for tests of the compression engines: it writes a
// complete single-volume archive from entries whose compressed data the test
// already holds, so that the streams can be judged by independent tools
// (unzip, 7-Zip) before the update engine exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zipwriter_implode {

struct Entry {
  std::string name;
  std::vector<uint8_t> original;  // for the CRC-32 and the uncompressed size
  std::vector<uint8_t> data;      // the stream as it goes into the archive
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t versionNeeded = 10;
};

// CRC-32 of the ZIP format, computed bit by bit (independent of the engine's).
uint32_t crc32(const std::vector<uint8_t>& bytes);

// Writes local headers and data, the central directory and the end record.
void writeZip(const std::string& path, const std::vector<Entry>& entries);

}  // namespace zipwriter_implode
