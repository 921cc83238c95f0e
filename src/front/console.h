// Console output and keyboard input.
//
// Every character a program shows goes through these primitives: texts,
// counted texts, single characters, line ends, runs of blanks and dashes,
// fixed-width numbers, two-digit fields, percentages, an entry's stored name,
// the archive comment with its ESC bytes filtered, and the activity indicator.
//
// Output goes to `outputHandle` with plain system writes. Single characters,
// digits and blank runs are gathered in a small buffer so that a listing line
// built from many small pieces costs few writes; the buffer is written out by
// every text (printText, printCounted, and so every line end), at every step
// of the activity indicator, after a long text, before every keyboard read,
// when it fills, and before the process ends. So progress is visible while
// long work runs and prompts interleave correctly with input. Write errors
// are not reported: refused output is lost.
#pragma once

#include <cstddef>
#include <cstdint>

struct EntryRecord;

// Where all output goes; 1 unless "-#" redirected it. A failed redirection
// leaves -1 here, and then nothing is printed for the rest of the run.
extern int outputHandle;

// The line end text and the four activity-indicator characters; set by each
// program's start-up from its text store.
extern const char* consoleLineEnd;
extern const char* spinnerChars[4];
// Index of the indicator character shown last (0 to 3).
extern uint16_t spinnerIndex;

void flushConsole();

void printText(const char* text);
void printCounted(const void* data, size_t count);
void printChar(char c);
void printLine(const char* text);
void newLine();
void printTwoTexts(const char* a, const char* b);
void printSpace();
void printTwoSpaces();
void printSpaces(int16_t n);
void printDashes(int16_t n);
void printSpacesDashes(int16_t spaces, int16_t dashes);
void printDigit(uint16_t v);
void printTwoDigits(uint16_t v);
void printTriple(uint16_t a, uint16_t b, uint16_t c, char separator);
// Right-aligned in 7 columns below 10,000,000, 8 columns above; only the
// lowest eight decimal digits of larger values.
void printNumber(uint32_t n);
// 100 - floor(part * 100 / whole) with the product taken modulo 2^32 and the
// result as a signed 16-bit value, 0 when whole is 0 or the result negative.
void printPercent(uint32_t part, uint32_t whole);
void printEntryName(const EntryRecord* entry);
// Prints `count` bytes one by one, dropping ESC (27) unless `showEscapes`.
void printCommentText(size_t count, const uint8_t* text, bool showEscapes);
// A backspace, then the next indicator character.
void spinnerStep();

// Keyboard. keyPressed never consumes input and answers 0 on this host.
int keyPressed();
// The next key without echo (terminal) or the next byte of standard input;
// -1 at the end of input (counts as a key).
int readKey();
// Reads one line of standard input into `buffer`: buffer[0] is the capacity
// in characters including the final carriage return; on return buffer[1]
// holds the number of characters stored (at most capacity - 1, without the
// line end) and the characters follow; no terminator is stored. The rest of
// an overlong line is discarded; the end of input ends the line.
void readConsoleLine(uint8_t* buffer);
// True when the last line came from a terminal, which echoed its line end:
// the cursor then stands at the start of the next line (a DOS console leaves
// it on the input line).
extern bool consoleLineEchoed;
