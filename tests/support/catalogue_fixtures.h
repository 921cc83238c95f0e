// Test fixtures for the catalogue and the listing: a small ZIP writer whose
// every header field can be chosen (so that tests can build archives no
// archiver would make), and an in-process runner that opens an archive and
// lists it with the console captured and the process end turned into a
// return.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

struct ZipEntry {
  std::string name;
  std::vector<uint8_t> data;  // stored as they are after the local header
  uint16_t versionMadeBy = 0x0014;
  uint16_t versionNeeded = 10;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0x6000;  // 12:00:00
  uint16_t date = 0x2A21;  // 1-1-2001
  uint32_t crc = 0;
  uint32_t compressedSize = 0;  // taken from data.size() unless sizesGiven
  uint32_t uncompressedSize = 0;
  bool sizesGiven = false;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0x20;
  std::vector<uint8_t> extra;
  std::vector<uint8_t> comment;
};

struct ZipLayout {
  std::vector<uint8_t> prefix;           // bytes before the first entry
  std::vector<uint8_t> beforeDirectory;  // junk between data and directory
  std::vector<uint8_t> archiveComment;
  int32_t totalEntriesOverride = -1;  // written instead of the true count
  int64_t directoryOffsetOverride = -1;
};

// A whole archive: local headers and data, central directory, end record.
std::vector<uint8_t> buildZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout = {});

// A stored entry holding `data` with its true CRC.
ZipEntry storedEntry(const std::string& name, const std::string& data);

struct RunOutcome {
  int exitCode = -1;  // -1: returned normally
  std::string output;
};

// Resets settings and catalogue, connects the texts, lets `setup` adjust the
// settings, then runs `body` with the console going to a capture file and
// the process end turned into a return. `archivePath` goes into
// archiveFile.path as it stands.
RunOutcome runInProcess(const std::string& archivePath, const std::function<void()>& setup,
                        const std::function<void()>& body);

// Opens the catalogue and lists it.
RunOutcome listInProcess(
    const std::string& archivePath, const std::function<void()>& setup = [] {});

// Adds a file specification (as the argument pass would).
void addSpec(const std::string& spec);

}  // namespace fixtures
