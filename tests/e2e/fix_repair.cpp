// tarvofix end to end: archives made by Info-ZIP zip, damaged in the ways
// archives get damaged, repaired, and judged by unzip, 7-Zip and Python's
// zipfile, with the extracted bytes compared with the originals.
#include <gtest/gtest.h>

#include <cctype>

#include <functional>
#include <map>

#include "support/fix_support.h"

using fixtest::CentralEntry;
using fixtest::SourceFile;
using testutil::TempDir;

namespace {

constexpr uint16_t kFromCentralBit = 0x8000;

std::map<std::string, std::vector<uint8_t>> byName(const std::vector<SourceFile>& files) {
  std::map<std::string, std::vector<uint8_t>> m;
  for (const auto& f : files) m[f.name] = f.data;
  return m;
}

// Runs tarvofix on dir/DAMAGED.ZIP holding `damaged`; checks the input is
// untouched and the repaired archive is well formed; returns its bytes.
std::vector<uint8_t> repair(const TempDir& dir, const std::vector<uint8_t>& damaged) {
  testutil::writeFileBytes(dir / "DAMAGED.ZIP", damaged);
  auto r = fixtest::runFix(dir, "DAMAGED.ZIP");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(testutil::readFileBytes(dir / "DAMAGED.ZIP"), damaged) << "input changed";
  std::string out = fixtest::repairedPath(dir);
  EXPECT_FALSE(out.empty()) << r.output;
  if (out.empty()) return {};
  return testutil::readFileBytes(out);
}

// The values every repaired entry carries whatever it was built from.
void expectRepairedFields(const std::vector<CentralEntry>& entries) {
  for (const auto& e : entries) {
    EXPECT_EQ(e.external, 0x20u) << e.name;
    // A record rebuilt from a central header keeps its version made by.
    if (!(e.flags & kFromCentralBit)) {
      EXPECT_EQ(e.versionMadeBy, e.versionNeeded) << e.name;
    }
    EXPECT_EQ(e.commentLength, 0) << e.name;
    EXPECT_EQ(e.flags, e.localFlags) << e.name;
  }
}

TEST(FixRepair, SoundArchiveIsRebuiltWithTheSameEntries) {
  TempDir dir;
  auto files = fixtest::sampleFiles(1);
  files.push_back({"empty.dat", {}});
  fixtest::makeZip(dir, "SOUND.ZIP", files);
  auto commented = testutil::runCommand("zip -q -z SOUND.ZIP", dir.path(), "an archive comment\n");
  ASSERT_EQ(commented.exitCode, 0) << commented.output;
  auto original = testutil::readFileBytes(dir / "SOUND.ZIP");
  auto before = fixtest::readCentral(original);
  ASSERT_EQ(before.size(), files.size());

  auto repaired = repair(dir, original);
  auto after = fixtest::readCentral(repaired);
  ASSERT_EQ(after.size(), before.size());
  expectRepairedFields(after);
  bool sawText = false;
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(after[i].name);
    EXPECT_EQ(after[i].name, before[i].name);  // local-header order
    EXPECT_EQ(after[i].versionMadeBy, before[i].versionNeeded);
    EXPECT_EQ(after[i].internal, before[i].internal);
    EXPECT_EQ(after[i].crc, before[i].crc);
    EXPECT_EQ(after[i].method, before[i].method);
    EXPECT_EQ(after[i].flags & kFromCentralBit, 0);
    sawText = sawText || after[i].internal == 1;
  }
  EXPECT_TRUE(sawText) << "the fixture should hold a file zip judged text";
  EXPECT_EQ(repaired[repaired.size() - 2] | repaired[repaired.size() - 1], 0)
      << "no archive comment";

  std::string report;
  EXPECT_TRUE(fixtest::judgesAccept(fixtest::repairedPath(dir), &report)) << report;
  auto want = byName(files);
  auto checks = fixtest::checkEntries(fixtest::repairedPath(dir));
  ASSERT_EQ(checks.size(), files.size());
  for (const auto& c : checks) {
    EXPECT_TRUE(c.good) << c.name;
    EXPECT_EQ(c.data, want[c.name]) << c.name;
  }
}

// One kind of damage and what the repair must recover from it.
struct Damage {
  const char* name;
  // Changes the archive; gets the local offsets of the intact archive.
  std::function<void(std::vector<uint8_t>&, const std::vector<uint32_t>&)> apply;
  // Per entry of the repaired archive, in order: its name, whether its data
  // must read back intact, and whether it was built from a central header.
  // An entry marked "may fail" is not judged.
  struct Expect {
    const char* name;
    enum { kGood, kBad, kMayFail } data;
    bool fromCentral;
  };
  std::vector<Expect> expected;
  const char* zipOptions = "-X";  // no extra fields unless a case asks
};

std::vector<SourceFile> damageFiles() {
  return {{"one.txt", testutil::textBytes(30000, 11)},
          {"two.bin", testutil::randomBytes(25000, 12)},
          {"three.txt", testutil::textBytes(20000, 13)}};
}

size_t centralStart(const std::vector<uint8_t>& a) {
  size_t end = a.size() - 22;
  return a[end + 16] | (a[end + 17] << 8) | (a[end + 18] << 16) | (size_t(a[end + 19]) << 24);
}

using E = Damage::Expect;

const Damage kDamages[] = {
    {"CentralDirectoryCutOff",
     [](auto& a, auto&) { a.resize(centralStart(a)); },
     {{"one.txt", E::kGood, false}, {"two.bin", E::kGood, false}, {"three.txt", E::kGood, false}}},
    {"EndRecordMissing",
     [](auto& a, auto&) { a.resize(a.size() - 22); },
     {{"one.txt", E::kGood, false}, {"two.bin", E::kGood, false}, {"three.txt", E::kGood, false}}},
    {"LocalHeaderOverwritten",
     [](auto& a, auto& local) { std::fill(a.begin() + local[1], a.begin() + local[1] + 30, 0); },
     {{"one.txt", E::kGood, false}, {"two.bin", E::kGood, true}, {"three.txt", E::kGood, false}}},
    // zip writes a longer extra field into local headers than into central
    // ones; with only the signature lost, the data is still found.
    {"LocalSignatureLostWithDifferentExtraFields",
     [](auto& a, auto& local) { a[local[1]] = 'X'; },
     {{"one.txt", E::kGood, false}, {"two.bin", E::kGood, true}, {"three.txt", E::kGood, false}},
     ""},
    // Central offsets are all too small: each entry appears twice, the copy
    // built from its central header first, with the data found at the wrong
    // place.
    {"BytesPrepended",
     [](auto& a, auto&) { a.insert(a.begin(), 1000, 0x55); },
     {{"one.txt", E::kBad, true},
      {"one.txt", E::kGood, false},
      {"two.bin", E::kBad, true},
      {"two.bin", E::kGood, false},
      {"three.txt", E::kBad, true},
      {"three.txt", E::kGood, false}}},
    // Central offsets are too large: the first entry has lost its local
    // header, so its central twin is kept with misplaced data; the others'
    // central twins follow them and are dropped.
    {"FirstBytesMissing",
     [](auto& a, auto&) { a.erase(a.begin(), a.begin() + 100); },
     {{"one.txt", E::kBad, true}, {"two.bin", E::kGood, false}, {"three.txt", E::kGood, false}}},
    // The file ends inside the last entry's data: that entry is copied as
    // far as it goes, the others survive.
    {"TruncatedInLastEntry",
     [](auto& a, auto& local) { a.resize(local[2] + 2000); },
     {{"one.txt", E::kGood, false}, {"two.bin", E::kGood, false}, {"three.txt", E::kBad, false}}},
    // Bytes cut out of the middle entry's data: it reads into its successor
    // and fails, its successor is still found at its own header.
    {"BytesMissingInsideAnEntry",
     [](auto& a, auto& local) {
       a.erase(a.begin() + local[1] + 5000, a.begin() + local[1] + 6000);
     },
     {{"one.txt", E::kGood, false}, {"two.bin", E::kBad, false}, {"three.txt", E::kGood, false}}},
};

class FixDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(FixDamage, RecoversWhatSurvived) {
  const Damage& d = GetParam();
  TempDir dir;
  auto files = damageFiles();
  fixtest::makeZip(dir, "ORIG.ZIP", files, d.zipOptions);
  auto archive = testutil::readFileBytes(dir / "ORIG.ZIP");
  auto local = fixtest::localOffsets(archive);
  ASSERT_EQ(local.size(), 3u);
  d.apply(archive, local);

  auto repaired = repair(dir, archive);
  auto entries = fixtest::readCentral(repaired);
  expectRepairedFields(entries);
  ASSERT_EQ(entries.size(), d.expected.size());
  auto checks = fixtest::checkEntries(fixtest::repairedPath(dir));
  ASSERT_EQ(checks.size(), d.expected.size());
  auto want = byName(files);
  bool allGood = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& x = d.expected[i];
    SCOPED_TRACE(std::to_string(i) + " " + x.name);
    EXPECT_EQ(entries[i].name, x.name);
    EXPECT_EQ((entries[i].flags & kFromCentralBit) != 0, x.fromCentral);
    if (x.data == E::kGood) {
      EXPECT_TRUE(checks[i].good);
      EXPECT_EQ(checks[i].data, want[x.name]);
    } else if (x.data == E::kBad) {
      EXPECT_FALSE(checks[i].good);
    }
    allGood = allGood && x.data == E::kGood;
  }
  std::string report;
  bool accepted = fixtest::judgesAccept(fixtest::repairedPath(dir), &report);
  if (allGood) {
    EXPECT_TRUE(accepted) << report;
  }

  // The repaired archive lists with tarvo, every entry by name.
  auto listing = testutil::runCommand(
      testutil::shellQuote(testutil::tarvoPath()) + " -v " +
          testutil::shellQuote(fixtest::repairedPath(dir)),
      dir.path());
  EXPECT_EQ(listing.exitCode, 0) << listing.output;
  for (const auto& x : d.expected) {
    std::string upper = x.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(listing.output.find(x.name) != std::string::npos ||
                listing.output.find(upper) != std::string::npos)
        << x.name << " missing from\n" << listing.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FixDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A local header whose signature straddles the boundary between two 8,192-
// byte chunks of the scan is found exactly once, wherever it falls.
class FixStraddle : public ::testing::TestWithParam<int> {};

TEST_P(FixStraddle, SecondHeaderFoundOnce) {
  const int secondHeader = GetParam();
  TempDir dir;
  // Stored (-0), no extra fields (-X): the first header is 30 bytes plus the
  // 5-byte name, so the second header starts at 35 + the first file's size.
  std::vector<SourceFile> files = {{"a.bin", testutil::randomBytes(secondHeader - 35, 21)},
                                   {"b.bin", testutil::randomBytes(3000, 22)}};
  fixtest::makeZip(dir, "ORIG.ZIP", files, "-0 -X");
  auto archive = testutil::readFileBytes(dir / "ORIG.ZIP");
  ASSERT_EQ(fixtest::localOffsets(archive)[1], static_cast<uint32_t>(secondHeader));

  auto repaired = repair(dir, archive);
  auto entries = fixtest::readCentral(repaired);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a.bin");
  EXPECT_EQ(entries[1].name, "b.bin");
  std::string report;
  EXPECT_TRUE(fixtest::judgesAccept(fixtest::repairedPath(dir), &report)) << report;
  auto checks = fixtest::checkEntries(fixtest::repairedPath(dir));
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].data, files[0].data);
  EXPECT_EQ(checks[1].data, files[1].data);
}

INSTANTIATE_TEST_SUITE_P(AroundTheBoundary, FixStraddle,
                         ::testing::Values(8187, 8188, 8189, 8190, 8191, 8192, 8193, 16381));

TEST(FixRepair, NameOfMoreThan80BytesIsSkipped) {
  TempDir dir;
  std::string longName(81, 'n');
  std::string justFits(80, 'f');
  std::vector<SourceFile> files = {{"first.txt", testutil::textBytes(2000, 31)},
                                   {longName, testutil::textBytes(2000, 32)},
                                   {justFits, testutil::textBytes(2000, 33)}};
  fixtest::makeZip(dir, "ORIG.ZIP", files);
  auto repaired = repair(dir, testutil::readFileBytes(dir / "ORIG.ZIP"));
  auto entries = fixtest::readCentral(repaired);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "first.txt");
  EXPECT_EQ(entries[1].name, justFits);
  std::string report;
  EXPECT_TRUE(fixtest::judgesAccept(fixtest::repairedPath(dir), &report)) << report;
}

// A second archive appended to a first: every entry of both is kept, and the
// first archive's central headers (whose offsets name its own entries) merge
// with their local twins.
TEST(FixRepair, ConcatenatedArchivesKeepEveryEntry) {
  TempDir dir;
  fixtest::makeZip(dir, "A.ZIP", {{"a1.txt", testutil::textBytes(5000, 41)}}, "-X");
  fixtest::makeZip(dir, "B.ZIP", {{"b1.txt", testutil::textBytes(5000, 42)}}, "-X");
  auto a = testutil::readFileBytes(dir / "A.ZIP");
  auto b = testutil::readFileBytes(dir / "B.ZIP");
  a.insert(a.end(), b.begin(), b.end());
  auto repaired = repair(dir, a);
  auto entries = fixtest::readCentral(repaired);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a1.txt");
  EXPECT_EQ(entries[1].name, "b1.txt");
  std::string report;
  EXPECT_TRUE(fixtest::judgesAccept(fixtest::repairedPath(dir), &report)) << report;
}

}  // namespace
