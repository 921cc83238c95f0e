// The configuration file: each line is matched against a fixed table of
// sixteen keyword entries (keyword, two qualifiers, two option strings, all
// from the text store). Every entry whose keyword occurs in the line applies
// the option string of each of its qualifiers that also occurs there, the
// second before the first, through the ordinary option pass with the listing
// command disabled. Matching is by substring anywhere in the upper-cased line,
// entries are walked from the last to the first, and nothing stops at the
// first match.
#include "front/config.h"

#include <cstring>

#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/options.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "front/texts.h"

namespace {

constexpr int kConfigEntries = 16;
constexpr int kTextsPerEntry = 5;  // keyword, qualifier 1, qualifier 2, option 1, option 2

const char* configText(int entry, int part) {
  return text(static_cast<TextId>(kCfg0Key + entry * kTextsPerEntry + part));
}

bool occursIn(const char* word, const char* line, size_t lineLength) {
  size_t n = std::strlen(word);
  return n != 0 && findBytes(word, n, line, lineLength) != nullptr;
}

void applyOptionString(const char* option) {
  char copy[kLineSize];
  std::strncpy(copy, option, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  char* args[2] = {copy, nullptr};
  parseOptions(args, false);
}

// Opens the configuration file in the directory the environment names; a
// path that does not fit its field is refused with a warning.
int openFromEnvironment() {
  const char* dir = getEnvironment(text(kConfigName));
  if (!dir) return kNoHandle;
  char path[kPathSize];
  const char* name = text(kConfigName);
  size_t ld = std::strlen(dir);
  size_t ln = std::strlen(name);
  size_t ls = std::strlen(text(kPathSeparator));
  if (ld + ls + ln >= sizeof path) {
    newLine();
    warning(text(kConfigTooLong));
    printLine(dir);
    return kNoHandle;
  }
  std::memcpy(path, dir, ld + 1);
  forwardSlashes(path);
  if (ld != 0 && path[ld - 1] != '/') std::strcat(path, text(kPathSeparator));
  std::strcat(path, name);
  int handle = openFile(path, settings.openShareMode);
  if (handle == kNoHandle) {
    newLine();
    warning(text(kCannotOpen));
    printLine(path);
  }
  return handle;
}

}  // namespace

void applyConfigLine(char* line) {
  upperCase(line);
  size_t length = std::strlen(line);
  for (int entry = kConfigEntries - 1; entry >= 0; --entry) {
    if (!occursIn(configText(entry, 0), line, length)) continue;
    if (occursIn(configText(entry, 2), line, length)) applyOptionString(configText(entry, 4));
    if (occursIn(configText(entry, 1), line, length)) applyOptionString(configText(entry, 3));
  }
}

void readConfiguration() {
  int handle = openFile(text(kConfigName), settings.openShareMode);
  if (handle == kNoHandle) handle = openFromEnvironment();
  if (handle == kNoHandle) return;
  char line[kLineSize];
  while (readListLine(handle, line)) applyConfigLine(line);
  closeFile(handle);
}
