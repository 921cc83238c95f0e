// Matching names against the file specifications and the exclusions.
//
// A pattern that holds '/' is matched against the whole path; any other
// pattern against the file-name part (what follows the last '/' or ':'), so
// "*.TXT" selects text files in every directory while "DOC/*.TXT" selects
// only those stored under DOC/.
#include "archive/specmatch.h"

#include <cstring>

#include "archive/wildcard.h"
#include "dos/dos.h"
#include "front/settings.h"

namespace {

bool patternMatches(const char* pattern, const char* path) {
  if (std::strchr(pattern, '/')) return wildcardMatch(pattern, path);
  return wildcardMatch(pattern, fileNamePartOf(path));
}

}  // namespace

const char* fileNamePartOf(const char* path) {
  const char* part = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == ':') part = p + 1;
  }
  return part;
}

bool isExcluded(const char* path) {
  for (const SpecNode* node = settings.exclusions; node; node = node->next) {
    if (patternMatches(node->text, path)) return true;
  }
  return false;
}

bool entryMatchesSpecs(const EntryRecord* e) {
  // Room for the longest name a 16-bit length allows.
  static char name[0x10000];
  copyEntryName(e, name);
  upperCase(name);
  forwardSlashes(name);
  if (isExcluded(name)) return false;
  for (const SpecNode* node = settings.fileSpecs; node; node = node->next) {
    if (patternMatches(node->text, name)) return true;
  }
  return false;
}
