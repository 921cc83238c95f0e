/*
 * Checks the helpers around an entry record: building the local and central header images from it,
 * setting and clearing status bits in its flags, copying its name out, and splitting packed DOS
 * dates and times into fields.
 */
#include "archive/records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The fixed header is filled with 0x10 + i, so a misplaced byte shows. The record is given n + 2
// bytes for the name and a two-byte extra field.
EntryRecord* makeRecord(const char* name) {
  size_t n = std::strlen(name);
  EntryRecord* e = newEntryRecord(n + 2);
  for (size_t i = 0; i < kCentralHeaderSize; ++i) e->image[i] = static_cast<uint8_t>(0x10 + i);
  e->setField16(kChNameLength, static_cast<uint16_t>(n));
  e->setField16(kChExtraLength, 2);
  e->setField16(kChCommentLength, 0);
  std::memcpy(e->name(), name, n);
  e->extra()[0] = 0xAA;
  e->extra()[1] = 0xBB;
  return e;
}

TEST(Records, LocalHeaderRepeatsTheCentralFields) {
  EntryRecord* e = makeRecord("A.TXT");
  uint8_t local[kLocalHeaderSize];
  buildLocalHeader(e, local);
  EXPECT_EQ(get32(local), kSigLocal);
  // The local header repeats 26 bytes of the central image from offset 6. This is why the name
  // length lands at offset 26 here, not at 28 as in the central header.
  EXPECT_EQ(0, std::memcmp(local + 4, e->image + 6, 26));
  EXPECT_EQ(get16(local + 26), 5);  // name length
  EXPECT_EQ(get16(local + 28), 2);  // extra length
  freeEntryRecord(e);
}

TEST(Records, CentralHeadersOfLoadedAndNewRecords) {
  EntryRecord* e = makeRecord("B");
  uint8_t central[kCentralHeaderSize];
  buildCentralHeader(e, central);
  EXPECT_EQ(0, std::memcmp(central, e->image, kCentralHeaderSize));

  // A new file's record holds a chain link and a sequence number in the
  // signature and version-made-by slots; they are never written.
  buildNewCentralHeader(e, central);
  EXPECT_EQ(get32(central), kSigCentral);
  EXPECT_EQ(get16(central + 4), kVersionMadeBy);
  EXPECT_EQ(0, std::memcmp(central + 6, e->image + 6, kCentralHeaderSize - 6));
  freeEntryRecord(e);
}

TEST(Records, StatusBitsAreClearedOnLoadAndOtherFlagsKept) {
  EntryRecord* e = makeRecord("C");
  e->setField16(kChFlags, 0xE00F);
  clearStatusOnLoad(e);
  EXPECT_EQ(e->flags(), 0x000F);
  e->setStatus(kMarked);
  EXPECT_TRUE(e->hasStatus(kMarked));
  EXPECT_FALSE(e->hasStatus(kDiskMatched));
  e->clearStatus(kMarked);
  EXPECT_EQ(e->flags(), 0x000F);
  freeEntryRecord(e);
}

TEST(Records, NameCopyAndDateFields) {
  EntryRecord* e = makeRecord("DIR/NAME.EXT");
  char out[13];
  copyEntryName(e, out);
  EXPECT_STREQ(out, "DIR/NAME.EXT");
  // Year − 1980 times 512, month times 32, then day. Time is hour times 2048, minute times 32,
  // then two-second units, so 29 means 58 seconds.
  uint16_t date = static_cast<uint16_t>((2001 - 1980) * 512 + 7 * 32 + 15);
  uint16_t time = static_cast<uint16_t>(13 * 2048 + 45 * 32 + 29);
  EXPECT_EQ(dosYear(date), 21);
  EXPECT_EQ(dosMonth(date), 7);
  EXPECT_EQ(dosDay(date), 15);
  EXPECT_EQ(dosHour(time), 13);
  EXPECT_EQ(dosMinute(time), 45);
  EXPECT_EQ(dosSecondHalves(time), 29);
  freeEntryRecord(e);
}

}  // namespace
