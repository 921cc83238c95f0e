// Independent judges of the archives the tests write: Info-ZIP unzip and
// 7-Zip test them, unzip extracts them, and a small reader of the ZIP records
// (written apart from the program's own) lets tests look at header fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace judges {

// `unzip -t` and `7zz t` both accept the archive. With `stub`, 7-Zip's
// warning that the archive opens at an offset (an executable in front of it)
// is expected; any other warning fails.
::testing::AssertionResult testersAccept(const std::string& zip, bool stub = false);

// The bytes of a file, read in large blocks (fast also in debug builds).
std::vector<uint8_t> fileBytes(const std::string& path);

// Every entry extracted with unzip: stored name -> bytes.
std::map<std::string, std::vector<uint8_t>> extractAll(const std::string& zip);

// The files under `dir` (recursively): relative path with '/' -> bytes.
std::map<std::string, std::vector<uint8_t>> readTree(const std::string& dir);

// The same map with every name upper-cased (as the archiver stores names).
std::map<std::string, std::vector<uint8_t>> upperNames(
    const std::map<std::string, std::vector<uint8_t>>& files);

// One entry as its central header and its local header describe it.
struct Entry {
  std::string name;
  uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0, localOffset = 0;
  std::vector<uint8_t> comment;
  // Bytes 4..29 of the local header, and bytes 6..31 of the central header.
  std::vector<uint8_t> localShared, centralShared;
  uint16_t localFlags = 0;
  // The entry's data as stored (compressed size bytes after the local header).
  std::vector<uint8_t> data;
};

struct Archive {
  std::vector<Entry> entries;  // central directory order
  uint16_t totalEntries = 0, entriesOnDisk = 0;
  uint32_t directorySize = 0, directoryOffset = 0;
  std::vector<uint8_t> comment;
  bool ok = false;  // every record was found where the end record says
};

Archive readArchive(const std::string& zip);

// Case-insensitive lookup of a file in a directory (the archiver creates new
// names in lower case); empty when absent.
std::string findFile(const std::string& dir, const std::string& name);

// Names in `dir` that end with `suffix`, compared without case (to look for
// temporary files left behind).
std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix);

// A new directory for in-process tests that go through the DOS layer. The
// layer reads each directory once per process and trusts its own record
// afterwards, so these directories have lower-case names (found even where
// the parent's listing is older than they are), live under one root that is
// removed only when the process ends (no directory is ever reused), and must
// be filled before the layer first looks into them.
std::string stableDirectory(const std::string& name);

}  // namespace judges
