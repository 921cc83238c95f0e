// The fatal path: clean-up, the message with its lead-in, and the end of the
// process; warnings; and the normal end that flushes the console first.
#include "front/fatal.h"

#include "dos/dos.h"
#include "front/console.h"

FatalTexts fatalTexts;
void (*fatalCleanup)() = nullptr;

void fatalError(const char* text1, const char* text2, const char* text3, int exitCode) {
  if (fatalCleanup) fatalCleanup();
  newLine();
  printText(fatalTexts.leadIn);
  printText(text1);
  printText(text2);
  printLine(text3);
  endRun(exitCode);
}

void fatalError(const char* text1, const char* text2, int exitCode) {
  fatalError(text1, text2, "", exitCode);
}

void fatalError(const char* text1, int exitCode) {
  fatalError(text1, "", "", exitCode);
}

void warning(const char* text) {
  printText(fatalTexts.leadIn);
  printText(fatalTexts.warningWord);
  printText(text);
}

void endRun(int exitCode) {
  flushConsole();
  endProcess(exitCode);
}
