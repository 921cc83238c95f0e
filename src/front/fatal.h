// The fatal-error path and warnings, shared by both programs.
//
// `fatalError` is the only way out on an unrecoverable condition: it runs the
// program's clean-up step (which removes temporary or partly written files),
// ends the current line, prints the message lead-in and up to three texts and
// ends the process with an exit code that names the place of failure.
#pragma once

// Texts the fatal path prints; set by each program's start-up from its own
// text store.
struct FatalTexts {
  const char* leadIn = "";
  const char* warningWord = "warning: ";
  const char* outOfMemory = "out of memory";
};
extern FatalTexts fatalTexts;

// The clean-up step run first by fatalError (tarvo: cleanupTempFiles;
// tarvofix: removeOutput). May be null.
extern void (*fatalCleanup)();

[[noreturn]] void fatalError(const char* text1, const char* text2, const char* text3,
                             int exitCode);
[[noreturn]] void fatalError(const char* text1, const char* text2, int exitCode);
[[noreturn]] void fatalError(const char* text1, int exitCode);

// Prints the lead-in, the warning word and `text` without a line end; the
// caller prints what follows. Returns normally.
void warning(const char* text);

// Ends the process normally with `exitCode` after flushing the console (the
// listing, help and comment-only runs end through here).
[[noreturn]] void endRun(int exitCode);
