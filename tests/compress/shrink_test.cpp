#include <gtest/gtest.h>

#include "support/shrink_decoder.h"
#include "support/shrink_driver.h"
#include "support/testutil.h"

using namespace shrinktest;

TEST(ShrinkSmoke, RoundTrip) {
  for (size_t n : {1, 2, 100, 5000, 100000}) {
    auto in = testutil::textBytes(n, 3);
    auto run = runShrink(in, true);
    auto d = unshrink(run.stream);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bytes, in) << n;
  }
}
