// The judges: the two testers run as commands, extraction with unzip into a
// scratch directory, and a reader of the ZIP records kept apart from the
// program's own, so that a fault there cannot hide a fault in the archive.
#include "support/judges.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/testutil.h"

namespace fs = std::filesystem;

namespace judges {

namespace {

// Little-endian readers with unchecked indexing: callers must make sure p+1 (or p+3) lies inside
// b.
uint16_t le16(const std::vector<uint8_t>& b, size_t p) {
  return static_cast<uint16_t>(b[p] | (b[p + 1] << 8));
}
uint32_t le32(const std::vector<uint8_t>& b, size_t p) {
  return static_cast<uint32_t>(b[p]) | (static_cast<uint32_t>(b[p + 1]) << 8) |
         (static_cast<uint32_t>(b[p + 2]) << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
}

// Each char goes through unsigned char so bytes above 0x7F never reach toupper as negative values.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

::testing::AssertionResult testersAccept(const std::string& zip, bool stub) {
  // unzip runs first, and its rejection is returned before 7-Zip is tried, so a failure message
  // names only the first tester that refused.
  auto u = testutil::runCommand("unzip -t " + testutil::shellQuote(zip));
  if (u.exitCode != 0)
    return ::testing::AssertionFailure() << "unzip -t failed (" << u.exitCode << "):\n" << u.output;
  auto s = testutil::runCommand("7zz t " + testutil::shellQuote(zip));
  if (s.exitCode != 0)
    return ::testing::AssertionFailure() << "7zz t failed (" << s.exitCode << "):\n" << s.output;
  std::string rest;
  bool offset = false;
  size_t at = 0;
  while (at < s.output.size()) {
    size_t end = s.output.find('\n', at);
    if (end == std::string::npos) end = s.output.size();
    std::string line = s.output.substr(at, end - at);
    at = end + 1;
    if (stub && (line.find("open with offset") != std::string::npos ||
                 line.find("Archives with Warnings: 1") != std::string::npos ||
                 line == "WARNING:" || line.find(".zip") != std::string::npos)) {
      offset = offset || line.find("open with offset") != std::string::npos;
      continue;
    }
    rest += line + "\n";
  }
  // A stub archive that 7-Zip opens without the offset notice also fails, since the executable in
  // front was expected to be seen.
  if (rest.find("Everything is Ok") == std::string::npos ||
      rest.find("Warning") != std::string::npos || rest.find("WARNING") != std::string::npos ||
      (stub && !offset))
    return ::testing::AssertionFailure() << "7zz t was not clean:\n" << s.output;
  return ::testing::AssertionSuccess();
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  // An unopenable file gives an empty vector, the same as an empty file.
  if (!f) return out;
  uint8_t block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + n);
  std::fclose(f);
  return out;
}

std::map<std::string, std::vector<uint8_t>> readTree(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (auto& p : fs::recursive_directory_iterator(dir)) {
    // Only regular files become keys, so an empty directory leaves no trace in the map.
    if (!p.is_regular_file()) continue;
    out[fs::relative(p.path(), dir).generic_string()] = testutil::readFileBytes(p.path().string());
  }
  return out;
}

std::map<std::string, std::vector<uint8_t>> upperNames(
    const std::map<std::string, std::vector<uint8_t>>& files) {
  std::map<std::string, std::vector<uint8_t>> out;
  // Names that differ only in case collapse into one key; the one later in byte order overwrites
  // the earlier.
  for (auto& [name, bytes] : files) out[upper(name)] = bytes;
  return out;
}

std::map<std::string, std::vector<uint8_t>> extractAll(const std::string& zip) {
  testutil::TempDir out;
  auto r = testutil::runCommand("unzip -qq -o " + testutil::shellQuote(zip) + " -d " +
                                testutil::shellQuote(out.path()));
  // A failing unzip is a non-fatal test failure; whatever it did extract is still read and
  // returned.
  if (r.exitCode != 0) ADD_FAILURE() << "unzip failed: " << r.output;
  return readTree(out.path());
}

Archive readArchive(const std::string& zip) {
  Archive a;
  auto b = testutil::readFileBytes(zip);
  // 22 is the fixed size of the end record; the search starts where a whole fixed part still fits
  // and walks back, stepping over a trailing comment. With a 5-byte comment the signature is found
  // at size - 27 after five steps.
  if (b.size() < 22) return a;
  size_t end = b.size() - 22;
  for (;;) {
    if (le32(b, end) == 0x06054b50) break;
    if (end == 0) return a;
    --end;
  }
  a.entriesOnDisk = le16(b, end + 8);
  a.totalEntries = le16(b, end + 10);
  a.directorySize = le32(b, end + 12);
  a.directoryOffset = le32(b, end + 16);
  uint16_t cl = le16(b, end + 20);
  // A comment length running past the file returns the header fields read so far but no entries.
  if (end + 22 + cl > b.size()) return a;
  a.comment.assign(b.begin() + end + 22, b.begin() + end + 22 + cl);
  size_t p = a.directoryOffset;
  for (unsigned i = 0; i < a.totalEntries; ++i) {
    if (p + 46 > b.size() || le32(b, p) != 0x02014b50) return a;
    Entry e;
    e.versionMadeBy = le16(b, p + 4);
    e.versionNeeded = le16(b, p + 6);
    e.flags = le16(b, p + 8);
    e.method = le16(b, p + 10);
    e.time = le16(b, p + 12);
    e.date = le16(b, p + 14);
    e.crc = le32(b, p + 16);
    e.compressedSize = le32(b, p + 20);
    e.uncompressedSize = le32(b, p + 24);
    uint16_t n = le16(b, p + 28), x = le16(b, p + 30), c = le16(b, p + 32);
    e.internalAttributes = le16(b, p + 36);
    e.externalAttributes = le32(b, p + 38);
    e.localOffset = le32(b, p + 42);
    // Bytes 6..31 of the central header and 4..29 of the local header hold the same fields in the
    // same order, version needed through extra length, so tests can compare the two vectors
    // directly.
    e.centralShared.assign(b.begin() + p + 6, b.begin() + p + 32);
    e.name.assign(b.begin() + p + 46, b.begin() + p + 46 + n);
    e.comment.assign(b.begin() + p + 46 + n + x, b.begin() + p + 46 + n + x + c);
    size_t l = e.localOffset;
    if (l + 30 > b.size() || le32(b, l) != 0x04034b50) return a;
    e.localShared.assign(b.begin() + l + 4, b.begin() + l + 30);
    e.localFlags = le16(b, l + 6);
    // The data start after the local header's own name and extra lengths, which may differ from
    // the central ones.
    size_t data = l + 30 + le16(b, l + 26) + le16(b, l + 28);
    if (data + e.compressedSize > b.size()) return a;
    e.data.assign(b.begin() + data, b.begin() + data + e.compressedSize);
    a.entries.push_back(e);
    p += 46 + n + x + c;
  }
  // Any early return leaves ok false. Here the walk must have used exactly directorySize bytes and
  // stopped right at the end record: two entries with 5- and 7-byte names and no extras take
  // 46+5+46+7 = 104 bytes.
  a.ok = p - a.directoryOffset == a.directorySize && p == end;
  return a;
}

std::string findFile(const std::string& dir, const std::string& name) {
  // Not recursive; both sides are upper-cased and the first match in iteration order wins.
  for (auto& p : fs::directory_iterator(dir))
    if (upper(p.path().filename().string()) == upper(name)) return p.path().string();
  return "";
}

std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> out;
  std::string s = upper(suffix);
  for (auto& p : fs::recursive_directory_iterator(dir)) {
    std::string n = upper(p.path().filename().string());
    // Recursive and without a type filter, so directories whose names end with the suffix are
    // listed too.
    if (n.size() >= s.size() && n.compare(n.size() - s.size(), s.size(), s) == 0)
      out.push_back(p.path().string());
  }
  return out;
}

std::string stableDirectory(const std::string& name) {
  // A function-local static: made on first call, named with the process id so parallel test
  // processes keep apart, and removed with errors ignored when statics are destroyed at exit.
  struct Root {
    std::string path =
        (fs::temp_directory_path() / ("tarvo-update-" + std::to_string(getpid()))).string();
    Root() { fs::create_directories(path); }
    ~Root() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static Root root;
  std::string lower = name;
  // Lower-cased before creation, so the same name in any case gives the same path.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string path = root.path + "/" + lower;
  fs::create_directories(path);
  return path;
}

}  // namespace judges
