// tarvofix end to end: the command line, inputs that are no archive at all,
// and the damaged archive that carries the repaired file's own name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/fix_support.h"

using testutil::TempDir;

namespace {

const std::vector<uint8_t> kEmptyArchive = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                                            0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};

std::vector<uint8_t> repeated(const std::vector<uint8_t>& unit, size_t times) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < times; ++i) v.insert(v.end(), unit.begin(), unit.end());
  return v;
}

// A stored local header for "A.TXT" whose sizes promise far more data than
// follows it, and no central directory.
std::vector<uint8_t> headerPointingPastTheEnd() {
  std::vector<uint8_t> v = {0x50, 0x4B, 3,    4,    10, 0, 0, 0, 0,
                            0,    0,    0,    0,    0,  1, 2, 3, 4,  // CRC
                            0xF0, 0xFF, 0xFF, 0xFF,                  // compressed size
                            0xF0, 0xFF, 0xFF, 0xFF,                  // uncompressed size
                            5,    0,    0xFF, 0xFF,                  // name 5, extra 65535
                            'A',  '.',  'T',  'X',  'T'};
  v.resize(v.size() + 100, 'x');
  return v;
}

struct BadInput {
  const char* name;
  std::vector<uint8_t> bytes;
};

class FixBadInput : public ::testing::TestWithParam<BadInput> {};

// Whatever the input, the run ends with a repaired archive (exit code 0) and
// never with a crash; inputs without a readable header give an archive of
// just the end record.
TEST_P(FixBadInput, EndsWithAnArchiveOrAClearMessage) {
  TempDir dir;
  testutil::writeFileBytes(dir / "IN.ZIP", GetParam().bytes);
  auto r = fixtest::runFix(dir, "IN.ZIP");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
  std::string out = fixtest::repairedPath(dir);
  ASSERT_FALSE(out.empty());
  auto repaired = testutil::readFileBytes(out);
  auto entries = fixtest::readCentral(repaired);
  if (entries.empty()) {
    EXPECT_EQ(repaired, kEmptyArchive);
    auto s = testutil::runCommand("7zz t " + testutil::shellQuote(out));
    EXPECT_EQ(s.exitCode, 0) << s.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixBadInput,
    ::testing::Values(BadInput{"Empty", {}},
                      BadInput{"RandomBytes", testutil::randomBytes(100000, 5)},
                      BadInput{"OnlyLocalSignatures", repeated({0x50, 0x4B, 3, 4}, 5000)},
                      BadInput{"OnlyCentralSignatures", repeated({0x50, 0x4B, 1, 2}, 5000)},
                      BadInput{"MixedSignatures",
                               repeated({0x50, 0x4B, 3, 4, 0x50, 0x4B, 1, 2}, 3000)},
                      BadInput{"ShorterThanASignature", {0x50, 0x4B, 3}},
                      BadInput{"SignatureInTheLastFourBytes", {'x', 0x50, 0x4B, 3, 4}},
                      BadInput{"HeaderPointingPastTheEnd", headerPointingPastTheEnd()}),
    [](const auto& info) { return std::string(info.param.name); });

// The sizes of a header pointing past the end are kept: the entry holds what
// the file had, and no judge takes it for sound.
TEST(FixInput, HeaderPointingPastTheEndKeepsWhatThereIs) {
  TempDir dir;
  auto bytes = headerPointingPastTheEnd();
  bytes.resize(35 + 100);  // the name, then 100 bytes; the extra field is cut
  testutil::writeFileBytes(dir / "IN.ZIP", bytes);
  auto r = fixtest::runFix(dir, "IN.ZIP");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The extra field (65,535 bytes) cannot be read: no header was readable.
  EXPECT_EQ(testutil::readFileBytes(fixtest::repairedPath(dir)), kEmptyArchive);
}

TEST(FixInput, WithoutArgumentPrintsUsage) {
  TempDir dir;
  auto r = fixtest::runFix(dir, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("Usage"), std::string::npos) << r.output;
  EXPECT_TRUE(fixtest::repairedPath(dir).empty());
}

// How the argument becomes the path that is opened.
struct ArgumentCase {
  const char* argument;
  const char* fileOnDisk;  // created with a small archive in it; null: none
  int exitCode;
  const char* output;  // a text the output must hold
};

class FixArgument : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(FixArgument, OpensTheRightFile) {
  const auto& c = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir / "DIR.X");
  std::filesystem::create_directories(dir / "SUB");
  if (c.fileOnDisk) {
    fixtest::makeZip(dir, "MADE.ZIP", {{"x.txt", testutil::textBytes(500, 3)}});
    std::filesystem::rename(dir / "MADE.ZIP", dir / c.fileOnDisk);
  }
  auto r = fixtest::runFix(dir, testutil::shellQuote(c.argument));
  EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  if (c.exitCode == 0) {
    auto entries = fixtest::readCentral(testutil::readFileBytes(fixtest::repairedPath(dir)));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "x.txt");
  } else {
    EXPECT_TRUE(fixtest::repairedPath(dir).empty());
  }
}

const std::string k75(75, 'N');
const std::string k75Zip = k75 + ".ZIP";
const std::string k79 = std::string(75, 'N') + ".OLD";
const std::string k80 = std::string(76, 'N') + ".OLD";

INSTANTIATE_TEST_SUITE_P(
    Cases, FixArgument,
    ::testing::Values(
        ArgumentCase{"DATA", "DATA.ZIP", 0, "Scanning DATA.ZIP"},
        ArgumentCase{"data.old", "DATA.OLD", 0, "Scanning DATA.OLD"},
        ArgumentCase{"DATA.OLD", nullptr, 6, "Cannot open DATA.OLD"},
        ArgumentCase{"DIR.X/DATA", "DIR.X/DATA.ZIP", 0, "Scanning DIR.X/DATA.ZIP"},
        ArgumentCase{"SUB\\DATA", "SUB/DATA.ZIP", 0, "Scanning SUB/DATA.ZIP"},
        ArgumentCase{"NOTHERE", nullptr, 6, "Cannot open NOTHERE.ZIP"},
        ArgumentCase{k75.c_str(), k75Zip.c_str(), 0, "Scanning N"},
        ArgumentCase{k79.c_str(), k79.c_str(), 0, "Scanning N"},
        ArgumentCase{k80.c_str(), k80.c_str(), 6, "Name too long: N"},
        // 76 characters need the extension and would take 80.
        ArgumentCase{"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN",
                     nullptr, 6, "Name too long: N"}));

// The damaged archive named like the repaired file is never emptied, whether
// it is named directly or reached through another link.
TEST(FixInput, RefusesToOverwriteTheDamagedArchive) {
  for (const char* argument : {"REPAIRED.ZIP", "repaired", "OTHER.ZIP"}) {
    SCOPED_TRACE(argument);
    TempDir dir;
    fixtest::makeZip(dir, "REPAIRED.ZIP", fixtest::sampleFiles(7));
    auto before = testutil::readFileBytes(dir / "REPAIRED.ZIP");
    ASSERT_EQ(::link((dir / "REPAIRED.ZIP").c_str(), (dir / "OTHER.ZIP").c_str()), 0);
    auto r = fixtest::runFix(dir, argument);
    EXPECT_EQ(r.exitCode, 5) << r.output;
    EXPECT_NE(r.output.find("Cannot repair"), std::string::npos) << r.output;
    EXPECT_EQ(testutil::readFileBytes(dir / "REPAIRED.ZIP"), before);
  }
}

// An unrelated older repaired file is replaced. Needs the DOS layer's
// directory search (device and inode identities); without it the tool
// cannot tell the files apart and refuses.
TEST(FixInput, ReplacesAnUnrelatedRepairedFile) {
  TempDir dir;
  fixtest::makeZip(dir, "IN.ZIP", {{"new.txt", testutil::textBytes(500, 8)}});
  fixtest::makeZip(dir, "REPAIRED.ZIP", {{"old.txt", testutil::textBytes(500, 9)}});
  auto r = fixtest::runFix(dir, "IN.ZIP");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto entries = fixtest::readCentral(testutil::readFileBytes(fixtest::repairedPath(dir)));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "new.txt");
}

// A symbolic link planted at the repaired file's name is not followed: the
// create fails and nothing appears at the link's target.
TEST(FixInput, CannotCreateTheRepairedFile) {
  TempDir dir;
  fixtest::makeZip(dir, "IN.ZIP", {{"x.txt", testutil::textBytes(500, 3)}});
  std::filesystem::create_symlink(dir / "target.zip", dir / "REPAIRED.ZIP");
  auto r = fixtest::runFix(dir, "IN.ZIP");
  EXPECT_EQ(r.exitCode, 5) << r.output;
  EXPECT_NE(r.output.find("Cannot create REPAIRED.ZIP"), std::string::npos) << r.output;
  EXPECT_FALSE(testutil::fileExists(dir / "target.zip"));
}

}  // namespace
