// A minimal ZIP writer for tests: single volume, no data descriptors, no
// comments. It writes exactly the entries it is given (method, flags, CRC,
// sizes and the compressed bytes as they stand), so that a test can put an
// engine's raw output in front of independent archive readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct ZipEntry {
  std::string name;
  uint16_t versionNeeded = 10;
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 1 shrunk, 6 imploded
  uint32_t crc = 0;
  uint32_t uncompressedSize = 0;
  std::vector<uint8_t> data;  // compressed bytes
  uint16_t internalAttributes = 0;
  uint16_t dosTime = 0x6000;  // 12:00:00
  uint16_t dosDate = 0x5A21;  // 2025-01-01
};

// The bytes of an archive holding `entries` in order.
// CRC-32 computed bit by bit, apart from the program's own tables.
uint32_t referenceCrc32(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> buildZip(const std::vector<ZipEntry>& entries);
// Writes it to `path`; throws on failure.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace ziptest
