// Encrypted entries written by the real tarvo: what the 12-byte header holds,
// what the judges make of right and wrong passwords, entries copied unchanged
// across a run with another password, the password kept out of everything
// the program leaves behind, and the fast and portable processor paths
// writing the same archive.
//
// The header is read back with a small decrypter written here, apart from
// the program's own cipher.
#include <algorithm>
#include <array>

#include "e2e/update_fixture.h"
#include "support/matrix.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The published decryption of the traditional ZIP encryption.
class Decrypter {
 public:
  explicit Decrypter(const std::string& password) {
    for (char c : password) update(static_cast<uint8_t>(c));
  }
  // Decrypts `n` bytes in place.
  void run(uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      uint16_t t = static_cast<uint16_t>((k2_ & 0xFFFF) | 2);
      data[i] ^= static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
      update(data[i]);
    }
  }

 private:
  static uint32_t crcStep(uint32_t reg, uint8_t b) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
    return reg;
  }
  void update(uint8_t b) {
    k0_ = crcStep(k0_, b);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = crcStep(k2_, static_cast<uint8_t>(k1_ >> 24));
  }
  uint32_t k0_ = 0x12345678u, k1_ = 0x23456789u, k2_ = 0x34567890u;
};

// Where an entry's stored data begin in the archive file.
size_t dataOffset(const judges::Entry& e) {
  const Bytes& l = e.localShared;  // local header bytes 4..29
  return e.localOffset + 30 + (l[22] | l[23] << 8) + (l[24] | l[25] << 8);
}

// The plain 12-byte encryption header of an entry.
std::array<uint8_t, 12> plainHeader(const judges::Entry& e, const std::string& password) {
  std::array<uint8_t, 12> h{};
  EXPECT_GE(e.data.size(), 12u) << e.name;
  if (e.data.size() < 12) return h;
  std::copy(e.data.begin(), e.data.begin() + 12, h.begin());
  Decrypter(password).run(h.data(), h.size());
  return h;
}

std::string passwordOption(const std::string& password) {
  return password.empty() ? "" : " -s" + testutil::shellQuote(password);
}

class CryptRun : public UpdateRun {
 protected:
  // Both testers accept the archive with `password` (empty: none).
  void expectJudgesAccept(const std::string& zip, const std::string& password) {
    auto u = matrix::testWithUnzip(zip, password);
    EXPECT_TRUE(u.clean) << "unzip -t:\n" << u.output;
    auto s = matrix::testWith7zip(zip, password);
    EXPECT_TRUE(s.clean) << "7zz t:\n" << s.output;
  }
  // Both extractors give back exactly `files` (stored name -> bytes).
  void expectExtracted(const std::string& zip, const std::string& password,
                       const matrix::FileMap& files) {
    matrix::Verdict v;
    EXPECT_TRUE(matrix::extractWithUnzip(zip, password, &v) == files) << "unzip:\n" << v.output;
    EXPECT_TRUE(matrix::extractWith7zip(zip, password, &v) == files) << "7zz:\n" << v.output;
  }
};

TEST_F(CryptRun, EmptyFileIsStoredAsItsTwelveByteHeaderAlone) {
  put("EMPTY.DAT", Bytes{});
  auto r = tarvo("-a -sPw t.zip EMPTY.DAT");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  judges::Archive a = judges::readArchive(archive());
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.entries.size(), 1u);
  const judges::Entry& e = a.entries[0];
  EXPECT_EQ(e.method, 0);
  EXPECT_EQ(e.flags & 1, 1);
  EXPECT_EQ(e.localFlags & 1, 1);
  EXPECT_EQ(e.compressedSize, 12u);
  EXPECT_EQ(e.uncompressedSize, 0u);
  EXPECT_EQ(e.crc, 0u);
  auto h = plainHeader(e, "Pw");
  EXPECT_EQ(h[10], 0);
  EXPECT_EQ(h[11], 0);
  expectJudgesAccept(archive(), "Pw");
  expectExtracted(archive(), "Pw", {{"EMPTY.DAT", {}}});
}

// A stored, a shrunk and an imploded entry: only the exact password opens
// them, for unzip and for 7-Zip alike.
TEST_F(CryptRun, BothJudgesRefuseAWrongPassword) {
  put("RAND.DAT", testutil::randomBytes(2000, 1));
  put("SMALL.TXT", testutil::textBytes(300, 2));
  put("TEXT.TXT", testutil::textBytes(9000, 3));
  auto r = tarvo("-a -s'Right Pw' t.zip RAND.DAT SMALL.TXT TEXT.TXT");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const struct {
    const char* password;
    bool right;
  } cases[] = {{"Right Pw", true}, {"right pw", false}, {"Right Pw ", false}, {"Wrong", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("password '") + c.password + "'");
    auto u = matrix::testWithUnzip(archive(), c.password);
    auto s = matrix::testWith7zip(archive(), c.password);
    EXPECT_EQ(u.clean, c.right) << u.output;
    EXPECT_EQ(s.clean, c.right) << s.output;
    if (!c.right) {
      EXPECT_NE(u.output.find("incorrect password"), std::string::npos) << u.output;
      EXPECT_NE(s.output.find("Wrong password"), std::string::npos) << s.output;
    }
  }
  expectExtracted(archive(), "Right Pw",
                  {{"RAND.DAT", testutil::randomBytes(2000, 1)},
                   {"SMALL.TXT", testutil::textBytes(300, 2)},
                   {"TEXT.TXT", testutil::textBytes(9000, 3)}});
}

// An entry copied unchanged keeps its stored bytes and its encryption flag,
// whatever password the later run is given; only the entries that run writes
// take its password.
TEST_F(CryptRun, CopiedEntriesKeepTheirDataAndFlag) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"", "Pw"}, {"One", "Two"}, {"One", ""}};
  const Bytes a = testutil::textBytes(7000, 4), b = testutil::randomBytes(1500, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("first '") + c.first + "', then '" + c.second + "'");
    std::filesystem::remove(dir / "t.zip");
    put("A.TXT", a);
    put("B.BIN", b);
    auto r = tarvo("-a" + passwordOption(c.first) + " t.zip A.TXT");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    judges::Archive before = judges::readArchive(archive());
    r = tarvo("-a" + passwordOption(c.second) + " t.zip B.BIN");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    judges::Archive after = judges::readArchive(archive());
    ASSERT_TRUE(before.ok && after.ok);
    ASSERT_EQ(before.entries.size(), 1u);
    ASSERT_EQ(after.entries.size(), 2u);
    const judges::Entry &was = before.entries[0], &kept = after.entries[0];
    EXPECT_EQ(kept.name, "A.TXT");
    EXPECT_EQ(kept.flags & 1, *c.first ? 1 : 0);
    EXPECT_EQ(kept.flags, was.flags);
    EXPECT_EQ(kept.localShared, was.localShared);
    EXPECT_EQ(kept.centralShared, was.centralShared);
    EXPECT_TRUE(kept.data == was.data) << "the copied entry's data changed";
    EXPECT_EQ(after.entries[1].flags & 1, *c.second ? 1 : 0);
    // Each entry opens with its own password.
    for (const auto& [name, password, bytes] :
         {std::tuple{std::string("A.TXT"), std::string(c.first), a},
          std::tuple{std::string("B.BIN"), std::string(c.second), b}}) {
      auto u = matrix::testWithUnzip(archive(), password, name);
      EXPECT_TRUE(u.clean) << u.output;
      std::string quoted = testutil::shellQuote(password);
      auto s = shell("7zz t" + (password.empty() ? "" : " -p" + quoted) + " t.zip " + name);
      EXPECT_EQ(s.exitCode, 0) << s.output;
      auto p = shell("unzip -p" + (password.empty() ? "" : " -P " + quoted) + " t.zip " + name +
                     " > out.bin");
      EXPECT_EQ(p.exitCode, 0) << p.output;
      EXPECT_EQ(testutil::readFileBytes(at("out.bin")), bytes) << name;
    }
  }
}

// Bytes 0..9 of the header are drawn afresh for every entry of every run;
// bytes 10..11 are the high half of the entry's CRC.
TEST_F(CryptRun, HeadersVaryAndCarryTheHighCrcBytes) {
  put("A.TXT", testutil::textBytes(4000, 6));
  put("B.DAT", testutil::randomBytes(900, 7));
  std::vector<std::array<uint8_t, 12>> headers;
  for (const char* zip : {"r1.zip", "r2.zip"}) {
    auto r = tarvo(std::string("-a -sKey ") + zip + " A.TXT B.DAT");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string path = archive(zip);
    judges::Archive a = judges::readArchive(path);
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.entries.size(), 2u);
    for (const auto& e : a.entries) {
      auto h = plainHeader(e, "Key");
      EXPECT_EQ(h[10], static_cast<uint8_t>(e.crc >> 16)) << zip << " " << e.name;
      EXPECT_EQ(h[11], static_cast<uint8_t>(e.crc >> 24)) << zip << " " << e.name;
      headers.push_back(h);
    }
    expectJudgesAccept(path, "Key");
  }
  for (size_t i = 0; i < headers.size(); ++i)
    for (size_t j = i + 1; j < headers.size(); ++j)
      EXPECT_FALSE(std::equal(headers[i].begin(), headers[i].begin() + 10, headers[j].begin()))
          << "headers " << i << " and " << j << " share bytes 0..9";
}

bool containsText(const Bytes& haystack, std::string needle, bool anyCase) {
  auto eq = [anyCase](uint8_t x, char y) {
    return anyCase ? std::tolower(x) == std::tolower(static_cast<unsigned char>(y))
                   : x == static_cast<uint8_t>(y);
  };
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), eq) !=
         haystack.end();
}

// Neither the output, nor the archive, nor the command line of the running
// process shows the password (in any case) once it has been read.
TEST_F(CryptRun, PasswordIsNeverShownNorStored) {
  const std::string password = "Sesame7Qx";
  put("A.TXT", testutil::textBytes(3000, 8));
  put("B.TXT", testutil::textBytes(100, 9));
  // The run waits for the archive comment on a pipe while its command line is
  // read from /proc.
  auto r = shell("mkfifo in; " + program() + " -a -z -s" + password +
                 " t.zip A.TXT < in > out.txt 2>&1 & pid=$!; exec 3> in; "
                 "i=0; while [ $i -lt 300 ] && ! grep -q 'comment' out.txt; do "
                 "sleep 0.1; i=$((i+1)); done; "
                 "tr '\\0' ' ' < /proc/$pid/cmdline > cmdline.txt; "
                 "echo a comment >&3; exec 3>&-; wait $pid; echo \"exit $?\" >> out.txt");
  auto out = testutil::readFileBytes(at("out.txt"));
  std::string outText(out.begin(), out.end());
  EXPECT_NE(outText.find("exit 0"), std::string::npos) << outText << r.output;
  auto cmdline = testutil::readFileBytes(at("cmdline.txt"));
  EXPECT_NE(std::string(cmdline.begin(), cmdline.end()).find("A.TXT"), std::string::npos)
      << "the command line was not read";
  EXPECT_FALSE(containsText(cmdline, password, true))
      << std::string(cmdline.begin(), cmdline.end());
  r = tarvo("-ac -s" + password + " t.zip B.TXT");  // with a comment prompt on the way
  EXPECT_EQ(r.exitCode, 0) << r.output;
  out.insert(out.end(), r.output.begin(), r.output.end());
  r = tarvo("-vt t.zip");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  out.insert(out.end(), r.output.begin(), r.output.end());
  EXPECT_FALSE(containsText(out, password, true)) << std::string(out.begin(), out.end());
  EXPECT_FALSE(containsText(testutil::readFileBytes(archive()), password, true));
  expectJudgesAccept(archive(), password);
}

// The portable and the fast inner loops write the same archive: byte for
// byte without a password, and the same once each entry is decrypted and its
// ten random header bytes set aside.
TEST_F(CryptRun, FastAndPortablePathsWriteTheSameArchive) {
  const matrix::FileMap files = {
      {"TEXT.TXT", testutil::textBytes(30000, 10)},
      {"BIN.DAT", matrix::structuredBinary(6000, 11)},
      {"SMALL.TXT", testutil::textBytes(300, 12)},
      {"RAND.DAT", testutil::randomBytes(2000, 13)},
      {"EMPTY.DAT", {}},
      {"SHRUNK.TXT", testutil::textBytes(5000, 14)},
  };
  for (const std::string password : {"", "Pass\\word"}) {
    SCOPED_TRACE("password '" + password + "'");
    std::vector<Bytes> normalized;
    for (const char* env : {"TARVO_NO386=1 ", ""}) {
      std::filesystem::remove(dir / "t.zip");
      for (const auto& [name, bytes] : files) {
        put(name, bytes);
        stamp(name, kSomeTime);
      }
      auto r = shell(env + program() + " -a" + passwordOption(password) +
                     " t.zip TEXT.TXT BIN.DAT SMALL.TXT RAND.DAT EMPTY.DAT");
      ASSERT_EQ(r.exitCode, 0) << r.output;
      r = shell(env + program() + " -a -es" + passwordOption(password) + " t.zip SHRUNK.TXT");
      ASSERT_EQ(r.exitCode, 0) << r.output;
      expectJudgesAccept(archive(), password);
      expectExtracted(archive(), password, files);
      Bytes whole = testutil::readFileBytes(archive());
      if (!password.empty()) {
        judges::Archive a = judges::readArchive(archive());
        ASSERT_TRUE(a.ok);
        for (const auto& e : a.entries) {
          size_t at = dataOffset(e);
          ASSERT_LE(at + e.compressedSize, whole.size());
          Decrypter(password).run(whole.data() + at, e.compressedSize);
          std::fill(whole.begin() + at, whole.begin() + at + 10, 0);
        }
      }
      normalized.push_back(whole);
    }
    EXPECT_TRUE(normalized[0] == normalized[1]) << "the two paths wrote different archives";
  }
}

}  // namespace
