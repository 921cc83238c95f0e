/*
 * Helpers for the repair tool's tests: they build archives with the external zip command, read the
 * central directory back with checks, and ask outside readers whether an archive is sound.
 * readCentral walks from the end record through each central header and compares it with the local
 * header it points at. It records any mismatch as a gtest failure and carries on rather than
 * stopping. localOffsets builds on readCentral. checkEntries runs a small Python script over an
 * archive and parses its per-entry hex output, and judgesAccept requires both unzip and 7zz to
 * pass.
 */
#include "support/fix_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fixtest {

using testutil::runCommand;
using testutil::shellQuote;

void makeZip(const testutil::TempDir& dir, const std::string& archive,
             const std::vector<SourceFile>& files, const std::string& options) {
  std::string names;
  for (const auto& f : files) {
    std::filesystem::path p = dir / f.name;
    std::filesystem::create_directories(p.parent_path());
    testutil::writeFileBytes(p.string(), f.data);
    // Names are quoted and appended in the order given, which sets the order zip stores them in.
    names += " " + shellQuote(f.name);
  }
  // zip runs inside dir, so the stored names are the relative paths given.
  auto r = runCommand("zip -q " + options + " " + shellQuote(archive) + names, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

std::vector<SourceFile> sampleFiles(uint32_t seed) {
  return {{"notes.txt", testutil::textBytes(40000, seed)},
          {"noise.bin", testutil::randomBytes(20000, seed + 1)},
          {"sub/readme.txt", testutil::textBytes(3000, seed + 2)}};
}

namespace {
// Little-endian reads; the callers check ranges before reading.
uint16_t g16(const std::vector<uint8_t>& a, size_t at) {
  return static_cast<uint16_t>(a[at] | (a[at + 1] << 8));
}
uint32_t g32(const std::vector<uint8_t>& a, size_t at) {
  return g16(a, at) | (static_cast<uint32_t>(g16(a, at + 2)) << 16);
}
}  // namespace

std::vector<CentralEntry> readCentral(const std::vector<uint8_t>& a) {
  std::vector<CentralEntry> out;
  EXPECT_GE(a.size(), 22u);
  if (a.size() < 22) return out;
  // The last end-record signature whose comment reaches the end of the file.
  size_t end = a.size() - 22;
  while (end > 0 && !(g32(a, end) == 0x06054b50u && end + 22 + g16(a, end + 20) == a.size()))
    --end;
  EXPECT_EQ(g32(a, end), 0x06054b50u) << "no end record";
  if (g32(a, end) != 0x06054b50u) return out;
  // The total entry count at offset 10 must equal the count for this disk at offset 8.
  uint16_t count = g16(a, end + 10);
  EXPECT_EQ(count, g16(a, end + 8));
  uint32_t size = g32(a, end + 12);
  size_t at = g32(a, end + 16);
  // The directory's offset plus its size must land exactly on the end record, leaving no gap
  // between them.
  EXPECT_EQ(at + size, end) << "central directory does not end at the end record";
  for (uint16_t i = 0; i < count; ++i) {
    // 46 bytes is the fixed part of a central header.
    if (at + 46 > a.size() || g32(a, at) != 0x02014b50u) {
      ADD_FAILURE() << "bad central header " << i;
      return out;
    }
    CentralEntry e;
    e.versionMadeBy = g16(a, at + 4);
    e.versionNeeded = g16(a, at + 6);
    e.flags = g16(a, at + 8);
    e.method = g16(a, at + 10);
    e.crc = g32(a, at + 16);
    e.compressedSize = g32(a, at + 20);
    e.uncompressedSize = g32(a, at + 24);
    uint16_t n = g16(a, at + 28);
    e.extraLength = g16(a, at + 30);
    e.commentLength = g16(a, at + 32);
    e.internal = g16(a, at + 36);
    e.external = g32(a, at + 38);
    e.localOffset = g32(a, at + 42);
    e.name.assign(a.begin() + static_cast<long>(at + 46),
                  a.begin() + static_cast<long>(at + 46 + n));
    // The fixed local header is 30 bytes; its fields from version needed (offset 4) line up with
    // the central header's fields from offset 6.
    if (e.localOffset + 30 <= a.size()) {
      EXPECT_EQ(g32(a, e.localOffset), 0x04034b50u) << e.name;
      e.localFlags = g16(a, e.localOffset + 6);
      // The 26 shared bytes of the local header agree with the central header
      // (bar the extra field, whose length a repair keeps from either header).
      for (size_t k = 0; k < 24; ++k)
        EXPECT_EQ(a[e.localOffset + 4 + k], a[at + 6 + k]) << e.name << " byte " << k;
    } else {
      ADD_FAILURE() << "local offset past the end: " << e.name;
    }
    // Moves past the fixed part, name, extra field and comment; a 9-byte name with no extra field
    // or comment moves 55 bytes.
    at += 46 + n + e.extraLength + e.commentLength;
    out.push_back(e);
  }
  return out;
}

std::vector<uint32_t> localOffsets(const std::vector<uint8_t>& archive) {
  std::vector<uint32_t> out;
  for (const auto& e : readCentral(archive)) out.push_back(e.localOffset);
  return out;
}

std::string repairedPath(const testutil::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string n = entry.path().filename().string();
    // Names are compared upper-cased, so any case matches; the first match in directory order
    // wins.
    for (auto& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == "REPAIRED.ZIP") return entry.path().string();
  }
  return "";
}

testutil::RunResult runFix(const testutil::TempDir& dir, const std::string& arguments) {
  return runCommand(shellQuote(testutil::tarvofixPath()) + " " + arguments, dir.path(), "", true);
}

std::vector<EntryCheck> checkEntries(const std::string& archivePath) {
  // One line per entry: good flag, name in hex, data in hex.
  static const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "    try:\n"
      "        d = z.read(i); ok = 1\n"
      "    except Exception:\n"
      "        d = b''; ok = 0\n"
      "    print(ok, i.filename.encode().hex() or '-', d.hex() or '-')\n";
  testutil::TempDir scratch;
  testutil::writeFileText(scratch / "check.py", script);
  auto r =
      runCommand("python3 " + shellQuote(scratch / "check.py") + " " + shellQuote(archivePath));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<EntryCheck> out;
  // A '-' stands for an empty value, so that the split on spaces still finds three fields; each
  // pair of hex digits becomes one byte, so "6869" gives 'h','i'.
  auto unhex = [](const std::string& h) {
    std::vector<uint8_t> v;
    if (h == "-") return v;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
      v.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return v;
  };
  size_t pos = 0;
  while (pos < r.output.size()) {
    size_t eol = r.output.find('\n', pos);
    if (eol == std::string::npos) eol = r.output.size();
    std::string line = r.output.substr(pos, eol - pos);
    pos = eol + 1;
    // Each line is split at its first two spaces into flag, name hex and data hex; a line without
    // two spaces is skipped.
    size_t s1 = line.find(' '), s2 = line.find(' ', s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) continue;
    EntryCheck c;
    c.good = line[0] == '1';
    auto nameBytes = unhex(line.substr(s1 + 1, s2 - s1 - 1));
    c.name.assign(nameBytes.begin(), nameBytes.end());
    c.data = unhex(line.substr(s2 + 1));
    out.push_back(c);
  }
  return out;
}

bool judgesAccept(const std::string& archivePath, std::string* report) {
  auto u = runCommand("unzip -t " + shellQuote(archivePath));
  auto s = runCommand("7zz t " + shellQuote(archivePath));
  if (report) *report = u.output + s.output;
  // Both outputs go into report whether or not the archive passes.
  return u.exitCode == 0 && s.exitCode == 0;
}

}  // namespace fixtest
