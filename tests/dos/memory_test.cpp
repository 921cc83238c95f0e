// The memory budget shared by the three allocators.
#include <gtest/gtest.h>

#include "dos/dos.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  // Puts the limit back to 0 after each test so that one test's cap does not carry over.
  void TearDown() override { setMemoryLimit(0); }
};

// With a cap of base + 1000, 600 bytes leave 400. 401 bytes fail, 26 paragraphs (416 bytes) fail
// and 25 paragraphs (400 bytes) fit. Freeing the 600 bytes makes room for allocOrFail(600).
TEST_F(MemoryTest, CapCountsEveryAllocator) {
  size_t base = memoryInUse();
  setMemoryLimit(base + 1000);
  void* a = allocFar(600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(memoryInUse(), base + 600);
  EXPECT_EQ(allocFar(401), nullptr);
  EXPECT_EQ(allocParagraphs(26), nullptr);  // 416 bytes
  void* p = allocParagraphs(25);            // 400 bytes: exactly the rest
  ASSERT_NE(p, nullptr);
  // Paragraph blocks start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(allocFar(1), nullptr);
  freeFar(a);
  EXPECT_EQ(memoryInUse(), base + 400);
  void* n = allocOrFail(600, 9);
  ASSERT_NE(n, nullptr);
  // Blocks come zero-filled.
  const auto* bytes = static_cast<const uint8_t*>(n);
  for (size_t i = 0; i < 600; ++i) ASSERT_EQ(bytes[i], 0);
  freeFar(n);
  freeFar(p);
  // Freeing a null pointer is accepted and leaves the count unchanged.
  freeFar(nullptr);
  EXPECT_EQ(memoryInUse(), base);
}

int lastOutOfMemoryCode = 0;
struct OutOfMemory {};
void throwingHandler(int code) {
  lastOutOfMemoryCode = code;
  throw OutOfMemory{};
}

TEST_F(MemoryTest, AllocOrFailTakesTheFatalPathWithTheCallersCode) {
  setMemoryLimit(memoryInUse() + 100);
  auto saved = outOfMemoryHandler;
  // The handler is replaced with one that throws, so the failed allocation returns to the test
  // instead of ending it.
  outOfMemoryHandler = throwingHandler;
  EXPECT_THROW(allocOrFail(101, 10), OutOfMemory);
  outOfMemoryHandler = saved;
  EXPECT_EQ(lastOutOfMemoryCode, 10);
}

TEST_F(MemoryTest, DefaultOutOfMemoryEndsTheProcess) {
  // EXPECT_EXIT runs this in a child process, so the cap of 1 byte never reaches the test process.
  // The default handler must exit with the caller's code 8 and print "out of memory".
  EXPECT_EXIT(
      {
        setMemoryLimit(1);
        allocOrFail(64, 8);
      },
      ::testing::ExitedWithCode(8), "out of memory");
}

}  // namespace
