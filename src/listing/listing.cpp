// The view command.
//
// The catalogue is sorted in the chosen order and walked from either end;
// every entry that passes the specifications is printed, as one brief line
// (with an optional comment line) or as one technical block. The brief layout
// is a fixed set of columns:
//
//   0-6    uncompressed size          30-37  date MM-DD-YY
//   9-15   method label               40-44  time HH:MM
//   16-22  compressed size            47-54  CRC-32            (not with B)
//   25-27  saving, percent            56-58  attributes        (not with B)
//   59     '*' when encrypted         61 on  name (47 on with B)
//
// A number of 10,000,000 or more takes eight columns, and an imploded or
// reduced entry of 1,000,000 compressed bytes or more gets one space after its
// method label (the other labels end in a space of their own), so such lines
// shift right by a column. The
// headings and rule lines are built to stand over the columns, and the totals
// line puts the entry count under the name column.
#include "listing/listing.h"

#include <cstddef>

#include "archive/catalogue.h"
#include "archive/specmatch.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/texts.h"
#include "listing/sort.h"

namespace {

// Widths of the texts as they stand in the text store; the columns above
// depend on them.
#define TARVO_TEXT_LENGTH(id, s) \
  if (which == id) return sizeof(s) - 1;
constexpr size_t plainLength(TextId which) {
  TARVO_SHORT_TEXTS(TARVO_TEXT_LENGTH)
  TARVO_MESSAGE_TEXTS(TARVO_TEXT_LENGTH)
  return 0;
}
#undef TARVO_TEXT_LENGTH

static_assert(plainLength(kHeading1) == 45);
static_assert(plainLength(kHeading2) == 12);
static_assert(plainLength(kHeading3) == 6);
static_assert(plainLength(kMethodStoredLabel) == 7);
static_assert(plainLength(kMethodShrunkLabel) == 7);
static_assert(plainLength(kMethodReducedLabel) == 6);
static_assert(plainLength(kMethodImplodedLabel) == 7);
static_assert(plainLength(kMethodUnknownLabel) == 7);
static_assert(kMonthDec - kMonthJan == 11);

// Technical labels end in this column (counted from 1).
constexpr int16_t kLabelEnd = 18;

void printHex32(uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  char out[8];
  for (int k = 7; k >= 0; --k) {
    out[k] = kDigits[v & 0xF];
    v >>= 4;
  }
  printCounted(out, sizeof out);
}

void printAttributes(const EntryRecord* e) {
  if ((e->versionMadeBy() >> 8) != 0) {
    printDashes(3);
    return;
  }
  uint32_t a = e->externalAttributes();
  printChar((a & kAttrSystem) ? 's' : '-');
  printChar((a & kAttrHidden) ? 'h' : '-');
  printChar((a & kAttrReadOnly) ? 'r' : (a & kAttrVolume) ? 'V' : 'w');
}

void printMethod(const EntryRecord* e) {
  uint16_t m = e->method();
  switch (m) {
    case 0:
      printText(text(kMethodStoredLabel));
      return;
    case 1:
      printText(text(kMethodShrunkLabel));
      return;
    case 2:
    case 3:
    case 4:
    case 5:
      printText(text(kMethodReducedLabel));
      printDigit(static_cast<uint16_t>(m - 1));
      break;
    case 6:
      printText(text(kMethodImplodedLabel));
      break;
    default:
      printText(text(kMethodUnknownLabel));
      return;
  }
  // These labels fill all seven columns; keep a gap before a seven-digit size.
  if (e->compressedSize() >= 1000000) printSpace();
}

void printVersion(uint8_t v) {
  if (v >= 100) printDigit(static_cast<uint16_t>(v / 100));
  printDigit(static_cast<uint16_t>(v / 10));
  printChar('.');
  printDigit(v);
}

const char* monthName(uint16_t month) {
  if (month < 1 || month > 12) return text(kMonthUnknown);
  return text(static_cast<TextId>(kMonthJan + month - 1));
}

const char* hostName(uint8_t host) {
  switch (host) {
    case 0:
      return text(kHostMsDos);
    case 1:
      return text(kHostAmiga);
    case 2:
      return text(kHostVms);
    case 3:
      return text(kHostUnix);
    default:
      return text(kHostUnknown);
  }
}

void printBriefHeading() {
  newLine();
  printText(text(kHeading1));
  if (!settings.listBrief) {
    printTwoSpaces();
    printText(text(kHeading2));
  }
  printLine(text(kHeading3));
  printSpacesDashes(1, 6);
  printSpacesDashes(2, 6);
  printSpacesDashes(3, 5);
  printSpacesDashes(1, 5);
  printSpacesDashes(3, 4);
  printSpacesDashes(4, 4);
  printSpace();
  if (!settings.listBrief) {
    printSpacesDashes(2, 6);
    printSpacesDashes(2, 4);
  }
  printSpacesDashes(2, 4);
  newLine();
}

void printBriefLine(const EntryRecord* e) {
  uint32_t size = e->uncompressedSize();
  uint32_t packed = e->compressedSize();
  printNumber(size);
  printTwoSpaces();
  printMethod(e);
  printNumber(packed);
  printTwoSpaces();
  printPercent(packed, size);
  printTwoSpaces();
  uint16_t date = e->date();
  printTriple(dosMonth(date), dosDay(date), static_cast<uint16_t>(80 + dosYear(date)), '-');
  printTwoSpaces();
  uint16_t time = e->time();
  printTwoDigits(dosHour(time));
  printChar(':');
  printTwoDigits(dosMinute(time));
  printTwoSpaces();
  if (!settings.listBrief) {
    printHex32(e->crc());
    printSpace();
    printAttributes(e);
    printChar((e->flags() & kFlagEncrypted) ? '*' : ' ');
    printSpace();
  }
  printEntryName(e);
  newLine();
  if (settings.listComments) {
    printText(text(kCommentLabel));
    printChar(':');
    printSpace();
    printCounted(e->comment(), e->commentLength());
    newLine();
  }
}

void printLabel(TextId label) {
  const char* t = text(label);
  int16_t length = 0;
  while (t[length] != '\0' && length < kLabelEnd) ++length;
  printSpaces(static_cast<int16_t>(kLabelEnd - length));
  printText(t);
  printChar(':');
  printSpace();
}

void printTechnicalBlock(const EntryRecord* e) {
  newLine();
  printLabel(kLabelName);
  printEntryName(e);
  newLine();

  printLabel(kLabelType);
  printText(text((e->internalAttributes() & 1) ? kTextWord : kBinaryWord));
  if (e->flags() & kFlagEncrypted) printText(text(kEncryptedNote));
  newLine();

  printLabel(kLabelAttributes);
  printAttributes(e);
  newLine();

  if (e->commentLength() != 0) {
    printLabel(kLabelComment);
    printCounted(e->comment(), e->commentLength());
    newLine();
  }

  uint16_t date = e->date();
  uint16_t time = e->time();
  uint16_t year = static_cast<uint16_t>(1980 + dosYear(date));
  printLabel(kLabelDateTime);
  printText(monthName(dosMonth(date)));
  printSpace();
  printTwoDigits(dosDay(date));
  printChar(',');
  printTwoDigits(static_cast<uint16_t>(year / 100));
  printTwoDigits(static_cast<uint16_t>(year % 100));
  printTwoSpaces();
  printTriple(dosHour(time), dosMinute(time), static_cast<uint16_t>(2 * dosSecondHalves(time)),
              ':');
  newLine();

  printLabel(kLabelMethod);
  printMethod(e);
  newLine();

  printLabel(kLabelCompressed);
  printNumber(e->compressedSize());
  newLine();

  printLabel(kLabelUncompressed);
  printNumber(e->uncompressedSize());
  newLine();

  printLabel(kLabelCrc);
  printHex32(e->crc());
  newLine();

  uint16_t madeBy = e->versionMadeBy();
  printLabel(kLabelCreatedBy);
  printTwoSpaces();
  printText(text(kMessageLeadIn));
  printVersion(static_cast<uint8_t>(madeBy));
  printText(text(kConnecting));
  printText(hostName(static_cast<uint8_t>(madeBy >> 8)));
  newLine();

  printLabel(kLabelNeeded);
  printText(text(kNeededText));
  printVersion(static_cast<uint8_t>(e->versionNeeded()));
  newLine();
}

void printTotals(uint32_t size, uint32_t packed, uint16_t listed) {
  int16_t toName = settings.listBrief ? 19 : 33;
  printSpacesDashes(1, 6);
  printSpacesDashes(10, 6);
  printSpacesDashes(2, 3);
  printSpacesDashes(toName, 7);
  newLine();
  printNumber(size);
  printSpaces(9);
  printNumber(packed);
  printTwoSpaces();
  printPercent(packed, size);
  printSpaces(toName);
  printNumber(listed);
  newLine();
}

}  // namespace

void listArchive() {
  EntryRecord** table = catalogue.table;
  uint32_t count = catalogue.count;
  if (count > 0) sortEntries(table, count, entryOrderFor(settings.listOrder));

  uint32_t totalSize = 0;
  uint32_t totalPacked = 0;
  uint16_t listed = 0;
  bool any = false;
  for (uint32_t n = 0; n < count; ++n) {
    const EntryRecord* e = table[settings.listReverse ? count - 1 - n : n];
    if (!entryMatchesSpecs(e)) continue;
    if (settings.listTechnical) {
      printTechnicalBlock(e);
    } else {
      if (!any) printBriefHeading();
      printBriefLine(e);
    }
    any = true;
    totalSize += e->uncompressedSize();
    totalPacked += e->compressedSize();
    ++listed;
  }

  closeFile(archiveFile.handle);
  archiveFile.handle = kNoHandle;

  if (!any) {
    newLine();
    printLine(text(kNoEntries));
    endRun(12);
  }
  if (!settings.listTechnical) printTotals(totalSize, totalPacked, listed);
  endRun(0);
}
