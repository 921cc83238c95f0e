// Console primitives over the host's raw handle writes and reads.
#include "front/console.h"

#include "archive/records.h"
#include "dos/dos.h"

#include <cstring>

int outputHandle = 1;
const char* consoleLineEnd = "\n";
const char* spinnerChars[4] = {"|", "/", "-", "\\"};
uint16_t spinnerIndex = 0;

namespace {

constexpr size_t kGatherSize = 4096;
char gathered[kGatherSize];
size_t gatheredCount = 0;

void gather(const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    // A full buffer is written out before more bytes are copied in, so a long text passes through
    // in pieces of at most 4,096 bytes.
    if (gatheredCount == kGatherSize) flushConsole();
    size_t room = kGatherSize - gatheredCount;
    size_t n = count < room ? count : room;
    std::memcpy(gathered + gatheredCount, p, n);
    gatheredCount += n;
    p += n;
    count -= n;
  }
}

}  // namespace

void flushConsole() {
  // With a negative output handle the gathered bytes are dropped, but the count is still reset so
  // the buffer never overfills.
  if (gatheredCount > 0 && outputHandle >= 0) writeHandle(outputHandle, gathered, gatheredCount);
  gatheredCount = 0;
}

// A text often ends a progress line's head ("Adding: NAME Shrinking") just
// before long work that prints nothing, so it is written out at once.
void printText(const char* text) {
  gather(text, std::strlen(text));
  flushConsole();
}

void printCounted(const void* data, size_t count) {
  gather(data, count);
  flushConsole();
}

// Single characters are only gathered; they reach the console at the next printText, printLine or
// flushConsole.
void printChar(char c) { gather(&c, 1); }

void printLine(const char* text) {
  printText(text);
  printText(consoleLineEnd);
  flushConsole();
}

void newLine() { printLine(""); }

void printTwoTexts(const char* a, const char* b) {
  printText(a);
  printLine(b);
}

void printSpace() { printChar(' '); }

void printTwoSpaces() {
  printChar(' ');
  printChar(' ');
}

void printSpaces(int16_t n) {
  for (int16_t i = 0; i < n; ++i) printChar(' ');
}

void printDashes(int16_t n) {
  for (int16_t i = 0; i < n; ++i) printChar('-');
}

void printSpacesDashes(int16_t spaces, int16_t dashes) {
  printSpaces(spaces);
  printDashes(dashes);
}

void printDigit(uint16_t v) { printChar(static_cast<char>('0' + v % 10)); }

void printTwoDigits(uint16_t v) {
  printDigit(static_cast<uint16_t>(v / 10));
  printDigit(v);
}

void printTriple(uint16_t a, uint16_t b, uint16_t c, char separator) {
  printTwoDigits(a);
  printChar(separator);
  printTwoDigits(b);
  printChar(separator);
  printTwoDigits(c);
}

// Prints a right-aligned field: a leading zero becomes a space, except in the ten-millions place,
// which prints nothing; the units digit always prints. For 42 this is five spaces then "42", seven
// columns in all; 12,345,678 fills eight.
void printNumber(uint32_t n) {
  static const uint32_t kPowers[8] = {10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
  bool printed = false;
  for (int k = 0; k < 8; ++k) {
    uint16_t digit = static_cast<uint16_t>((n / kPowers[k]) % 10);
    if (k == 0) {
      if (digit != 0) {
        printDigit(digit);
        printed = true;
      }
    } else if (k < 7 && !printed && digit == 0) {
      printSpace();
    } else {
      printDigit(digit);
      printed = true;
    }
  }
}

// Prints 100 minus part's share of whole. For part 25 and whole 100, p is 75 and " 75%" appears.
// For part 0, p is 100, giving "100%". A part above whole is clamped to " 0%".
void printPercent(uint32_t part, uint32_t whole) {
  int16_t p = 0;
  if (whole != 0) p = static_cast<int16_t>(100 - (static_cast<uint32_t>(part * 100u) / whole));
  if (p < 0) p = 0;
  if (p == 100) printChar('1');
  if (p / 10 != 0)
    printDigit(static_cast<uint16_t>((p / 10) % 10));
  else
    printSpace();
  printDigit(static_cast<uint16_t>(p % 10));
  printChar('%');
}

void printEntryName(const EntryRecord* entry) { printCounted(entry->name(), entry->nameLength()); }

void printCommentText(size_t count, const uint8_t* text, bool showEscapes) {
  for (size_t i = 0; i < count; ++i) {
    // Byte 27 (escape) is dropped unless showEscapes is set.
    if (text[i] == 27 && !showEscapes) continue;
    printChar(static_cast<char>(text[i]));
  }
}

// Backspaces over the previous spinner character and draws the next of the four, wrapping through
// & 3.
void spinnerStep() {
  printChar('\b');
  spinnerIndex = static_cast<uint16_t>((spinnerIndex + 1) & 3);
  printText(spinnerChars[spinnerIndex]);
  flushConsole();
}

int keyPressed() { return 0; }

int readKey() {
  flushConsole();
  return readRawKey(0);
}

bool consoleLineEchoed = false;

// buffer[0] holds the capacity on entry. At most capacity minus one bytes are stored from
// buffer[2], and their count goes into buffer[1]. With capacity 4, "abcdef" stores "abc" and the
// rest of the line is discarded. A carriage return is skipped. End of input also ends the line,
// but only a newline read from a terminal sets consoleLineEchoed.
void readConsoleLine(uint8_t* buffer) {
  flushConsole();
  size_t capacity = buffer[0];
  size_t stored = 0;
  bool discarding = false;
  bool terminal = isTerminal(0);
  consoleLineEchoed = false;
  for (;;) {
    uint8_t c;
    if (readHandle(0, &c, 1) != 1) break;
    if (c == '\n') {
      consoleLineEchoed = terminal;
      break;
    }
    if (c == '\r') continue;
    if (discarding) continue;
    // The carriage return takes the last place of the capacity.
    if (stored + 1 < capacity) {
      buffer[2 + stored++] = c;
    } else {
      discarding = true;
    }
  }
  buffer[1] = static_cast<uint8_t>(stored);
}
