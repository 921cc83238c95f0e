/*
 * Builds a complete single-volume ZIP archive in memory from entries whose header fields and
 * compressed bytes are written exactly as given. A first pass writes each local header followed by
 * its data and records its offset. A second pass writes the central directory from the same fields
 * plus those offsets, and an end record then gives the entry count, the directory size and the
 * directory start. referenceCrc32 gives tests a CRC to place in the entries.
 */
#include "support/zipwriter.h"

#include <cstdio>
#include <stdexcept>

namespace ziptest {

namespace {

// Little-endian; bits above 16 are dropped, so 0x1234 becomes the bytes 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x04034B50 becomes the bytes 50 4B 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void putName(std::vector<uint8_t>& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

uint32_t referenceCrc32(const std::vector<uint8_t>& bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (uint8_t b : bytes) {
    c ^= b;
    // Reflected CRC-32 with polynomial 0xEDB88320; the mask is all ones only when the low bit is
    // set. Empty input gives ~0xFFFFFFFF = 0, and "123456789" gives 0xCBF43926.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::vector<uint8_t> buildZip(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> out;
  std::vector<uint32_t> offsets;
  for (const ZipEntry& e : entries) {
    // This offset of the local header is what the central directory entry stores later.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    put32(out, 0x04034B50);
    put16(out, e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.dosTime);
    put16(out, e.dosDate);
    put32(out, e.crc);
    // The compressed size is always taken from data, while the CRC and uncompressed size are
    // written exactly as the entry gives them.
    put32(out, static_cast<uint32_t>(e.data.size()));
    put32(out, e.uncompressedSize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    putName(out, e.name);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  // The central directory starts right after the last entry's data.
  uint32_t centralStart = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    put32(out, 0x02014B50);
    put16(out, 10);  // made by: MS-DOS, 1.0
    put16(out, e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.dosTime);
    put16(out, e.dosDate);
    put32(out, e.crc);
    put32(out, static_cast<uint32_t>(e.data.size()));
    put32(out, e.uncompressedSize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, e.internalAttributes);
    put32(out, 0x20);  // archive bit
    put32(out, offsets[i]);
    putName(out, e.name);
  }
  // Counted from the bytes written, so it matches the directory exactly.
  uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralStart;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk and total entries are the same count because the archive is a single
  // volume.
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, centralSize);
  put32(out, centralStart);
  put16(out, 0);
  return out;
}

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> bytes = buildZip(entries);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // The file is closed before the short-write check, so it is closed on both paths.
  std::fclose(f);
  if (n != bytes.size()) throw std::runtime_error("cannot write " + path);
}

}  // namespace ziptest
