// What every fuzz target shares: running a program's code in-process, once
// per input, as if it were a fresh run.
//
// The programs end through endProcess (directly, or by way of fatalError and
// endRun). Here the process-end hook throws ProcessEnded instead, which
// runProgram catches, so an input that ends a run returns to libFuzzer with
// the exit code. Nothing is forked.
//
// Between inputs the shared state is put back: the settings (whose reset
// frees the specification lists and the password), the catalogue, the DOS layer's
// caches and open-file table, and the console (which prints nowhere: its
// handle is -1). Host descriptors a run left open are closed, and the bytes
// held through the DOS layer's allocators are compared with the level of a
// fresh run, so that memory cannot grow without bound across millions of
// inputs: a target frees what its program keeps until the end of a run, and
// a leak past kLeakLimit stops the fuzzer with a report.
//
// Every input runs in a private scratch directory, which is the current
// directory while it runs (the repair tool writes its repaired file there);
// libFuzzer's own files stay relative to the directory it was started in.
// Standard input reads from /dev/null, so that no key or line prompt waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "front/console.h"
#include "front/settings.h"

namespace fuzzing {

// Thrown by the process-end hook; carries the exit code.
struct ProcessEnded {
  int code;
};

// Bytes the allocators may hold above the level before an input once the
// input's state is freed.
constexpr size_t kLeakLimit = 64u << 20;

// Before an input: once per process, makes the scratch directory, reads
// standard input from /dev/null, installs the process-end hook and connects
// the program texts; then enters the scratch directory.
void setUp();

// Puts settings (freeing the specification lists and the password),
// catalogue, DOS layer and console back to the state of a fresh run.
void resetState();

// Takes the bytes the allocators hold now as the level every input must
// return to (after a target's one-time allocations; setUp takes it first).
void markMemoryBaseline();

// After an input: closes the scratch directory's files a run left open,
// stops the fuzzer when the allocators hold more than kLeakLimit bytes above
// the baseline (with TARVO_FUZZ_REPORT_GROWTH set in the environment, every
// input that leaves bytes held is reported), and returns to the directory
// the fuzzer was started in, where libFuzzer keeps its corpus.
void finishInput();

// Reports a broken property and stops the fuzzer (abort, which libFuzzer
// reports as a crash and saves the input).
[[noreturn]] void fail(const std::string& what);

// Runs `body`; returns the exit code it ended the run with, or -1 when it
// returned normally. The console is flushed either way.
template <typename Body>
int runProgram(Body&& body) {
  int code = -1;
  try {
    body();
  } catch (const ProcessEnded& ended) {
    code = ended.code;
  }
  flushConsole();
  return code;
}

// Writes `size` bytes to the file `hostName` of the scratch directory,
// replacing it. Aborts when the file cannot be written.
void putHostFile(const char* hostName, const uint8_t* data, size_t size);

// Removes a file of the scratch directory if it is there.
void removeHostFile(const char* hostName);

// Splits the input into texts at every byte equal to `separator`; the last
// text runs to the end of the input. Texts keep every other byte as it is.
std::vector<std::string> splitInput(const uint8_t* data, size_t size, char separator);

}  // namespace fuzzing
