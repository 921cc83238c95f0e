// The DOS wildcard matcher.
//
// The comparison runs in three stages over a pattern index j and a name
// index i. A "stop" is the terminator or '.'.
//
//  1. Base part: characters are compared one by one ("?" matches any
//     character) until the name reaches a stop, the pattern reaches a stop, or
//     the pattern holds "*". Reaching the name's stop while the pattern still
//     holds "*" or "?" — or meeting "*" — enters the wildcard skip: the pattern
//     passes over its run of "*" and "?" and the name over the rest of its
//     base. A name without extension then meets a pattern extension: ".*"
//     matches, any other extension does not.
//  2. Separator: a '.' in the name must meet a '.' or the end in the pattern,
//     and a '.' in the pattern a '.' or the end in the name; each side passes
//     its '.'.
//  3. Extension part: compared like the base; a trailing "?" (or run of them)
//     may match nothing, and "*" matches whatever follows.
#include "archive/wildcard.h"

namespace {
inline bool isStop(char c) {
  return c == '\0' || c == '.';
}
}  // namespace

bool wildcardMatch(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* s = name;

  // Stage 1: the base part.
  bool skip = false;
  for (;;) {
    if (isStop(*s)) {
      skip = (*p == '*' || *p == '?');
      break;
    }
    if (isStop(*p)) break;
    if (*p == *s || *p == '?') {
      ++p;
      ++s;
      continue;
    }
    if (*p == '*') {
      skip = true;
      break;
    }
    return false;
  }

  if (skip) {
    while (*p == '*' || *p == '?') ++p;
    while (!isStop(*s)) ++s;
    if (*s == '\0' && *p == '.' && p[1] != '\0') return p[1] == '*';
  }

  // Stage 2: the separators, judged on the characters as they stand now.
  const char sc = *s;
  const char pc = *p;
  if (sc == '.') {
    if (pc != '\0' && pc != '.') return false;
    ++s;
  }
  if (pc == '.') {
    if (sc != '\0' && sc != '.') return false;
    ++p;
  }

  // Stage 3: the extension part.
  for (;;) {
    if (*p == *s || *p == '?') {
      if (*s != '\0') {
        ++p;
        ++s;
        continue;
      }
      if (*p == '\0' || p[1] == '\0') return true;
      if (p[1] == '?') {
        ++p;
        continue;
      }
      return false;
    }
    return *p == '*';
  }
}
