// Helpers for the repair tool's tests: archives made by Info-ZIP zip, ways of
// damaging them, a small reader of the central directory, and the judges
// (unzip -t, 7zz t, Python's zipfile per entry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace fixtest {

struct SourceFile {
  std::string name;  // path inside the archive, as given to zip
  std::vector<uint8_t> data;
};

// Writes the files under `dir` and archives them with `zip <options>` into
// dir/archive, in the order given. Fails the test when zip fails.
void makeZip(const testutil::TempDir& dir, const std::string& archive,
             const std::vector<SourceFile>& files, const std::string& options = "");

// Three files of different kinds: text (deflated, internal attribute 1),
// random (stored by zip), and a text file in a subdirectory.
std::vector<SourceFile> sampleFiles(uint32_t seed);

// One central-directory entry as read back from an archive.
struct CentralEntry {
  std::string name;
  uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0;
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
  uint16_t extraLength = 0, commentLength = 0, internal = 0;
  uint32_t external = 0, localOffset = 0;
  uint16_t localFlags = 0;  // flag word of the local header it points at
};

// Reads the central directory named by the end record.
// Fails the test (and returns what it has) on any inconsistency.
std::vector<CentralEntry> readCentral(const std::vector<uint8_t>& archive);

// Offsets of the local headers of an intact archive, in central order.
std::vector<uint32_t> localOffsets(const std::vector<uint8_t>& archive);

// The repaired file in `dir`, found whatever the case of its name; empty when
// there is none.
std::string repairedPath(const testutil::TempDir& dir);

// Runs tarvofix in `dir` with the given argument text (already quoted).
testutil::RunResult runFix(const testutil::TempDir& dir, const std::string& arguments);

// Per entry, in central order: whether Python's zipfile reads it back with a
// correct CRC, and its flag word.
struct EntryCheck {
  std::string name;
  bool good = false;
  std::vector<uint8_t> data;  // the bytes read when good
};
std::vector<EntryCheck> checkEntries(const std::string& archivePath);

// unzip -t and 7zz t on the archive; true when both report no error.
bool judgesAccept(const std::string& archivePath, std::string* report = nullptr);

}  // namespace fixtest
