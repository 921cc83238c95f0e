// The matrix helpers: input generators, CRC-32 and the traditional ZIP
// decryption written from the format's published description, and the
// external judges run as commands with their output parsed.
#include "support/matrix.h"

#include <filesystem>

#include "support/judges.h"

namespace matrix {

using testutil::runCommand;
using testutil::shellQuote;

namespace {

const uint32_t* crcTable() {
  // The reflected CRC-32 table is built on the first call and kept; later calls return it
  // unchanged.
  static uint32_t table[256];
  static bool built = false;
  if (!built) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    built = true;
  }
  return table;
}

// One table step with no pre- or post-inversion: crc32 adds those, while Keys uses the raw
// register.
uint32_t crcStep(uint32_t crc, uint8_t byte) {
  return crcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// The three keys of the traditional cipher.
struct Keys {
  // Every password byte and then every decrypted byte passes through update, so decrypt must see
  // the data in stream order, starting with the 12-byte header.
  uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;
  void update(uint8_t plain) {
    k0 = crcStep(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = crcStep(k2, static_cast<uint8_t>(k1 >> 24));
  }
  uint8_t decrypt(uint8_t cipher) {
    // The keystream byte depends only on the low 16 bits of k2, and update is fed the plain byte,
    // not the cipher byte.
    uint32_t t = (k2 | 2) & 0xFFFF;
    uint8_t plain = static_cast<uint8_t>(cipher ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
    update(plain);
    return plain;
  }
};

Bytes unhex(const std::string& h) {
  Bytes v;
  // "-" is the lister's mark for empty data. Digits are taken in pairs and an odd last digit is
  // dropped: "0a1" gives {0x0A}.
  if (h == "-") return v;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    v.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return v;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  // Splits on single spaces: "a  b" gives "a", "" and "b", while a trailing space adds no word.
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// zipfile lists every entry; stored ones are read, which checks their CRC
// (methods 1 and 6 are beyond it). One line per record, fields in hex where
// they are bytes.
const char* kListScript =
    "import sys, zipfile, binascii\n"
    "h = lambda b: binascii.hexlify(b).decode() or '-'\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "if len(sys.argv) > 2: z.setpassword(sys.argv[2].encode())\n"
    "print('A', h(z.comment))\n"
    "for i in z.infolist():\n"
    "    status, data = '-', b''\n"
    "    if i.compress_type == 0:\n"
    "        try:\n"
    "            data = z.read(i); status = '1'\n"
    "        except Exception as e:\n"
    "            status = h(repr(e).encode())\n"
    "    print('E', h(i.filename.encode('cp437')), i.file_size, i.compress_size, i.CRC,\n"
    "          i.compress_type, i.flag_bits, i.internal_attr, h(i.comment), status, h(data))\n";

std::string passwordWord(const char* option, const std::string& password) {
  // The option is joined straight to the quoted password, so "-p" yields 7-Zip's attached form and
  // "-P " unzip's separate word; an empty password adds nothing.
  return password.empty() ? "" : std::string(" ") + option + shellQuote(password);
}

bool sevenZipClean(const testutil::RunResult& r) {
  // Both spellings of the warning word are checked, on top of exit code 0 and the success line.
  return r.exitCode == 0 && r.output.find("Everything is Ok") != std::string::npos &&
         r.output.find("Warning") == std::string::npos &&
         r.output.find("WARNING") == std::string::npos;
}

}  // namespace

Bytes structuredBinary(size_t n, uint32_t seed) {
  Bytes v;
  v.reserve(n + 16);
  // Each pass appends one 16-byte record until at least n bytes exist, then the tail is cut: n =
  // 20 makes two records (32 bytes) and keeps 20. The reserve of n + 16 covers that overshoot.
  for (uint32_t i = 0; v.size() < n; ++i) {
    uint32_t key = seed * 0x01000193u + i * 3;
    // A record: a counter, a tag, a few high bytes, padding.
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(key >> (8 * k)));
    for (uint8_t b : {0xFF, 0xFE, 0x00, 0x00}) v.push_back(b);
    // i % 24 makes the tag byte cycle, so records repeat with a period of 24 while the high bit
    // keeps it above 0x7F.
    v.push_back(static_cast<uint8_t>(0x80 | (i % 24)));
    v.push_back(static_cast<uint8_t>(0xC0 | (seed & 0x0F)));
    for (int k = 0; k < 6; ++k) v.push_back(static_cast<uint8_t>(k < 2 ? 0xE5 : 0));
  }
  v.resize(n);
  return v;
}

Bytes narrowNoise(size_t n, uint32_t seed) {
  Bytes v = testutil::randomBytes(n, seed);
  // Keeps each random byte's low four bits and lifts it into 0x80..0x8F.
  for (auto& b : v) b = static_cast<uint8_t>(0x80 + (b & 0x0F));
  return v;
}

uint32_t crc32(const Bytes& data) {
  // Standard pre- and post-inversion; empty data give 0.
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : data) c = crcStep(c, b);
  return ~c;
}

Bytes decrypt(const Bytes& data, const std::string& password, uint8_t check, bool* ok) {
  *ok = false;
  // Data shorter than the header give an empty result with ok still false.
  if (data.size() < 12) return {};
  Keys keys;
  for (char c : password) keys.update(static_cast<uint8_t>(c));
  uint8_t last = 0;
  // Only the last of the 12 decrypted header bytes is compared; the payload is returned even when
  // the check fails.
  for (size_t i = 0; i < 12; ++i) last = keys.decrypt(data[i]);
  Bytes out;
  out.reserve(data.size() - 12);
  for (size_t i = 12; i < data.size(); ++i) out.push_back(keys.decrypt(data[i]));
  *ok = last == check;
  return out;
}

Listing listWithZipfile(const std::string& zip, const std::string& password) {
  Listing l;
  testutil::TempDir scratch;
  testutil::writeFileText(scratch / "list.py", kListScript);
  auto r = runCommand("python3 " + shellQuote(scratch / "list.py") + " " + shellQuote(zip) +
                      (password.empty() ? "" : " " + shellQuote(password)));
  // Enough of the output to show what went wrong (data come as long hex).
  l.output = r.output.substr(0, 4000);
  // A failing script leaves ok false and no entries.
  if (r.exitCode != 0) return l;
  size_t pos = 0;
  while (pos < r.output.size()) {
    size_t eol = r.output.find('\n', pos);
    if (eol == std::string::npos) eol = r.output.size();
    auto w = words(r.output.substr(pos, eol - pos));
    pos = eol + 1;
    // Field order follows the script's print; every hex field passes through unhex, so "-" becomes
    // empty. The name keeps the cp437 bytes as stored.
    if (w.size() == 2 && w[0] == "A") {
      l.comment = unhex(w[1]);
    } else if (w.size() == 11 && w[0] == "E") {
      ListedEntry e;
      Bytes name = unhex(w[1]);
      e.name.assign(name.begin(), name.end());
      e.fileSize = static_cast<uint32_t>(std::stoul(w[2]));
      e.compressSize = static_cast<uint32_t>(std::stoul(w[3]));
      e.crc = static_cast<uint32_t>(std::stoul(w[4]));
      e.compressType = std::stoi(w[5]);
      e.flagBits = std::stoi(w[6]);
      e.internalAttr = std::stoi(w[7]);
      e.comment = unhex(w[8]);
      e.read = w[9] == "1";
      // A status other than "1" or "-" is the hex of the exception's repr.
      if (!e.read && w[9] != "-") {
        Bytes why = unhex(w[9]);
        e.readError.assign(why.begin(), why.end());
      }
      e.data = unhex(w[10]);
      l.entries.push_back(e);
    } else {
      // Any other line shape stops the parse, an empty line in the middle included.
      return l;  // an unexpected line: not ok
    }
  }
  l.ok = true;
  return l;
}

Verdict testWith7zip(const std::string& zip, const std::string& password) {
  auto r = runCommand("7zz t" + passwordWord("-p", password) + " " + shellQuote(zip));
  return {sevenZipClean(r), r.output};
}

Verdict testWithUnzip(const std::string& zip, const std::string& password,
                      const std::string& entry) {
  auto r = runCommand("unzip -t" + passwordWord("-P ", password) + " " + shellQuote(zip) +
                      (entry.empty() ? "" : " " + shellQuote(entry)));
  return {r.exitCode == 0, r.output};
}

FileMap extractWith7zip(const std::string& zip, const std::string& password, Verdict* verdict) {
  testutil::TempDir out;
  // -y answers prompts and -o takes the directory joined to it.
  auto r = runCommand("7zz x -y" + passwordWord("-p", password) + " -o" + shellQuote(out.path()) +
                      " " + shellQuote(zip));
  *verdict = {sevenZipClean(r), r.output};
  return judges::readTree(out.path());
}

FileMap extractWithUnzip(const std::string& zip, const std::string& password, Verdict* verdict) {
  testutil::TempDir out;
  auto r = runCommand("unzip -qq -o" + passwordWord("-P ", password) + " " + shellQuote(zip) +
                      " -d " + shellQuote(out.path()));
  *verdict = {r.exitCode == 0, r.output};
  return judges::readTree(out.path());
}

}  // namespace matrix
