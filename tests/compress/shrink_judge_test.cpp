// Shrink streams judged by independent readers: every stream goes into a
// single-entry archive that 7-Zip must test and extract to the original
// bytes, and all of them go into one archive written the way "-es" writes
// (stored when shrinking does not pay). Info-ZIP UnZip must accept every
// stream without a partial clear; its partial clear is known to free the
// prefix of a surviving entry whose own child has a lower code, which only
// happens once codes are reused, so where it alone rejects a stream the test
// shows that both the test decoder and 7-Zip give back the input.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/shrink_decoder.h"
#include "support/shrink_driver.h"
#include "support/testutil.h"
#include "support/zipwriter.h"

using testutil::runCommand;
using testutil::shellQuote;

namespace {

using Bytes = std::vector<uint8_t>;

struct Sample {
  std::string name;
  Bytes data;
  bool text;
};

Bytes distinctPairs(size_t n) {
  Bytes v;
  for (int a = 0; a < 254 && v.size() < n; ++a) {
    v.push_back(uint8_t(a));
    for (int b = a + 1; b < 254 && v.size() < n; ++b) {
      v.push_back(uint8_t(a));
      v.push_back(uint8_t(b));
    }
  }
  v.resize(n);
  return v;
}

// Little-endian records with slowly changing fields: binary that compresses.
Bytes recordBytes(size_t n) {
  Bytes v;
  for (uint32_t i = 0; v.size() < n; ++i) {
    uint32_t fields[4] = {i, i * 3 / 7, 0x1000 + (i % 17), (i * 2654435761u) >> 28};
    for (uint32_t f : fields)
      for (int k = 0; k < 4 && v.size() < n; ++k) v.push_back(uint8_t(f >> (8 * k)));
  }
  return v;
}

std::vector<Sample> samples() {
  std::vector<Sample> s;
  s.push_back({"ONE.BIN", {0x41}, false});
  s.push_back({"TWO.TXT", {'h', 'i'}, true});
  s.push_back({"SMALL.TXT", testutil::textBytes(300, 1), true});
  s.push_back({"MEDIUM.TXT", testutil::textBytes(24576, 2), true});
  s.push_back({"BIG.TXT", testutil::textBytes(400000, 3), true});
  s.push_back({"RECORDS.BIN", recordBytes(150000), false});
  s.push_back({"RANDOM.BIN", testutil::randomBytes(20000, 4), false});
  s.push_back({"RANDOMBG.BIN", testutil::randomBytes(200000, 5), false});
  s.push_back({"ZEROS.BIN", Bytes(1 << 20, 0), false});
  Bytes runs;
  for (uint32_t i = 0; runs.size() < 300000; ++i)
    runs.insert(runs.end(), 1 + (i * 7919) % 500, uint8_t(i * 31));
  s.push_back({"RUNS.BIN", runs, false});
  Bytes mixed = testutil::randomBytes(9000, 6);
  Bytes t = testutil::textBytes(60000, 7);
  mixed.insert(mixed.end(), t.begin(), t.end());
  Bytes r = testutil::randomBytes(50000, 8);
  mixed.insert(mixed.end(), r.begin(), r.end());
  s.push_back({"MIXED.BIN", mixed, false});
  // A poorly compressing start that lowers the limit, then a long run.
  Bytes pairs = distinctPairs(2000);
  Bytes dead(pairs.begin(), pairs.begin() + 150);
  for (uint8_t b : {uint8_t(0xFF), pairs[140], pairs[141], uint8_t(0xFF)}) dead.push_back(b);
  dead.insert(dead.end(), pairs.begin() + 150, pairs.begin() + 1000);
  dead.insert(dead.end(), 400000, 'a');
  s.push_back({"DEADRUN.BIN", dead, false});
  return s;
}

bool sameFile(const std::string& path, const Bytes& want) {
  return testutil::fileExists(path) && testutil::readFileBytes(path) == want;
}

}  // namespace

TEST(ShrinkJudges, SevenZipAndUnZipAcceptTheStreams) {
  testutil::TempDir dir;
  std::vector<ziptest::ZipEntry> esStyle;
  std::vector<Sample> all = samples();
  int unzipRejected = 0;
  std::string rejectedNames;
  for (const Sample& sample : all) {
    SCOPED_TRACE(sample.name);
    shrinktest::ShrinkRun run = shrinktest::runShrink(sample.data, sample.text);
    shrinktest::ShrinkDecoded decoded = shrinktest::unshrink(run.stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_TRUE(decoded.bytes == sample.data);

    ziptest::ZipEntry e;
    e.name = sample.name;
    e.method = 1;
    e.crc = run.crc;
    e.uncompressedSize = uint32_t(sample.data.size());
    e.data = run.stream;
    e.internalAttributes = sample.text ? 1 : 0;
    std::string single = dir / (sample.name + ".ZIP");
    ziptest::writeZip(single, {e});

    auto seven = runCommand("7zz t " + shellQuote(single));
    EXPECT_EQ(seven.exitCode, 0) << seven.output;
    std::string out = dir / ("x7-" + sample.name);
    auto x7 = runCommand("7zz x -y -o" + shellQuote(out) + " " + shellQuote(single));
    EXPECT_EQ(x7.exitCode, 0) << x7.output;
    EXPECT_TRUE(sameFile(out + "/" + sample.name, sample.data));

    auto unzip = runCommand("unzip -t " + shellQuote(single));
    if (unzip.exitCode != 0) {
      ++unzipRejected;
      rejectedNames += " " + sample.name;
      EXPECT_GT(decoded.clears, 0u) << "UnZip rejects a stream without a partial clear\n"
                                    << unzip.output;
    } else {
      std::string ux = dir / ("xu-" + sample.name);
      auto x = runCommand("unzip -o -d " + shellQuote(ux) + " " + shellQuote(single));
      EXPECT_EQ(x.exitCode, 0) << x.output;
      EXPECT_TRUE(sameFile(ux + "/" + sample.name, sample.data));
    }

    if (run.stream.size() >= sample.data.size()) {
      e.method = 0;
      e.data = sample.data;
    }
    esStyle.push_back(e);
  }
  if (unzipRejected)
    std::printf("UnZip alone rejected %d of %zu streams:%s\n", unzipRejected, all.size(),
                rejectedNames.c_str());

  std::string archive = dir / "ES.ZIP";
  ziptest::writeZip(archive, esStyle);
  auto seven = runCommand("7zz t " + shellQuote(archive));
  EXPECT_EQ(seven.exitCode, 0) << seven.output;
  std::string out = dir / "es7";
  auto x7 = runCommand("7zz x -y -o" + shellQuote(out) + " " + shellQuote(archive));
  EXPECT_EQ(x7.exitCode, 0) << x7.output;
  for (const Sample& sample : all)
    EXPECT_TRUE(sameFile(out + "/" + sample.name, sample.data)) << sample.name;
  if (unzipRejected == 0) {
    auto unzip = runCommand("unzip -t " + shellQuote(archive));
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
  }
}
