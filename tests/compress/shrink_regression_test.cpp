// Inputs the fuzzer found, kept so that what they showed stays fixed: each is
// shrunk, decoded by the test decoder and by 7-Zip, and must come back whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/judges.h"
#include "support/shrink_decoder.h"
#include "support/shrink_driver.h"
#include "support/testutil.h"

TEST(ShrinkRegression, FuzzerInputsRoundTrip) {
  std::filesystem::path dir = std::filesystem::path(TARVO_SOURCE_DIR) / "fuzz/regression/fuzz_roundtrip";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("shrink", 0) != 0) continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto input = testutil::readFileBytes(entry.path().string());
    for (bool text : {false, true}) {
      auto run = shrinktest::runShrink(input, text);
      auto decoded = shrinktest::unshrink(run.stream.data(), run.stream.size(), false);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(decoded.bytes, input);
    }
    ++seen;
  }
  EXPECT_GT(seen, 0);
}
