// Byte and text operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace {

// Runs `body` once with each processor variant and restores the flag.
template <typename Body>
void withEachVariant(Body body) {
  // Saves the global flag; a failing ASSERT only returns from the lambda, so the restore below
  // still runs.
  bool saved = is386;
  for (bool variant : {false, true}) {
    is386 = variant;
    body(variant);
  }
  is386 = saved;
}

TEST(BytesTest, FindBytesNeedsTheWholeMatchInsideTheBuffer) {
  const char* ab = "AB";
  const char endsInA[] = {'x', 'y', 'A'};
  // A match cut off by the end of the buffer counts as none.
  EXPECT_EQ(findBytes(ab, 2, endsInA, 3), nullptr);
  const char aab[] = {'A', 'A', 'B'};
  // The result points just past the match: "AB" at index 1 ends at 3.
  EXPECT_EQ(findBytes(ab, 2, aab, 3), reinterpret_cast<const uint8_t*>(aab) + 3);
  // A failed partial match restarts one byte later.
  const char text[] = "AAAABAAB";
  // "AAB" first fits at index 2, so the result is index 5.
  EXPECT_EQ(findBytes("AAB", 3, text, 8), reinterpret_cast<const uint8_t*>(text) + 5);
  // An empty pattern matches at the start, but only in a non-empty buffer.
  EXPECT_EQ(findBytes("AB", 0, text, 8), reinterpret_cast<const uint8_t*>(text));
  EXPECT_EQ(findBytes("AB", 0, text, 0), nullptr);
  EXPECT_EQ(findBytes("AB", 2, text, 0), nullptr);
  EXPECT_EQ(findBytes("AAAABAABX", 9, text, 8), nullptr);
}

TEST(BytesTest, ReplaceExtensionWorksOnTheLastComponent) {
  struct Case {
    const char* path;
    const char* extension;
    const char* result;
  };
  // Only a dot in the last component counts; a name that starts with a dot is wholly replaced, and
  // a trailing slash leaves an empty component.
  const Case cases[] = {
      {"DIR.X/FILE", ".EXT", "DIR.X/FILE.EXT"},
      {"A.B.C", ".D", "A.B.D"},
      {".PROFILE", ".ZIP", ".ZIP"},
      {"C:FILE", ".ZIP", "C:FILE.ZIP"},
      {"C:X.Y/", ".ZIP", "C:X.Y/.ZIP"},
      {"", ".ZIP", ".ZIP"},
      {"ARC.", ".ZIP", "ARC.ZIP"},
  };
  for (const Case& c : cases) {
    char path[kPathSize];
    std::strcpy(path, c.path);
    EXPECT_TRUE(replaceExtension(path, sizeof path, c.extension)) << c.path;
    EXPECT_STREQ(path, c.result);
  }
}

TEST(BytesTest, ReplaceExtensionRefusesWhatWouldNotFit) {
  // Fits exactly: 11 characters and the NUL fill all 12 bytes; "ABCDEFGH.ZIP" would need 13 and is
  // refused untouched.
  char path[12] = "ABCDEFG.X";                               // 9 characters
  EXPECT_TRUE(replaceExtension(path, sizeof path, ".ZIP"));  // 11 and the NUL
  EXPECT_STREQ(path, "ABCDEFG.ZIP");
  char longer[12] = "ABCDEFGH";
  EXPECT_FALSE(replaceExtension(longer, sizeof longer, ".ZIP"));
  EXPECT_STREQ(longer, "ABCDEFGH");
}

TEST(BytesTest, FillCoversExactlyTheCountAtEveryAlignment) {
  withEachVariant([](bool variant) {
    // Four offsets cover each alignment; 0xEE on both sides catches any stray byte.
    for (size_t offset = 0; offset < 4; ++offset) {
      for (size_t count = 0; count <= 40; ++count) {
        std::vector<uint8_t> buffer(64, 0xEE);
        uint8_t* dest = buffer.data() + 8 + offset;
        EXPECT_EQ(fillBytes(dest, 0x5A, count), dest);
        for (size_t i = 0; i < buffer.size(); ++i) {
          bool inside = i >= 8 + offset && i < 8 + offset + count;
          ASSERT_EQ(buffer[i], inside ? 0x5A : 0xEE)
              << "is386 " << variant << " offset " << offset << " count " << count;
        }
      }
    }
  });
}

TEST(BytesTest, CopyIsCorrectWhenTheDestinationLiesBelowTheSource) {
  withEachVariant([](bool variant) {
    for (size_t gap : {1, 2, 3, 5}) {
      for (size_t count : {0, 1, 7, 15, 16, 17, 33, 100}) {
        std::vector<uint8_t> buffer(128);
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> expected = buffer;
        // memmove gives the reference result for the overlapping copy.
        std::memmove(expected.data() + 3, expected.data() + 3 + gap, count);
        EXPECT_EQ(copyBytes(buffer.data() + 3, buffer.data() + 3 + gap, count), buffer.data() + 3);
        ASSERT_EQ(buffer, expected) << "is386 " << variant << " gap " << gap << " count " << count;
      }
    }
  });
}

TEST(BytesTest, BothVariantsGiveTheSameBytesForAnyCopy) {
  std::vector<uint8_t> results[2];
  withEachVariant([&](bool variant) {
    std::vector<uint8_t> buffer(96);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i);
    // Only the two variants are compared here, with the destination overlapping above the source.
    copyBytes(buffer.data() + 5, buffer.data() + 2, 50);   // destination above the source
    copyBytes(buffer.data() + 60, buffer.data() + 1, 30);  // apart
    results[variant] = buffer;
  });
  EXPECT_EQ(results[0], results[1]);
}

TEST(BytesTest, TextOperationsTouchOnlyWhatTheySay) {
  // Backslashes become slashes and ASCII letters upper case; byte 0xE4 passes through unchanged.
  char text[] = "abc\\d\xE4z/Q\\";
  EXPECT_EQ(forwardSlashes(text), text);
  EXPECT_STREQ(text, "abc/d\xE4z/Q/");
  EXPECT_EQ(upperCase(text), text);
  EXPECT_STREQ(text, "ABC/D\xE4Z/Q/");
  EXPECT_EQ(sameText("ABC", "ABC"), 1);
  // Comparison is case-sensitive and returns 1 or 0.
  EXPECT_EQ(sameText("ABC", "abc"), 0);
  EXPECT_EQ(sameText("ABC", "ABCD"), 0);
  EXPECT_EQ(sameText("", ""), 1);
}

}  // namespace
