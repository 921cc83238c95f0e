// The main sequence of tarvo: one run from start-up to the exit code.
//
// Start-up is ordered so that each step has what it needs: the short texts
// come first (the processor test needs the override variable's name), then
// the Ctrl-Break handler, the banner text, the sharing mode and switch
// character, the message block, the "-#" output redirection (so that the
// banner already goes to the chosen device), the banner, the work-file
// directory, the configuration file and finally the command line. After the
// argument pass has dispatched, the update pass writes the new archive, the
// finishing step puts it in place of the old one, and the after-pass deletes
// moved files or clears archive bits.
//
// Temporary files are tracked in FileRecords (archive writer), so that the
// fatal path and the Ctrl-Break handler can remove them; both go through
// cleanupTempFiles, which touches nothing while tempFilesProtected is set.
#include "front/startup.h"

#include <cstring>

#include "archive/catalogue.h"
#include "archive/update.h"
#include "archive/writer.h"
#include "compress/crc32.h"
#include "dos/dos.h"
#include "front/arguments.h"
#include "front/config.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/options.h"
#include "front/settings.h"
#include "front/texts.h"

namespace {

// The sharing bits added when an existing file is opened (DOS 3 and later).
constexpr uint16_t kShareDenyWrite = 0x20;

void outOfMemory(int exitCode) {
  fatalError(text(kOutOfMemory), exitCode);
}

void cleanupBeforeFatalEnd() {
  cleanupTempFiles();
}

// On a 386 or later the fast table-driven routines are used; the override
// variable, when present with any value, keeps the portable ones. Both give
// the same results.
void testProcessor() {
  is386 = getEnvironment(text(kNo386Variable)) == nullptr;
  if (is386) prepareCrcTable();
}

// "-#" as the first argument sends all output to the output device. The
// device is opened at its end, so that a log file that standard error is
// appended to is never overwritten from its start. A failed open leaves -1 in
// outputHandle and the run goes on silently.
bool redirectOutput(char** args) {
  if (args[0] == nullptr || args[0][0] != '-' || args[0][1] != '#') return false;
  outputHandle = openFile(text(kOutputDevice), kOpenWrite);
  if (outputHandle != kNoHandle) seekFile(outputHandle, 0, kSeekEnd);
  return true;
}

}  // namespace

int cleanupTempFiles() {
  if (settings.tempFilesProtected) return 1;
  if (catalogue.createdThisRun) {
    // The partly written new archive. The output file is then the same file
    // under a copy of the archive's record, which must not be closed twice.
    int handle = archiveFile.handle;
    closeAndDelete(&archiveFile);
    if (outputFile.handle == handle) outputFile.handle = kNoHandle;
  }
  closeAndDelete(&outputFile);
  closeAndDelete(&workFile);
  return 0;
}

void installBreakHandler() {
  installBreak(cleanupTempFiles);
}

void showHelp() {
  printLongText(LongText::helpPage1);
  const char* prompt = text(kKeyPrompt);
  printText(prompt);
  // A break typed while the screen waits is ignored; no temporary file exists
  // while options are read.
  settings.tempFilesProtected = true;
  readKey();
  printChar('\r');
  printSpaces(static_cast<int16_t>(std::strlen(prompt)));
  printChar('\r');
  printLongText(LongText::closing);
  endRun(16);
}

void showLicence() {
  printLongText(LongText::licence);
  printLongText(LongText::closing);
  endRun(16);
}

void setupWorkFileDir() {
  const char* value = getEnvironment(text(kWorkDirVariable));
  if (value == nullptr || *value == '\0') {
    std::strcpy(settings.workFileDir, text(kWorkDirDefault));
    return;
  }
  size_t n = std::strlen(value);
  bool endsInSeparator = value[n - 1] == '/' || value[n - 1] == '\\';
  // The value, its separator and the NUL must fit; a longer value is not cut
  // (that would name another directory) but ignored.
  if (n + (endsInSeparator ? 0 : 1) >= static_cast<size_t>(kWorkFileDirSize)) {
    warning(text(kWorkDirTooLong));
    printLine(value);
    std::strcpy(settings.workFileDir, text(kWorkDirDefault));
    return;
  }
  std::memcpy(settings.workFileDir, value, n + 1);
  forwardSlashes(settings.workFileDir);
  if (settings.workFileDir[n - 1] != '/') std::strcat(settings.workFileDir, text(kPathSeparator));
}

int tarvoMain(int argc, char** argv) {
  initDos();
  unscrambleShortTexts();
  outOfMemoryHandler = outOfMemory;
  fatalCleanup = cleanupBeforeFatalEnd;
  testProcessor();
  installBreakHandler();
  prepareLongText(LongText::banner);
  settings.openShareMode = kShareDenyWrite;  // the host answers as DOS 5
  settings.switchChar = '-';                 // so "/home/x.zip" is a name, never options
  connectTexts();                            // the message block

  char** args = argc > 0 ? argv + 1 : argv;
  if (redirectOutput(args)) ++args;
  printLongText(LongText::banner);
  setupWorkFileDir();
  readConfiguration();
  parseOptions(args, true);
  checkConflicts(settings.commands);
  processArguments(args);
  uint32_t entriesBefore = updatePass();
  finishArchive();
  if (settings.moveFiles || settings.incremental) afterPass(entriesBefore);
  return settings.exitCode;
}
