// Test-only ZIP writer (see the header).
#include "support/zipwriter_implode.h"

#include <fstream>
#include <stdexcept>

namespace zipwriter_implode {
namespace {

// Little-endian 16-bit write that drops any higher bits.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// 2024-01-01 12:00:00 in DOS form.
constexpr uint16_t kDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
// DOS time keeps hours in bits 11 to 15, so 12 << 11 with zero minutes and seconds is noon.
constexpr uint16_t kTime = 12 << 11;

}  // namespace

// Bitwise reflected CRC-32; empty input yields 0.
uint32_t crc32(const std::vector<uint8_t>& bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void writeZip(const std::string& path, const std::vector<Entry>& entries) {
  std::vector<uint8_t> out, central;
  for (const Entry& e : entries) {
    uint32_t offset = static_cast<uint32_t>(out.size());
    // Unlike the compressed size taken from data, the CRC and uncompressed size come from the
    // original bytes.
    uint32_t crc = crc32(e.original);
    put32(out, 0x04034b50);
    put16(out, e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, kTime);
    put16(out, kDate);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(e.data.size()));
    put32(out, static_cast<uint32_t>(e.original.size()));
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());

    // The central record is built in its own buffer during the same pass, so the offset captured
    // before the local header can be used at once.
    put32(central, 0x02014b50);
    put16(central, 10);  // made by: MS-DOS, 1.0
    put16(central, e.versionNeeded);
    put16(central, e.flags);
    put16(central, e.method);
    put16(central, kTime);
    put16(central, kDate);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(e.data.size()));
    put32(central, static_cast<uint32_t>(e.original.size()));
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk number start
    put16(central, 0);  // internal attributes
    put32(central, 0x20);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  // Taken before the directory is appended, so it points at its first record.
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  // The directory size is just the length of the separate buffer.
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // The check covers both a failed open and a failed write, because either leaves the stream in a
  // failed state.
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace zipwriter_implode
