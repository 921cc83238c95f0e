// Traditional encryption: both processor paths agree, and Python's own ZIP
// decrypter (an independent implementation) recovers what we encrypt.
#include "compress/crypt.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/records.h"
#include "compress/crc32.h"
#include "dos/dos.h"
#include "support/testutil.h"

using namespace testutil;

namespace {

// data is taken by value, so the caller's vector is untouched. is386 and the table state together
// pick the path, and initKeys must run before each encryption.
std::vector<uint8_t> encryptWith(const char* password, std::vector<uint8_t> data, bool fast) {
  is386 = fast;
  if (fast)
    prepareCrcTable();
  else
    resetCrcTable();
  initKeys(password);
  encryptBuffer(data.data(), data.size());
  return data;
}

}  // namespace

TEST(Crypt, PortableAndFastPathsGiveTheSameStream) {
  // The passwords cover a single character, a backslash, bytes above 0x7F and a long phrase with
  // spaces.
  const char* passwords[] = {"a", "Secret\\Pass", "\xff\x80 long password with spaces 0123456789"};
  for (const char* pw : passwords) {
    auto plain = randomBytes(5000, 7);
    EXPECT_EQ(encryptWith(pw, plain, false), encryptWith(pw, plain, true)) << pw;
  }
  // Leaves the fast path and the prepared table in place after the test.
  is386 = true;
  prepareCrcTable();
}

TEST(Crypt, PythonDecrypterRecoversThePlainBytes) {
  TempDir dir;
  auto plain = textBytes(3000, 3);
  auto cipher = encryptWith("PassWord", plain, true);
  writeFileBytes(dir / "cipher", cipher);
  // Older and newer Pythons expose the decrypter with different call forms;
  // try the byte-at-a-time form first, which every version accepts.
  std::string script =
      "import sys, zipfile\n"
      "d = zipfile._ZipDecrypter(b'PassWord')\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "try:\n"
      "    out = d(data)\n"
      "except TypeError:\n"
      "    out = bytes(d(b) for b in data)\n"
      "sys.stdout.buffer.write(bytes(out))\n";
  writeFileText(dir / "dec.py", script);
  // The test depends on python3 on the PATH. The script reads the cipher file and writes the
  // decrypted bytes to plain.out, which must equal the input.
  auto r = runCommand("python3 dec.py cipher > plain.out", dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFileBytes(dir / "plain.out"), plain);
}

TEST(Crypt, HeaderCarriesTheHighCrcBytesAndVaries) {
  // Zeroed, suitably aligned storage with 8 bytes to spare beyond EntryRecord. Only the CRC field,
  // 0xA1B2C3D4, is set.
  alignas(EntryRecord) uint8_t block[sizeof(EntryRecord) + 8] = {};
  auto* e = reinterpret_cast<EntryRecord*>(block);
  e->setField32(kChCrc, 0xA1B2C3D4u);
  uint8_t h1[12], h2[12];
  makeEncryptionHeader(e, h1);
  makeEncryptionHeader(e, h2);
  // The last two of the 12 header bytes are the CRC's two high bytes, low one first: 0xB2 then
  // 0xA1. The first ten bytes differ between two calls on the same entry.
  EXPECT_EQ(h1[10], 0xB2);
  EXPECT_EQ(h1[11], 0xA1);
  EXPECT_NE(std::vector<uint8_t>(h1, h1 + 10), std::vector<uint8_t>(h2, h2 + 10));
}
