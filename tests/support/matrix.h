// Helpers for the interoperability matrix: inputs that land on each
// compression method, the traditional ZIP decryption (so that the reference
// decoders can read encrypted entries), Python's zipfile as a lister, and
// 7-Zip and Info-ZIP unzip as testers and extractors, all with an optional
// password. Everything here is written apart from the program's own code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace matrix {

using Bytes = std::vector<uint8_t>;
using FileMap = std::map<std::string, Bytes>;

// Binary records that compress well but that the text test takes for binary
// (mostly bytes above 0x7F and zeros).
Bytes structuredBinary(size_t n, uint32_t seed);

// Random bytes drawn from 16 values above 0x7F: binary to the text test,
// they compress only a little, so that Shrink brings its partial clears
// forward even in a file of a few KB.
Bytes narrowNoise(size_t n, uint32_t seed);

// The ZIP CRC-32 of `data`.
uint32_t crc32(const Bytes& data);

// Removes the traditional encryption from an entry's stored data: checks the
// 12-byte header's last byte against `check` (the high byte of the CRC) and
// gives back the bytes after the header. `ok` is false when the data are
// shorter than the header or the check byte differs.
Bytes decrypt(const Bytes& data, const std::string& password, uint8_t check, bool* ok);

// One entry as Python's zipfile lists it.
struct ListedEntry {
  std::string name;
  uint32_t fileSize = 0, compressSize = 0, crc = 0;
  int compressType = -1, flagBits = -1, internalAttr = -1;
  Bytes comment;
  // Stored entries only: zipfile read the data (and so checked the CRC).
  bool read = false;
  std::string readError;
  Bytes data;
};

struct Listing {
  bool ok = false;
  std::string output;  // the lister's output when it failed
  Bytes comment;
  std::vector<ListedEntry> entries;  // central directory order
};

// Lists `zip` with Python's zipfile and reads its stored entries (with
// `password` when not empty).
Listing listWithZipfile(const std::string& zip, const std::string& password);

// `7zz t` and `unzip -t` with the password when not empty; `clean` is true
// when the tester reported success (and, for 7-Zip, no warning).
struct Verdict {
  bool clean = false;
  std::string output;
};
Verdict testWith7zip(const std::string& zip, const std::string& password);
// `entry`, when not empty, restricts unzip's test to that entry.
Verdict testWithUnzip(const std::string& zip, const std::string& password,
                      const std::string& entry = "");

// Extracts every entry into a fresh directory and gives back the files found
// there; `verdict` tells whether the extractor reported success.
FileMap extractWith7zip(const std::string& zip, const std::string& password, Verdict* verdict);
FileMap extractWithUnzip(const std::string& zip, const std::string& password, Verdict* verdict);

}  // namespace matrix
