// The repair tool's run and the helpers its stages share.
//
// tarvofix rebuilds a damaged ZIP archive without trusting its central
// directory or end record. A run goes through fixed stages:
//
//   start-up  texts and banner; the argument becomes the input path (upper
//             case, '/' separators, ".ZIP" added when the last component
//             has no '.'); the input is opened for reading
//   scan      the whole input is read once for local and central header
//             signatures (signatures.h)
//   load      a record is built from every header that reads completely
//   merge     central records fill the gaps left by unreadable local
//             headers; duplicates rebuilt from central headers are dropped
//             (entries.h)
//   write     local headers and data are copied into the repaired file, then
//             a fresh central directory and end record follow (output.h)
//
// Nothing is written before the write stage, and the damaged archive is only
// ever read. Every unrecoverable condition ends through fatalError, whose
// clean-up step removes a partly written repaired file; the exit code names
// the place of failure.
#pragma once

#include <cstddef>
#include <cstdint>

// Exit codes of tarvofix.
constexpr int kExitRepaired = 0;
constexpr int kExitNoArgument = 1;
constexpr int kExitNoMemoryForNode = 2;
constexpr int kExitNoMemoryForBuffer = 3;
constexpr int kExitNoMemoryForRecord = 4;
constexpr int kExitCannotCreate = 5;
constexpr int kExitCannotOpen = 6;
constexpr int kExitWriteFailed = 7;

// Sharing bits for opening an existing file for reading (deny write on DOS 3
// and later, which the host layer reports itself to be).
extern uint16_t openShareMode;

// The whole run: start-up, the stages, and the end with exit code 0. Every
// other end goes through fatalError or, without an argument, ends with
// kExitNoArgument after the usage text. Never returns.
[[noreturn]] void runRepair(int argc, char** argv);

// Reads exactly `count` bytes of the damaged archive at its current position
// into `buffer`; false when fewer came back.
bool readExact(void* buffer, uint32_t count);

// allocFar, or the fatal path with the out-of-memory text and `exitCode`.
void* allocFarOrFail(uint32_t size, int exitCode);
