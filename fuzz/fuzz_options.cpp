// Fuzz target: the readers of text that comes from outside. Each input is
// used three ways:
//
//   - as a list or configuration file: written to the scratch directory and
//     read back with readListLine until the end of the list. Every line must
//     fit its buffer; when the file holds no NUL byte (which would end a line
//     early as a text), every line must also hold 1 to 79 characters, begin
//     with no blank, end with no blank or tab, and carry no line end. Each line goes through the
//     configuration-line matcher, and the same file is read once more as a list file of
//     specifications, which must add exactly as many specifications as lines;
//   - as a command line: the bytes after the first are cut into arguments at
//     every line feed and handed to the option pass (the first byte's low bit
//     allows the view command, as on the command line; clear, as for a
//     configuration file's option strings), followed by the check of
//     conflicting commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "front/config.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "harness.h"

#if __has_include("front/options.cpp")
#include "front/options.h"
#define TARVO_FUZZ_OPTIONS 1
#endif

namespace {

[[noreturn]] void fail(const char* what, const char* line) {
  fuzzing::fail(std::string("list line: ") + what + ": \"" + line + "\"");
}

void checkLine(const char* line) {
  size_t n = std::strlen(line);
  if (n == 0) fail("empty line returned", line);
  if (n > kLineSize - 1) fail("longer than 79 characters", line);
  if (line[0] == ' ' || line[0] == '\t') fail("leading blank kept", line);
  if (line[n - 1] == ' ' || line[n - 1] == '\t') fail("trailing blank kept", line);
  if (std::strpbrk(line, "\r\n")) fail("line end kept", line);
}

// Reads the list file through the DOS layer; returns the number of lines.
int readLines(bool checkTexts) {
  int handle = openFile("LIST.TXT", kOpenRead);
  if (handle == kNoHandle) fuzzing::fail("fuzz harness: cannot open the list file");
  int count = 0;
  // A guard byte after the line buffer shows a write past its end.
  char line[kLineSize + 1];
  line[kLineSize] = '\x5A';
  while (readListLine(handle, line)) {
    if (line[kLineSize] != '\x5A') fail("written past the line buffer", line);
    if (checkTexts) checkLine(line);
    ++count;
    char copy[kLineSize];
    std::memcpy(copy, line, kLineSize);
    fuzzing::runProgram([&] { applyConfigLine(copy); });
  }
  closeFile(handle);
  return count;
}

int countSpecs() {
  int n = 0;
  for (SpecNode* s = settings.fileSpecs; s; s = s->next) ++n;
  return n;
}

#ifdef TARVO_FUZZ_OPTIONS
void parseArguments(const uint8_t* data, size_t size) {
  bool viewAllowed = data[0] & 1;
  std::vector<std::string> texts = fuzzing::splitInput(data + 1, size - 1, '\n');
  // The texts cannot hold a NUL of their own beyond their end: cut them at
  // the first NUL, as an argument vector would.
  std::vector<std::vector<char>> storage;
  std::vector<char*> args;
  for (const std::string& t : texts) {
    storage.emplace_back(t.c_str(), t.c_str() + std::strlen(t.c_str()) + 1);
  }
  for (auto& s : storage) args.push_back(s.data());
  args.push_back(nullptr);
  fuzzing::runProgram([&] {
    parseOptions(args.data(), viewAllowed);
    checkConflicts(settings.commands);
  });
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzing::setUp();
  fuzzing::putHostFile("list.txt", data, size);

  fuzzing::resetState();
  int lines = readLines(std::memchr(data, 0, size) == nullptr);
  fuzzing::resetState();

  int added = -1;
  int code = fuzzing::runProgram([&] { added = readListFile("LIST.TXT"); });
  if (code != -1) fuzzing::fail("reading the list file ended the run with " + std::to_string(code));
  if (added != lines || countSpecs() != lines)
    fuzzing::fail("list file: " + std::to_string(lines) + " lines read, " + std::to_string(added) +
                  " reported, " + std::to_string(countSpecs()) + " specifications added");
  fuzzing::resetState();

#ifdef TARVO_FUZZ_OPTIONS
  parseArguments(data, size);
  fuzzing::resetState();
#endif
  fuzzing::finishInput();
  return 0;
}
